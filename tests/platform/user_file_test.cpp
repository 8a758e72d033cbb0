// The one opener of the program's own files: only regular files are read or
// replaced, a FIFO, a device or a folder in their place fails at once, and a
// file moved aside never replaces another.

#include "platform/unique_fd.hpp"
#include "platform/user_file.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <optional>
#include <set>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::platform {

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

// Runs `call` on a thread of its own and waits for it at most 10 seconds.
// A call still blocked then is freed by opening both ends of the FIFO at
// `fifo` (a blocked open of it returns once the other end exists) and
// closing the writing one, so the test fails instead of hanging.
template <class F>
auto without_blocking(const fs::path& fifo, F call) -> std::optional<decltype(call())>
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return running.get();
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer); // a blocked read then ends at once
    running.wait();
    if (reader >= 0)
        ::close(reader);
    return std::nullopt;
}

// A listening Unix socket at `path`, closed with the object.
struct SocketFile {
    explicit SocketFile(const fs::path& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~SocketFile() { ::close(fd); }
    int fd = -1;
};

} // namespace

// What is not a regular file is refused with what it is, before any byte is
// read: a FIFO without a writer does not keep the open waiting.
TEST(open_user_file, refuses_anything_but_a_regular_file_at_once)
{
    TempDir dir;
    test_support::write_file(dir / "cfg.json", "{}");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    SocketFile socket(dir / "socket");
    struct Case {
        fs::path path;
        int access;
        const char* error; // null: opened
    } cases[] = {
        { dir / "cfg.json", O_RDONLY, nullptr },
        { dir / "cfg.json", O_RDWR, nullptr },
        { dir / "fifo", O_RDONLY, "일반 파일이 아닙니다(FIFO)" },
        { dir / "fifo", O_RDWR, "일반 파일이 아닙니다(FIFO)" },
        { dir / "link-to-fifo", O_RDONLY, "일반 파일이 아닙니다(FIFO)" },
        { dir / "folder", O_RDONLY, "일반 파일이 아닙니다(폴더)" },
        { "/dev/zero", O_RDONLY, "일반 파일이 아닙니다(장치)" },
        { dir / "socket", O_RDONLY, "No such device or address (os error 6)" },
        { dir / "missing", O_RDONLY, "No such file or directory (os error 2)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto opened
            = without_blocking(dir / "fifo", [&] { return open_user_file(c.path, c.access); });
        ASSERT_TRUE(opened.has_value()) << "the open blocked";
        if (c.error) {
            EXPECT_ERROR(*opened, c.error);
            continue;
        }
        ASSERT_OK(*opened);
        // The descriptor blocks again and is not inherited by children.
        int flags = ::fcntl((*opened)->get(), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl((*opened)->get(), F_GETFD) & FD_CLOEXEC, 0);
    }
}

TEST(read_user_file, reads_a_regular_file_within_its_limit)
{
    TempDir dir;
    test_support::write_file(dir / "last_ping", "1700000000");
    ASSERT_OK(read_user_file(dir / "last_ping", 10));
    EXPECT_EQ(*read_user_file(dir / "last_ping", 10), "1700000000");
    EXPECT_ERROR(read_user_file(dir / "last_ping", 9), "파일이 너무 큽니다(최대 0 MiB)");
    // A file that grows past the limit between fstat and the reads is cut off too.
    EXPECT_ERROR(read_user_file("/proc/self/maps", 16), "파일이 너무 큽니다(최대 0 MiB)");
}

// A FIFO, a device or a folder at the destination is refused without being
// opened (no writer waits for a reader) and stays what it was.
TEST(replace_user_file, refuses_a_destination_that_is_not_a_regular_file)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "app.ron").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "app.ron", dir / "link");
    struct Case {
        fs::path path;
        const char* error;
    } cases[] = {
        { dir / "app.ron", "일반 파일이 아닙니다(FIFO)" },
        { dir / "link", "일반 파일이 아닙니다(FIFO)" },
        { dir / "folder", "일반 파일이 아닙니다(폴더)" },
        { "/dev/null", "일반 파일이 아닙니다(장치)" },
        { "/dev/full", "일반 파일이 아닙니다(장치)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto written
            = without_blocking(dir / "app.ron", [&] { return replace_user_file(c.path, "state"); });
        ASSERT_TRUE(written.has_value()) << "the write blocked";
        EXPECT_ERROR(*written, c.error);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "app.ron"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Nothing was left behind: no temporary file was made.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "app.ron", "folder", "link" }));
}

