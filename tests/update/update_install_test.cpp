// Installing a release in-process, with a stand-in executable in a temporary
// folder and seams for what a real system cannot fail on demand: the
// renames, the relaunch and the end of the process.

#include "update/update_install.hpp"

#include "core/version.hpp"
#include "platform/file_lock.hpp"
#include "support/expect_error.hpp"
#include "support/output_redirect.hpp"
#include "support/scoped_env.hpp"
#include "support/signing.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace quorvel::update {

namespace fs = std::filesystem;
using fetch_test::Response;
using fetch_test::TestServer;
using test_support::OutputRedirect;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;
using update_test::manifest_json;
using update_test::sha256_hex;
using update_test::signed_manifest;

namespace {

// Two shell scripts with different texts, so reading the executable path shows which build is
// there; the fixture's server answers "/release" with kRelease.
constexpr const char* kOld = "#!/bin/sh\necho old build\n";
constexpr const char* kRelease = "#!/bin/sh\necho new release\n";

// steps.exit throws this instead of ending the process, so a test catches it and reads the exit
// code; an apply_update that returns normally after a successful install is reported as a failure.
struct ProcessEnded {
    int code;
};

// Each test gets a fresh temporary folder holding the old build, a local server serving the
// release, and InstallSteps whose backup and rename log every call into `renames` before calling
// the real platform function.
class Install : public testing::Test {
protected:
    TempDir dir;
    TestServer server;
    fs::path exe = dir / "my apps" / "quorvel";
    // "from-name -> to-name" for a rename, "from-name => to-name" for the
    // backup, in call order.
    std::vector<std::string> renames;
    // One "path version" entry per relaunch call; the fake relaunch starts nothing and always
    // succeeds.
    std::vector<std::string> relaunches;
    // Backup and rename calls (counted from 1) that fail, with their error
    // texts.
    std::map<int, std::string> failing;
    // Tests that change one seam copy this into `these`; the copied lambdas still capture `this`,
    // so their calls still land in `renames`, `relaunches` and `failing`.
    InstallSteps steps;

