// Exclusive file locks: how each opening mode treats what is at the path,
// that a second lock of the same file fails while the first lives (in this
// process too), and that the lock goes with its owner.

#include "platform/file_lock.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::platform {

namespace fs = std::filesystem;
using platform::FileLock;
using platform::LockOpen;

// Each case pairs a name in the folder with an opening mode; an error of 0 means the lock must be
// taken, and any other value means the failure must carry kind Other, that errno and exactly that
// message.
TEST(file_lock, each_mode_accepts_only_what_it_names)
{
    test_support::TempDir dir;
    test_support::write_file(dir / "existing", "");
    fs::create_directory(dir / "folder");
    // The link points at a regular file, so its cases show that a lock refuses a symbolic link
    // itself rather than following it, in the creating mode as well as the existing-only one.
    fs::create_symlink(dir / "existing", dir / "link");
    struct Case {
        const char* name;
        LockOpen mode;
        int error; // 0: the lock is taken
        const char* message = "";
    } cases[] = {
        { "missing", LockOpen::CreateNew, 0 },
        { "existing", LockOpen::CreateNew, EEXIST, "File exists (os error 17)" },
        { "existing", LockOpen::CreateOrOpen, 0 },
        { "created", LockOpen::CreateOrOpen, 0 },
        { "existing", LockOpen::ExistingOnly, 0 },
        { "absent", LockOpen::ExistingOnly, ENOENT, "No such file or directory (os error 2)" },
        { "link", LockOpen::ExistingOnly, EPERM, "일반 파일이 아닙니다(심볼릭 링크)" },
        { "link", LockOpen::CreateOrOpen, EPERM, "일반 파일이 아닙니다(심볼릭 링크)" },
        { "folder", LockOpen::ExistingOnly, EPERM, "일반 파일이 아닙니다(폴더)" },
    };
    for (const auto& c : cases) {
        auto lock = FileLock::try_lock(dir / c.name, c.mode);
        if (c.error == 0) {
            EXPECT_OK(lock) << c.name;
        } else {
            ASSERT_FALSE(lock.has_value()) << c.name;
            EXPECT_EQ(lock.error().kind(), ErrorKind::Other) << c.name;
            EXPECT_EQ(lock.error().sys_errno(), c.error) << c.name;
            EXPECT_EQ(lock.error().message(), c.message) << c.name;
        }
    }
    // ExistingOnly failing on a missing name must also leave nothing behind, so that mode never
    // creates a file.
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

// A creating mode that can make no file where nothing is says so apart from
// a file that is there and cannot be locked.
TEST(file_lock, a_file_that_cannot_be_made_is_told_apart)
{
    test_support::TempDir dir;
    // The parent folder does not exist, so no file can be made. Both creating modes report
    // NotCreated, while ExistingOnly below gives Other with the same ENOENT, which keeps "could
    // not be made" apart from "is not there".
    for (LockOpen mode : { LockOpen::CreateOrOpen, LockOpen::CreateNew }) {
        auto lock = FileLock::try_lock(dir / "missing-folder" / "lock", mode);
        ASSERT_FALSE(lock.has_value());
        EXPECT_EQ(lock.error().kind(), ErrorKind::NotCreated);
        EXPECT_EQ(lock.error().sys_errno(), ENOENT);
        EXPECT_EQ(lock.error().message(), "No such file or directory (os error 2)");
    }
    auto existing_only
        = FileLock::try_lock(dir / "missing-folder" / "lock", LockOpen::ExistingOnly);
    ASSERT_FALSE(existing_only.has_value());
    EXPECT_EQ(existing_only.error().kind(), ErrorKind::Other);
    EXPECT_EQ(existing_only.error().sys_errno(), ENOENT);
}

// is_at tells whether the entry at a path is still the locked file itself.
TEST(file_lock, is_at_follows_the_file_not_the_name)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& dir)> change;
        bool still_at;
    } cases[] = {
        { "untouched", [](const fs::path&, const fs::path&) {}, true },
        { "written to",
            [](const fs::path& lock, const fs::path&) { test_support::write_file(lock, "x"); },
            true },
        { "removed", [](const fs::path& lock, const fs::path&) { fs::remove(lock); }, false },
        { "renamed, a new file in its place",
            [](const fs::path& lock, const fs::path& dir) {
                fs::rename(lock, dir / "moved");
                test_support::write_file(lock, "");
            },
            false },
        { "its folder moved away and made again",
            [](const fs::path& lock, const fs::path& dir) {
                fs::rename(lock.parent_path(), dir / "moved-folder");
                fs::create_directory(lock.parent_path());
                test_support::write_file(lock, "");
            },
            false },
        { "a link to it in its place",
            [](const fs::path& lock, const fs::path& dir) {
                fs::rename(lock, dir / "moved");
                fs::create_symlink(dir / "moved", lock);
            },
            false },
    };
    // Each case gets a fresh folder, and the lock sits in a "data" subfolder so that one case can
    // move the whole folder away and make a new one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const fs::path lock_path = dir / "data" / "lock";
        fs::create_directory(dir / "data");
        auto lock = FileLock::try_lock(lock_path, LockOpen::CreateOrOpen);
        ASSERT_TRUE(lock.has_value());
        // The change runs while the lock is held. Writing to the file keeps is_at true, but a
        // removed file, a new file under the same name or a link in its place makes it false.
        c.change(lock_path, dir.path());
        EXPECT_EQ(lock->is_at(lock_path), c.still_at);
    }
    // A default-constructed FileLock holds no file, so is_at is false even for a path that exists.
    EXPECT_FALSE(FileLock().is_at("/"));
}