// A descriptor link names what a descriptor holds: its pipe or terminal is
// named as such, and a regular file behind it is refused too rather than
// replaced by a rename, which would take it away from the descriptor.
TEST(replace_user_file, names_pipes_terminals_and_descriptor_links)
{
    TempDir dir;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const fs::path held = dir / "held.txt";
    test_support::write_file(held, "kept");
    int file = ::open(held.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(file, 0);
    struct stat before { };
    ASSERT_EQ(::stat(held.c_str(), &before), 0);
    const std::string fd_link = "/proc/self/fd/" + std::to_string(file);
    const std::string dev_fd_link = "/dev/fd/" + std::to_string(file);
    fs::create_symlink(fd_link, dir / "link-to-fd");
    struct Case {
        fs::path path;
        const char* error;
    } cases[] = {
        { "/proc/self/fd/" + std::to_string(ends[1]), "일반 파일이 아닙니다(파이프)" },
        { "/dev/fd/" + std::to_string(ends[0]), "일반 파일이 아닙니다(파이프)" },
        { fd_link, "일반 파일이 아닙니다(파일 설명자 링크)" },
        { dev_fd_link, "일반 파일이 아닙니다(파일 설명자 링크)" },
        { dir / "link-to-fd", "일반 파일이 아닙니다(파일 설명자 링크)" },
        // A descriptor that is not open names nothing: still no file.
        { "/proc/self/fd/100000", "일반 파일이 아닙니다(파일 설명자 링크)" },
        { "/dev/tty", "일반 파일이 아닙니다(터미널)" },
        { "/dev/ptmx", "일반 파일이 아닙니다(터미널)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_ERROR(replace_user_file(c.path, "state"), c.error);
    }
    struct stat after { };
    ASSERT_EQ(::stat(held.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test_support::read_file(held), "kept");
    ::close(file);
    ::close(ends[0]);
    ::close(ends[1]);
}

// A file named for one read may be a pipe, read to its writer's end; a FIFO
// without a writer reads as empty at once; a folder is no file to read.
TEST(read_named_file, reads_files_and_pipes_and_refuses_folders)
{
    TempDir dir;
    test_support::write_file(dir / "cfg.json", "{}");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "piped", 5), 5);
    ::close(ends[1]);
    struct Case {
        fs::path path;
        const char* content; // null: the error
        const char* error;
    } cases[] = {
        { dir / "cfg.json", "{}", nullptr },
        { "/proc/self/fd/" + std::to_string(ends[0]), "piped", nullptr },
        { dir / "fifo", "", nullptr },
        { "/dev/null", "", nullptr },
        { dir / "folder", nullptr, "Is a directory (os error 21)" },
        { dir / "missing", nullptr, "No such file or directory (os error 2)" },
        { "/dev/zero", nullptr, "파일이 너무 큽니다(최대 1 MiB)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto read
            = without_blocking(dir / "fifo", [&] { return read_named_file(c.path, 1 << 20); });
        ASSERT_TRUE(read.has_value()) << "the read blocked";
        if (c.content == nullptr) {
            EXPECT_ERROR(*read, c.error);
            continue;
        }
        ASSERT_OK(*read);
        EXPECT_EQ(**read, c.content);
    }
    ::close(ends[0]);
}

namespace {

// The names in `dir`.
std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets or clears the immutable mark of `path`: a file so marked can be
// neither replaced nor renamed over, by root either. False where the file
// system or the process's rights do not allow it.
bool set_immutable(const fs::path& path, bool on)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

} // namespace

// The write fails part way: the file size limit (which binds root too)
// stops it with EFBIG. The file keeps its old content, and the temporary
// file is gone.
TEST(replace_user_file, a_failed_write_leaves_the_old_file_and_no_temporary_one)
{
    TempDir dir;
    const fs::path file = dir / "app.ron";
    test_support::write_file(file, "old state");

    struct rlimit old_limit { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    // Past the limit a write fails instead of ending the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = replace_user_file(file, std::string(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(test_support::read_file(file), "old state");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string> { "app.ron" });
}

// The rename fails: the destination is marked immutable, which nobody may
// rename over. The file is unchanged and the written temporary file is
// gone.
TEST(replace_user_file, a_failed_rename_leaves_the_old_file_and_no_temporary_one)
{
    TempDir dir;
    const fs::path file = dir / "app.ron";
    test_support::write_file(file, "old state");
    if (!set_immutable(file, true))
        GTEST_SKIP() << "this file system or process cannot mark a file immutable";
    auto written = replace_user_file(file, "new state");
    const bool cleared = set_immutable(file, false);
    ASSERT_TRUE(cleared) << "the mark stays on " << file;

    EXPECT_FALSE(written);
    EXPECT_EQ(test_support::read_file(file), "old state");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string> { "app.ron" });
}

// Whatever is at the path moves to the first free name: nothing there is
// replaced, and a path with nothing at it moves nothing.
TEST(move_aside, takes_the_first_free_name_and_replaces_nothing)
{
    TempDir dir;
    const fs::path file = dir / "cfg.json.history.json";
    const fs::path aside = dir / "cfg.json.history.json.unreadable-7";
    test_support::write_file(aside, "older");
    test_support::write_file(dir / "cfg.json.history.json.unreadable-7-2", "oldest");

    test_support::write_file(file, "{broken");
    auto moved = move_aside(file, ".unreadable-7");
    ASSERT_OK(moved);
    ASSERT_TRUE(moved->has_value());
    EXPECT_EQ(**moved, dir / "cfg.json.history.json.unreadable-7-3");
    EXPECT_EQ(test_support::read_file(**moved), "{broken");
    EXPECT_EQ(test_support::read_file(aside), "older");
    EXPECT_EQ(test_support::read_file(dir / "cfg.json.history.json.unreadable-7-2"), "oldest");
    EXPECT_FALSE(fs::exists(file));

    // A FIFO or a folder moves as it is.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto fifo = move_aside(file, ".unreadable-8");
    ASSERT_OK(fifo);
    ASSERT_TRUE(fifo->has_value());
    EXPECT_TRUE(fs::is_fifo(**fifo));

    auto nothing = move_aside(file, ".unreadable-9");
    ASSERT_OK(nothing);
    EXPECT_FALSE(nothing->has_value());
    EXPECT_FALSE(fs::exists(dir / "cfg.json.history.json.unreadable-9"));
}

// What the path names stays what it was: a link stays a link and its target
// gets the text, a file keeps its mode.
TEST(replace_user_file, writes_through_links_and_keeps_the_mode)
{
    struct Case {
        const char* name;
        const char* link; // the link's text, or null for a plain file
        const char* target; // where the text must arrive
        mode_t mode;
    } cases[] = {
        { "plain file keeps a private mode", nullptr, "cfg.json", 0600 },
        { "plain file keeps a group-writable mode", nullptr, "cfg.json", 0664 },
        { "absolute link", "ABS/real/cfg.json", "real/cfg.json", 0644 },
        { "relative link", "real/cfg.json", "real/cfg.json", 0640 },
        { "link to a file not made yet", "real/new.json", "real/new.json", 0 },
        { "link to a link", "real/hop.json", "real/cfg.json", 0600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path() / "real");
        const fs::path target = dir.path() / c.target;
        if (c.mode != 0) {
            test_support::write_file(target, "old");
            fs::permissions(target, static_cast<fs::perms>(c.mode));
        }
        const fs::path path = dir.path() / "cfg.json";
        if (c.link) {
            std::string text = c.link;
            if (text.starts_with("ABS/"))
                text = (dir.path() / text.substr(4)).string();
            fs::create_symlink(text, path);
            if (std::string_view(c.link) == "real/hop.json")
                fs::create_symlink("cfg.json", dir.path() / "real" / "hop.json");
        }
        ASSERT_TRUE(replace_user_file(path, "new text").has_value());
        EXPECT_EQ(test_support::read_file(target), "new text");
        EXPECT_EQ(fs::is_symlink(path), c.link != nullptr);
        struct stat st { };
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode != 0 ? c.mode : 0644u);
        // No temporary file is left anywhere.
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string> { "cfg.json", "real" }));
        for (const auto& name : names_in(dir.path() / "real"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A FIFO or a device where a file of the program belongs is refused, not
// opened: a write into a FIFO without a reader would wait for ever (the
// window saves its state on its only thread), and replacing either would
// take it away. It stays what it was.
TEST(replace_user_file, refuses_fifos_and_devices_without_opening_them)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "app.ron";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : { fifo, fs::path("/dev/full"), fs::path("/dev/null") }) {
        SCOPED_TRACE(path.string());
        auto writing
            = std::async(std::launch::async, [&] { return replace_user_file(path, "state"); });
        if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Free the writer before failing, so the test ends.
            int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            writing.wait();
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "the write blocked";
            continue;
        }
        EXPECT_ERROR_STARTS_WITH(writing.get(), "일반 파일이 아닙니다");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string> { "app.ron" });
}