    void SetUp() override
    {
        // The key must match the one signed_manifest signs with, or apply_update rejects every
        // manifest as it does when a signed field is changed.
        steps.public_key_hex = update_test::test_public_key();
        write_file(exe, kOld);
        // Mode 0750 is not a default, so the mode checks after a swap or rollback show that the
        // bits were carried over and not recreated.
        fs::permissions(exe, static_cast<fs::perms>(0750));
        server.route("GET", "/release", Response { 200, "application/octet-stream", kRelease });
        steps.executable_path = [this]() -> Result<fs::path> { return exe; };
        steps.backup = [this](const fs::path& from, const fs::path& to) -> Result<void> {
            renames.push_back(from.filename().string() + " => " + to.filename().string());
            // Backup and rename push onto the same vector, so a key counts both kinds of call
            // together: failing[1] fails the backup and failing[2] the first rename after it.
            if (auto f = failing.find(static_cast<int>(renames.size())); f != failing.end())
                return fail(f->second);
            return platform::link_or_copy_file(from, to);
        };
        steps.rename = [this](const fs::path& from, const fs::path& to) -> Result<void> {
            renames.push_back(from.filename().string() + " -> " + to.filename().string());
            if (auto f = failing.find(static_cast<int>(renames.size())); f != failing.end())
                return fail(f->second);
            return platform::rename_file(from, to);
        };
        // On success apply_update goes on to steps.exit, which throws ProcessEnded.
        steps.relaunch = [this](const fs::path& path, std::string_view version) -> Result<void> {
            relaunches.push_back(path.string() + " " + std::string(version));
            return {};
        };
        // Throwing unwinds out of apply_update back into the test, which stands in for the end of
        // the process.
        steps.exit = [](int code) { throw ProcessEnded { code }; };
        // Long enough that only the never-answering "/hang" route can run into it; that case sets
        // its own short limit.
        steps.download_timeout = std::chrono::milliseconds(20'000);
        // One millisecond between retried renames keeps the rollback tests, which make five
        // failing renames, fast.
        steps.rename_retry_wait = std::chrono::milliseconds(1);
    }

    // A signed 1.7.0 manifest for a path on the test server; the default digest matches kRelease,
    // so it installs unless the path or digest is changed.
    records::UpdateManifest release(
        std::string path = "/release", std::string sha = sha256_hex(kRelease))
    {
        return signed_manifest("1.7.0", server.url(path), std::move(sha), "고침");
    }

    // e.g. ".old" gives the backup path, whose file name the rename log shows as "quorvel.old".
    fs::path sibling(const char* suffix) const { return exe_sibling_path(exe, suffix); }
};

} // namespace

TEST_F(Install, swaps_the_executable_keeps_its_bits_and_relaunches)
{
    // The digest as a manifest may write it: upper case, blanks around.
    std::string sha = sha256_hex(kRelease);
    for (auto& c : sha)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto m = release("/release", "  " + sha + "\n");
    OutputRedirect captured_out(stdout);
    // apply_update only leaves through the throwing exit seam after a successful install.
    try {
        (void)apply_update(m, steps);
        ADD_FAILURE() << "the process did not end";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    EXPECT_EQ(captured_out.restore_and_read(),
        "[update] v1.7.0 다운로드 중… (" + m.url
            + ")\n[update] v1.7.0 적용 완료 — 재시작합니다.\n");
    EXPECT_EQ(read_file(exe), kRelease);
    // The release was written into ".new" and renamed over the executable, yet it keeps the old
    // file's 0750 mode.
    EXPECT_EQ(test_support::file_mode(exe), 0750u);
    // The backup stays after the swap and ".update-state" names the installed version, which the
    // start-up path reads to avoid retrying it.
    EXPECT_EQ(read_file(sibling(".old")), kOld);
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_EQ(read_file(sibling(".update-state")), "1.7.0");
    EXPECT_EQ(relaunches, std::vector<std::string> { exe.string() + " 1.7.0" });
}

TEST_F(Install, failures_before_the_swap_leave_the_executable_alone)
{
    // The empty body has a matching digest, so the only reason left to reject it is that it is
    // empty.
    server.route("GET", "/empty", Response { 200, "application/octet-stream", "" });
    server.route("GET", "/hang", Response { .hang = true });
    struct Case {
        records::UpdateManifest manifest;
        std::string message; // a prefix unless `exact`
        bool exact;
    } cases[] = {
        { release("/empty", sha256_hex("")), "다운로드 본문이 비어 있음", true },
        { release("/release", " 00AB "),
            "sha256 불일치(기대  00AB , 실제 " + sha256_hex(kRelease) + ")", true },
        { release("/release", sha256_hex(kRelease).substr(1)), "sha256 불일치(기대 ", false },
        { release("/missing"), "다운로드 요청 실패: ", false },
        { release("/hang"), "다운로드 요청 실패: ", false },
    };
    // Each case must fail before the swap and leave no ".new", ".old" or ".update-state" beside
    // the executable.
    for (const auto& c : cases) {
        // A short limit only where the server never answers.
        InstallSteps these = steps;
        if (c.manifest.url.ends_with("/hang"))
            these.download_timeout = std::chrono::milliseconds(300);
        OutputRedirect captured_out(stdout);
        Error e = apply_update(c.manifest, these);
        // Output is restored before the checks, so their failure messages are not captured.
        captured_out.restore();
        if (c.exact)
            EXPECT_EQ(e.message(), c.message);
        else
            EXPECT_TRUE(e.message().starts_with(c.message)) << e.message();
        EXPECT_EQ(read_file(exe), kOld) << c.manifest.url;
        EXPECT_FALSE(fs::exists(sibling(".new"))) << c.manifest.url;
        EXPECT_FALSE(fs::exists(sibling(".old"))) << c.manifest.url;
        EXPECT_FALSE(fs::exists(sibling(".update-state"))) << c.manifest.url;
    }
    // No case got as far as the backup or a rename.
    EXPECT_TRUE(renames.empty());
    EXPECT_TRUE(relaunches.empty());
}

// Another copy of the program that holds the update lock is writing its
// ".new": this one neither downloads nor touches that file.
TEST_F(Install, an_update_under_way_in_another_copy_is_left_alone)
{
    write_file(sibling(".new"), "theirs");
    // The test itself holds the update lock, as the other copy would; CreateOrOpen makes the lock
    // file if it is missing.
    auto theirs
        = platform::FileLock::try_lock(update_lock_path(exe), platform::LockOpen::CreateOrOpen);
    ASSERT_TRUE(theirs);
    OutputRedirect captured_out(stdout);
    Error failure = apply_update(release(), steps);
    (void)captured_out.restore_and_read();
    EXPECT_EQ(failure.message(), "새 실행파일 쓰기 실패: 다른 업데이트가 진행 중입니다");
    EXPECT_EQ(read_file(sibling(".new")), "theirs");
    EXPECT_EQ(read_file(exe), kOld);
    // The lock is checked before downloading: the server saw no request at all.
    EXPECT_TRUE(server.requests().empty());
}

// A stop ends the download at once; nothing of it stays beside the executable.
// The lock file is there only while an installation may write ".new": the
// clean-up makes none, removes one that no update holds, and an update
// removes its own when it is done, whether it installed or failed.
TEST_F(Install, the_update_lock_file_lives_only_while_an_update_writes_its_new_file)
{
    const fs::path lock = update_lock_path(exe);
    cleanup_update_leftovers(exe);
    // Cleanup with nothing to clean must not create a lock file.
    EXPECT_FALSE(fs::exists(lock)) << "the clean-up made the lock file";

    // Left behind by an update that was killed: a leftover like its ".new".
    write_file(lock, "");
    write_file(sibling(".new"), "partial");
    cleanup_update_leftovers(exe);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_FALSE(fs::exists(sibling(".new")));

    // Held during the swap, gone once the release is installed.
    bool held_during_swap = false;
    InstallSteps these = steps;
    // While apply_update holds the lock, a second try_lock from inside the rename seam fails with
    // LockHeld; getting the lock, or any other error, leaves held_during_swap false.
    these.rename = [&](const fs::path& from, const fs::path& to) -> Result<void> {
        auto other = platform::FileLock::try_lock(lock, platform::LockOpen::ExistingOnly);
        held_during_swap = !other && other.error().kind() == ErrorKind::LockHeld;
        return platform::rename_file(from, to);
    };
    OutputRedirect captured_out(stdout);
    try {
        (void)apply_update(release(), these);
        ADD_FAILURE() << "the process did not end";
    } catch (const ProcessEnded&) { }
    EXPECT_TRUE(held_during_swap);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(read_file(exe), kRelease);

    // A failed installation removes it too.
    write_file(exe, kOld);
    // Sixty-four zeros never match the served release's digest, so this install fails at
    // verification.
    Error failure = apply_update(release("/release", std::string(64, '0')), steps);
    (void)captured_out.restore_and_read();
    EXPECT_TRUE(failure.message().starts_with("sha256 불일치")) << failure.message();
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(Install, a_stop_during_the_download_leaves_no_new_file)
{
    server.route("GET", "/hang", Response { .hang = true });
    InstallSteps these = steps;
    // An hour-long limit means only the stop can end the hung download within the test.
    these.download_timeout = std::chrono::hours(1);
    std::atomic<bool> stop { false };
    these.stop_requested = [&] { return stop.load(); };
    // The stopper waits until the request reaches the server, so the stop lands mid-download
    // rather than before it starts.
    std::thread stopper([&] {
        (void)test_support::wait_until([&] { return !server.requests().empty(); },
            std::chrono::minutes(1), "the download's request");
        stop = true;
    });
    OutputRedirect captured_out(stdout);
    Error failure = apply_update(release("/hang"), these);
    (void)captured_out.restore_and_read();
    // Joined before the checks, so the thread is finished whichever way the checks go.
    stopper.join();
    EXPECT_TRUE(failure.message().starts_with("다운로드 요청 실패: ")) << failure.message();
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_EQ(read_file(exe), kOld);
}

TEST_F(Install, a_manifest_changed_after_signing_is_not_even_downloaded)
{
    auto m = release();
    // The URL is changed after signing, so the signature no longer covers the manifest and nothing
    // is fetched.
    m.url = server.url("/release?other");
    Error e = apply_update(m, steps);
    EXPECT_EQ(e.message(), "매니페스트 서명 검증 실패 — 업데이트를 신뢰할 수 없어 건너뜁니다");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(read_file(exe), kOld);
}

TEST_F(Install, a_failed_backup_rename_keeps_the_executable_and_the_next_start_cleans_up)
{
    // Call 1 is the backup: it fails after the release is already downloaded into ".new".
    failing[1] = "busy";
    OutputRedirect captured_out(stdout);
    Error e = apply_update(release(), steps);
    captured_out.restore();
    EXPECT_EQ(e.message(), "기존 실행파일 이름변경 실패: busy");
    EXPECT_EQ(read_file(exe), kOld);
    EXPECT_EQ(read_file(sibling(".new")), kRelease);
    // The next start's cleanup removes the stale ".new" and leaves the old build in place.
    cleanup_update_leftovers(exe);
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_EQ(read_file(exe), kOld);
}

TEST_F(Install, five_failed_renames_roll_back_to_the_running_version)
{
    // Call 1, the backup, succeeds; calls 2 to 6 are the five retried renames, failing with "in
    // use #1" to "in use #5". Call 7, the rollback rename of ".old" back over the executable,
    // succeeds.
    for (int call = 2; call <= 6; ++call)
        failing[call] = fmt::format("in use #{}", call - 1);
    OutputRedirect captured_out(stdout);
    Error e = apply_update(release(), steps);
    captured_out.restore();
    // The message carries the last rename error, "in use #5".
    EXPECT_EQ(e.message(), "새 실행파일 적용 실패(롤백 완료, 현재 버전 유지): in use #5");
    std::vector<std::string> expected { "quorvel => quorvel.old" };
    for (int i = 0; i < 5; ++i)
        expected.push_back("quorvel.new -> quorvel");
    expected.push_back("quorvel.old -> quorvel");
    EXPECT_EQ(renames, expected);
    EXPECT_EQ(read_file(exe), kOld);
    EXPECT_EQ(test_support::file_mode(exe), 0750u);
    EXPECT_FALSE(fs::exists(sibling(".new")));
    // The rollback renamed the backup away, so ".old" is gone and ".update-state" was never
    // written.
    EXPECT_FALSE(fs::exists(sibling(".old")));
    EXPECT_FALSE(fs::exists(sibling(".update-state")));
    EXPECT_TRUE(relaunches.empty());
}

TEST_F(Install, a_failed_rollback_names_the_backup)
{
    // The five renames fail as above, and call 7, the rollback, fails too with "read-only".
    for (int call = 2; call <= 7; ++call)
        failing[call] = call == 7 ? "read-only" : "in use";
    OutputRedirect captured_out(stdout);
    OutputRedirect captured_err(stderr);
    Error e = apply_update(release(), steps);
    // stderr names both errors and the backup path to move by hand; the returned error names the
    // backup.
    std::string err = captured_err.restore_and_read();
    captured_out.restore();
    std::string old_path = sibling(".old").string();
    EXPECT_EQ(
        e.message(), "실행파일 교체 실패 — 원본이 " + old_path + " 에 백업됨(수동 복구 필요)");
    EXPECT_EQ(err,
        "[update] 치명적: 새 실행파일 적용 실패(in use) + 원본 복구 실패(read-only). 백업 보존: "
            + old_path + " → 이 파일을 " + exe.string() + " 로 직접 옮겨 복구하세요.\n");
    EXPECT_EQ(read_file(sibling(".old")), kOld);
    // The backup was taken beside the executable, which never went away.
    EXPECT_EQ(read_file(exe), kOld);
    EXPECT_EQ(test_support::file_mode(exe), 0750u);
}

// The process may be killed at any moment of the swap: before or after each
// backup and rename step. At every such moment the executable path holds a
// complete, runnable program, the old build or the release.
TEST_F(Install, a_runnable_executable_exists_whenever_the_process_is_killed)
{
    // Thrown from a seam to end apply_update at that exact step, as a kill would.
    struct Killed { };
    struct Step {
        const char* what;
        bool backup; // the backup step, else the first rename
        bool after; // killed right after the step did its work
    } table[] = {
        { "before the backup", true, false },
        { "after the backup", true, true },
        { "before the rename", false, false },
        { "after the rename", false, true },
    };
    for (const auto& step : table) {
        // Every row starts from a fresh folder, so an earlier row's leftovers cannot hide a gap.
        fs::remove_all(exe.parent_path());
        write_file(exe, kOld);
        fs::permissions(exe, static_cast<fs::perms>(0750));
        InstallSteps these = steps;
        // The wrapper throws before or after the real call only for the kind of step the row
        // picks; the throw ends apply_update, so only the first matching call throws.
        auto killing = [&](auto real, bool is_backup) {
            // `real` and `is_backup` are captured by value because the lambda is called after
            // `killing` returns; `step` is the loop's element and outlives the call.
            return [&, real, is_backup](const fs::path& from, const fs::path& to) -> Result<void> {
                if (is_backup == step.backup && !step.after)
                    throw Killed {};
                auto done = real(from, to);
                if (is_backup == step.backup && step.after)
                    throw Killed {};
                return done;
            };
        };
        these.backup = killing(platform::link_or_copy_file, true);
        these.rename = killing(platform::rename_file, false);
        OutputRedirect captured_out(stdout);
        try {
            (void)apply_update(release(), these);
            ADD_FAILURE() << step.what << ": not killed";
        } catch (const Killed&) { }
        captured_out.restore();
        ASSERT_TRUE(fs::exists(exe)) << step.what;
        std::string now = read_file(exe);
        EXPECT_TRUE(now == kOld || now == kRelease) << step.what << ": " << now;
        // The release is in place only when the kill came after the rename did its work; the three
        // other moments leave the old build.
        EXPECT_EQ(now == kRelease, !step.backup && step.after) << step.what;
        EXPECT_EQ(test_support::file_mode(exe), 0750u) << step.what;
        // The next start's clean-up leaves only the executable.
        cleanup_update_leftovers(exe);
        EXPECT_FALSE(fs::exists(sibling(".old"))) << step.what;
        EXPECT_FALSE(fs::exists(sibling(".new"))) << step.what;
        EXPECT_EQ(read_file(exe), now) << step.what;
    }
}

TEST_F(Install, the_backup_is_a_second_name_of_the_running_executable)
{
    struct stat before { };
    ASSERT_EQ(::stat(exe.c_str(), &before), 0);
    OutputRedirect captured_out(stdout);
    try {
        (void)apply_update(release(), steps);
    } catch (const ProcessEnded&) { }
    captured_out.restore();
    struct stat old { };
    ASSERT_EQ(::stat(sibling(".old").c_str(), &old), 0);
    // Same inode: the backup is a hard link to the running file, not a copy.
    EXPECT_EQ(old.st_ino, before.st_ino);
    // With nothing failing there is exactly one backup and one rename.
    EXPECT_EQ(
        renames, (std::vector<std::string> { "quorvel => quorvel.old", "quorvel.new -> quorvel" }));
    EXPECT_EQ(read_file(exe), kRelease);
}

// Where hard links are refused, the backup is a full copy with the same bits.
TEST(link_or_copy_file, links_or_copies_and_never_replaces)
{
    TempDir dir;
    const fs::path from = dir / "quorvel";
    write_file(from, kOld);
    fs::permissions(from, static_cast<fs::perms>(0750));
    ASSERT_TRUE(platform::link_or_copy_file(from, dir / "quorvel.old").has_value());
    EXPECT_EQ(read_file(dir / "quorvel.old"), kOld);
    EXPECT_EQ(test_support::file_mode(dir / "quorvel.old"), 0750u);
    // A name already taken is an error, and the file there stays.
    write_file(dir / "taken", "mine");
    // Unlike a rename, the backup never replaces an existing file.
    EXPECT_FALSE(platform::link_or_copy_file(from, dir / "taken").has_value());
    EXPECT_EQ(read_file(dir / "taken"), "mine");
    // /dev/shm is a file system of its own, so a link there from the
    // temporary folder fails with EXDEV and the copy is made instead.
    char other[] = "/dev/shm/qvtest-link-XXXXXX";
    // mkdtemp fills in the X's; where /dev/shm is unavailable the cross-file-system case is
    // skipped.
    if (::mkdtemp(other)) {
        const fs::path to = fs::path(other) / "quorvel.old";
        auto copied = platform::link_or_copy_file(from, to);
        EXPECT_OK(copied);
        EXPECT_EQ(read_file(to), kOld);
        EXPECT_EQ(test_support::file_mode(to), 0750u);
        fs::remove_all(other);
    }
}

TEST_F(Install, a_download_beyond_the_limit_fails_and_leaves_no_file)
{
    server.route(
        "GET", "/big", Response { 200, "application/octet-stream", std::string(5000, 'x') });
    // The body has 5000 bytes with a matching digest, so only the 4096-byte limit can reject it.
    steps.download_limit = 4096;
    OutputRedirect captured_out(stdout);
    Error e = apply_update(release("/big", sha256_hex(std::string(5000, 'x'))), steps);
    captured_out.restore();
    EXPECT_EQ(e.message(), "다운로드 본문 읽기 실패: 본문이 4096바이트를 넘습니다");
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_FALSE(fs::exists(sibling(".old")));
    EXPECT_EQ(read_file(exe), kOld);
    EXPECT_TRUE(renames.empty());
}

TEST_F(Install, a_failed_relaunch_leaves_the_release_installed)
{
    steps.relaunch
        = [](const fs::path&, std::string_view) -> Result<void> { return fail("no exec"); };
    OutputRedirect captured_out(stdout);
    Error e = apply_update(release(), steps);
    captured_out.restore();
    // The release stays installed and ".update-state" stays written; only the relaunch failed.
    EXPECT_EQ(e.message(), "재실행 실패: no exec (다음 실행부터 새 버전이 적용됩니다)");
    EXPECT_EQ(read_file(exe), kRelease);
    EXPECT_EQ(read_file(sibling(".update-state")), "1.7.0");
}

TEST_F(Install, cleanup_keeps_only_a_state_newer_than_the_running_version)
{
    struct Case {
        const char* state;
        bool kept;
    } cases[] = {
        { "1.6.1", false }, { " 1.6.0\n", false }, { "1.7.0", true },
        { "   ", true }, // unreadable as a version: left alone
    };
    for (const auto& c : cases) {
        write_file(sibling(".old"), "old");
        write_file(sibling(".new"), "new");
        write_file(sibling(".update-state"), c.state);
        cleanup_update_leftovers(exe);
        EXPECT_FALSE(fs::exists(sibling(".old")));
        EXPECT_FALSE(fs::exists(sibling(".new")));
        EXPECT_EQ(fs::exists(sibling(".update-state")), c.kept) << c.state;
        EXPECT_EQ(read_file(exe), kOld);
    }
}

TEST(update_notice, is_taken_once)
{
    TempDir home;
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
    const fs::path file = home / "config" / "fennlow" / "update_notice.txt";

    // The file's first line is the version and the rest is the notes; taking it deletes the file,
    // so a second take finds nothing.
    write_update_notice("1.7.0", "고침 하나\n고침 둘");
    EXPECT_EQ(read_file(file), "1.7.0\n고침 하나\n고침 둘");
    auto notice = take_update_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->version, "1.7.0");
    EXPECT_EQ(notice->notes, "고침 하나\n고침 둘");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(take_update_notice());

    struct Case {
        const char* content;
        std::optional<std::pair<const char*, const char*>> notice;
        bool left_in_place;
    } cases[] = {
        { " 1.7.0 \n  고침\n\n", std::pair { "1.7.0", "고침" }, false },
        { "1.7.0", std::pair { "1.7.0", "" }, false },
        { "1.7.0\n", std::pair { "1.7.0", "" }, false },
        { "  \n고침", std::nullopt, false },
        { "", std::nullopt, false },
        { "1.7.0\n\xFF", std::nullopt, true },
    };
    for (const auto& c : cases) {
        write_file(file, c.content);
        auto taken = take_update_notice();
        ASSERT_EQ(taken.has_value(), c.notice.has_value()) << c.content;
        if (taken) {
            EXPECT_EQ(taken->version, c.notice->first);
            EXPECT_EQ(taken->notes, c.notice->second);
        }
        EXPECT_EQ(fs::exists(file), c.left_in_place) << c.content;
    }
}

TEST_F(Install, the_start_up_update_reports_and_goes_on)
{
    // Redirecting the manifest source makes every run print the same warning on stderr first.
    ScopedEnv redirect("QUORVEL_MANIFEST_URL", server.url("/m").c_str());
    // A null value unsets the variable for the test.
    ScopedEnv tried("QUORVEL_UPDATED_TO", nullptr);
    TempDir home;
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
    std::string warning
        = "[update] 경고: QUORVEL_MANIFEST_URL 로 업데이트 출처가 재지정되었습니다 → "
        + server.url("/m") + "\n";
    // Serves one manifest body and status at "/m" and returns what one start-up run printed on
    // stdout and stderr.
    auto run = [&](const std::string& manifest_body, int status = 200) {
        server.route("GET", "/m", Response { status, "application/json", manifest_body });
        OutputRedirect captured_out(stdout);
        OutputRedirect captured_err(stderr);
        auto_update_at_start(steps);
        std::string err = captured_err.restore_and_read();
        return std::pair { captured_out.restore_and_read(), err };
    };

    // The offered version equals the running 1.6.1, so nothing is applied and stdout stays empty.
    auto [out1, err1] = run(manifest_json(signed_manifest("1.6.1", "u", "ab")));
    EXPECT_EQ(out1, "");
    EXPECT_EQ(err1, warning);

    auto [out2, err2] = run("no", 404);
    EXPECT_EQ(out2, "");
    EXPECT_TRUE(err2.starts_with(warning + "[update] 업데이트 점검 건너뜀: 매니페스트 요청 실패: "))
        << err2;

    // The download fails, so the stand-in stays; the notice was written first.
    auto offer = signed_manifest("1.7.0", server.url("/missing"), "ab", "고침");
    auto [out3, err3] = run(manifest_json(offer));
    EXPECT_EQ(out3,
        "[update] 새 버전 v1.7.0 자동 적용 중(현재 v1.6.1)…\n[update] v1.7.0 다운로드 중… ("
            + offer.url + ")\n");
    EXPECT_TRUE(err3.starts_with(
        warning + "[update] 자동 업데이트 실패(현재 버전으로 계속): 다운로드 요청 실패: "))
        << err3;
    EXPECT_EQ(read_file(home / "config" / "fennlow" / "update_notice.txt"), "1.7.0\n고침");

    // A state naming the offered version marks it as already tried, so the offer is skipped to
    // avoid a relaunch loop.
    write_file(sibling(".update-state"), "1.7.0");
    auto [out4, err4] = run(manifest_json(offer));
    EXPECT_EQ(out4, "");
    EXPECT_EQ(err4,
        warning
            + "[update] v1.7.0 자동 적용을 이미 시도함 — 루프 방지로 현재 버전으로 계속합니다.\n");
    EXPECT_EQ(read_file(exe), kOld);
}

} // namespace quorvel::update
