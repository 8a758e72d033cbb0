#include "records/text_file.hpp"

#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::records {

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

std::set<std::string> entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// What the path names stays what it was: a link stays a link and its target
// gets the text, a file keeps its mode.
TEST(write_file_replacing, writes_through_links_and_keeps_the_mode)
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
        ASSERT_TRUE(write_file_replacing(path, "new text").has_value());
        EXPECT_EQ(test_support::read_file(target), "new text");
        EXPECT_EQ(fs::is_symlink(path), c.link != nullptr);
        struct stat st { };
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode != 0 ? c.mode : 0644u);
        // No temporary file is left anywhere.
        EXPECT_EQ(entries(dir.path()), (std::set<std::string> { "cfg.json", "real" }));
        for (const auto& name : entries(dir.path() / "real"))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A FIFO or a device where a file of the program belongs is refused, not
// opened: a write into a FIFO without a reader would wait for ever (the
// window saves its state on its only thread), and replacing either would
// take it away. It stays what it was.
TEST(write_file_replacing, refuses_fifos_and_devices_without_opening_them)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "app.ron";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : { fifo, fs::path("/dev/full"), fs::path("/dev/null") }) {
        SCOPED_TRACE(path.string());
        auto writing
            = std::async(std::launch::async, [&] { return write_file_replacing(path, "state"); });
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
    EXPECT_EQ(entries(dir.path()), std::set<std::string> { "app.ron" });
}

// Writers of one file at once each replace it whole: none fails, and the
// file always holds one writer's complete text.
TEST(write_file_replacing, writers_of_one_file_never_share_a_temporary_file)
{
    TempDir dir;
    const fs::path path = dir.path() / "history.json";
    const std::string texts[] = { std::string(100000, 'a'), std::string(50000, 'b') };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> writers;
    for (const auto& text : texts) {
        writers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (!write_file_replacing(path, text))
                    ++failures;
            }
        });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    std::string content = test_support::read_file(path);
    EXPECT_TRUE(content == texts[0] || content == texts[1]);
    EXPECT_EQ(entries(dir.path()), std::set<std::string> { "history.json" });
}

TEST(read_text_file, refuses_input_beyond_the_page_limit_and_what_is_no_regular_file)
{
    TempDir dir;
    const fs::path huge = dir.path() / "huge.json";
    test_support::write_file(huge, "");
    fs::resize_file(huge, 64 * 1024 * 1024 + 1);
    EXPECT_ERROR(read_text_file(huge), "파일이 너무 큽니다(최대 64 MiB)");
    EXPECT_ERROR(read_text_file("/dev/zero"), "일반 파일이 아닙니다(장치)");
}

// The configuration and the history file are read through the same opener:
// a FIFO in place of cfg.json fails at once instead of waiting for a writer.
TEST(read_text_file, fails_at_once_on_a_fifo)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "cfg.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] { return read_text_file(fifo); });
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
TEST(read_state_file, reads_only_regular_files_and_never_blocks)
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
        auto reading = std::async(std::launch::async, [&] { return read_state_file(c.path); });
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
    EXPECT_FALSE(read_state_file(dir.path() / "missing").has_value());
    test_support::write_file(plain, std::string(2 * 1024 * 1024, 'x'));
    EXPECT_FALSE(read_state_file(plain).has_value());
}

} // namespace quorvel::records