// Writers of one file at once each replace it whole: none fails, and the
// file always holds one writer's complete text.
TEST(replace_user_file, writers_of_one_file_never_share_a_temporary_file)
{
    TempDir dir;
    const fs::path path = dir.path() / "history.json";
    const std::string texts[] = { std::string(100000, 'a'), std::string(50000, 'b') };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> writers;
    for (const auto& text : texts) {
        writers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (!replace_user_file(path, text))
                    ++failures;
            }
        });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    std::string content = test_support::read_file(path);
    EXPECT_TRUE(content == texts[0] || content == texts[1]);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string> { "history.json" });
}

TEST(read_user_file, refuses_input_beyond_the_page_limit_and_what_is_no_regular_file)
{
    TempDir dir;
    const fs::path huge = dir.path() / "huge.json";
    test_support::write_file(huge, "");
    fs::resize_file(huge, 64 * 1024 * 1024 + 1);
    EXPECT_ERROR(read_user_file(huge, kMaxPageBytes), "파일이 너무 큽니다(최대 64 MiB)");
    EXPECT_ERROR(read_user_file("/dev/zero", kMaxPageBytes), "일반 파일이 아닙니다(장치)");
}

// The configuration and the history file are read through the same opener:
// a FIFO in place of cfg.json fails at once instead of waiting for a writer.
TEST(read_user_file, fails_at_once_on_a_fifo_in_place_of_the_configuration)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "cfg.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading
        = std::async(std::launch::async, [&] { return read_user_file(fifo, kMaxPageBytes); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes ends the blocked open with an
        // empty read.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        reading.wait();
        FAIL() << "the read blocked";
    }
    EXPECT_ERROR(reading.get(), "일반 파일이 아닙니다(FIFO)");
}