TEST(file_lock, is_held_until_its_owner_goes)
{
    test_support::TempDir dir;
    const fs::path file = dir / "lock";
    {
        auto first = FileLock::try_lock(file, LockOpen::CreateOrOpen);
        ASSERT_TRUE(first.has_value());
        // A second lock taken in this same process still fails while the first lives, with
        // LockHeld and EWOULDBLOCK.
        auto second = FileLock::try_lock(file, LockOpen::CreateOrOpen);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind(), ErrorKind::LockHeld);
        EXPECT_EQ(second.error().sys_errno(), EWOULDBLOCK);
        EXPECT_EQ(second.error().message(), std::strerror(EWOULDBLOCK));
        // A move keeps the lock.
        FileLock moved = std::move(*first);
        EXPECT_TRUE(moved.holds());
        EXPECT_FALSE(FileLock::try_lock(file, LockOpen::ExistingOnly).has_value());
    }
    // Once both objects are gone, the file can be locked again.
    EXPECT_TRUE(FileLock::try_lock(file, LockOpen::ExistingOnly).has_value());

    // A process killed while it holds the lock loses it.
    int ready[2];
    // The pipe makes the parent wait until the child has taken the lock; otherwise the parent
    // could lock first and the check would prove nothing.
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    // The child reports 'y' or 'n' and then pauses forever, holding the lock until it is killed,
    // so it never runs on into the test's own code.
    if (holder == 0) {
        auto lock = FileLock::try_lock(file, LockOpen::ExistingOnly);
        char c = lock ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &c, 1);
        (void)ignored;
        for (;;)
            pause();
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(answer, 'y');
    auto while_held = FileLock::try_lock(file, LockOpen::ExistingOnly);
    ASSERT_FALSE(while_held.has_value());
    EXPECT_EQ(while_held.error().kind(), ErrorKind::LockHeld);
    // SIGKILL lets no destructor run in the child, so the lock can only be freed by the process
    // ending; waitpid makes sure it has ended before the last check.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(FileLock::try_lock(file, LockOpen::ExistingOnly).has_value());
}

} // namespace quorvel::platform