// A FIFO, a device or a folder where a state file belongs fails at once; a
// blocking open of the FIFO would wait for a writer for ever.
TEST(read_user_file, reads_state_files_only_when_regular_and_never_blocks)
{
    TempDir dir;
    const fs::path plain = dir.path() / "install_id";
    const fs::path fifo = dir.path() / "quorvel.update-state";
    const fs::path folder = dir.path() / "last_ping";
    test_support::write_file(plain, "1.7.0\n");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);

    struct Case {
        fs::path path;
        const char* error; // null: read
    } cases[] = {
        { plain, nullptr },
        { fifo, "일반 파일이 아닙니다(FIFO)" },
        { folder, "일반 파일이 아닙니다(폴더)" },
        { "/dev/zero", "일반 파일이 아닙니다(장치)" },
    };
    for (const auto& c : cases) {
        auto reading = std::async(
            std::launch::async, [&] { return read_user_file(c.path, kMaxStateFileBytes); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Free the reader before failing, so the test ends.
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << c.path << ": the read blocked";
            continue;
        }
        auto text = reading.get();
        if (!c.error) {
            ASSERT_OK(text) << c.path;
            EXPECT_EQ(*text, "1.7.0\n");
        } else {
            EXPECT_ERROR(text, c.error) << c.path;
        }
    }
    EXPECT_FALSE(read_user_file(dir.path() / "missing", kMaxStateFileBytes).has_value());
    test_support::write_file(plain, std::string(2 * 1024 * 1024, 'x'));
    EXPECT_FALSE(read_user_file(plain, kMaxStateFileBytes).has_value());
}

} // namespace quorvel::platform
