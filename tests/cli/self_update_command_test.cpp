// The `self-update` command of a copy of the program that trusts the test
// key, run in a temporary folder against manifests and releases served on
// 127.0.0.1.

#include "build_config.hpp"
#include "support/process.hpp"
#include "support/program_process.hpp"
#include "support/scoped_env.hpp"
#include "support/signing.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/wait_until.hpp"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::cli {

namespace fs = std::filesystem;
using fetch_test::Response;
using fetch_test::TestServer;
using test_support::ProcessOptions;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;
using update_test::manifest_json;
using update_test::sha256_hex;
using update_test::signed_manifest;

namespace {

// The release: records its arguments, the version it was told it runs as,
// and the files its descriptors lead to.
constexpr const char* kRelease = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$QV_RECORD.args"
printf '%s' "$QUORVEL_UPDATED_TO" > "$QV_RECORD.updated_to"
for fd in /proc/$$/fd/*; do readlink "$fd"; done > "$QV_RECORD.fds"
)";

class SelfUpdate : public testing::Test {
protected:
    TempDir dir;
    TestServer server;
    fs::path exe = dir / "my apps" / "quorvel";
    // The program every test starts from. `exe` is a second name of it (a
    // hard link), so that no test copies and reads the whole program, which
    // is large in an instrumented build; only where the temporary folder is
    // on another file system is it a copy. An update replaces `exe` by a
    // rename and never writes into it (the system refuses writes into a
    // running program), so the build's file stays as it is.
    const fs::path program = QUORVEL_TEST_KEY_BINARY;
    // What is_original compares with: the program, or a name of the copy a
    // test made of it.
    fs::path reference = program;

    void SetUp() override
    {
        fs::create_directories(exe.parent_path());
        std::error_code not_linked;
        fs::create_hard_link(program, exe, not_linked);
        if (not_linked)
            fs::copy_file(program, exe);
        server.route("GET", "/release", Response { 200, "application/octet-stream", kRelease });
    }

    // True when `path` is still the program the test started with: the same
    // file, or a copy of it.
    bool is_original(const fs::path& path) const
    {
        std::error_code ec;
        if (fs::equivalent(path, reference, ec))
            return true;
        return fs::file_size(path, ec) == fs::file_size(reference)
            && read_file(path) == read_file(reference);
    }

    void serve_manifest(const records::UpdateManifest& m)
    {
        server.route("GET", "/manifest", Response { 200, "application/json", manifest_json(m) });
    }

    records::UpdateManifest release_manifest(std::string notes = "고침")
    {
        return signed_manifest(
            "1.7.0", server.url("/release"), sha256_hex(kRelease), std::move(notes));
    }

    ProcessOptions options()
    {
        auto o = test_support::isolated_home(dir / "home");
        o.set_env["QUORVEL_MANIFEST_URL"] = server.url("/manifest");
        o.set_env["QV_RECORD"] = (dir / "record").string();
        o.unset_env.push_back("QUORVEL_UPDATED_TO");
        return o;
    }

    std::string warning() const
    {
        return "[update] 경고: QUORVEL_MANIFEST_URL 로 업데이트 출처가 재지정되었습니다 → "
            + server.url("/manifest") + "\n";
    }

    fs::path sibling(const char* suffix) const { return exe.string() + suffix; }
};

} // namespace

TEST_F(SelfUpdate, installs_the_signed_release_through_a_link_and_starts_it)
{
    // A copy of its own, whose permission bits the release must get; a
    // second name of it tells the backup by identity.
    fs::remove(exe);
    fs::copy_file(program, exe);
    fs::permissions(exe, static_cast<fs::perms>(0750));
    reference = dir / "the copy";
    fs::create_hard_link(exe, reference);
    auto m = release_manifest();
    serve_manifest(m);
    fs::create_symlink(exe, dir / "link");
    // A descriptor this process leaves open without close-on-exec reaches the
    // updater; the release must not get it.
    const fs::path marker = dir / "marker";
    write_file(marker, "x");
    int leaked = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    auto r
        = run_process({ (dir / "link").string(), "self-update", "a b", "--no-update" }, options());
    ::close(leaked);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
        "[update] 새 버전 v1.7.0 발견(현재 v1.6.1).\n  - 고침\n"
        "[update] v1.7.0 다운로드 중… ("
            + m.url + ")\n[update] v1.7.0 적용 완료 — 재시작합니다.\n");
    EXPECT_EQ(r.err, warning());
    // The real file in its own folder was replaced; the link still leads to it.
    EXPECT_EQ(read_file(exe), kRelease);
    EXPECT_EQ(test_support::file_mode(exe), 0750u);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(fs::read_symlink(dir / "link"), exe);
    EXPECT_TRUE(is_original(sibling(".old")));
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_EQ(read_file(sibling(".update-state")), "1.7.0");
    EXPECT_EQ(read_file(dir / "home" / "config" / "fennlow" / "update_notice.txt"), "1.7.0\n고침");
    // The release ran with the same arguments and the version it was told.
    EXPECT_EQ(read_file(dir / "record.args"), "self-update\na b\n--no-update\n");
    EXPECT_EQ(read_file(dir / "record.updated_to"), "1.7.0");
    std::string fds = read_file(dir / "record.fds");
    EXPECT_FALSE(fds.empty());
    EXPECT_EQ(fds.find(marker.string()), std::string::npos) << fds;
}

TEST_F(SelfUpdate, a_refused_release_leaves_the_installed_file_unchanged)
{
    server.route("GET", "/empty", Response { 200, "application/octet-stream", "" });
    auto tampered = release_manifest();
    tampered.url = server.url("/empty");
    auto wrong_digest = signed_manifest("1.7.0", server.url("/release"), std::string(64, '0'));
    struct Case {
        const char* what;
        records::UpdateManifest manifest;
        std::string err; // after the warning
    } cases[] = {
        { "tampered signature", tampered,
            "[update] 점검 실패: 매니페스트 서명 검증 실패 — 업데이트를 신뢰할 수 없어 "
            "건너뜁니다\n" },
        { "wrong digest", wrong_digest,
            "[update] 적용 실패: sha256 불일치(기대 " + std::string(64, '0') + ", 실제 "
                + sha256_hex(kRelease) + ")\n" },
        { "empty body", signed_manifest("1.7.0", server.url("/empty"), sha256_hex("")),
            "[update] 적용 실패: 다운로드 본문이 비어 있음\n" },
        { "missing release", signed_manifest("1.7.0", server.url("/nothing"), sha256_hex(kRelease)),
            "[update] 적용 실패: 다운로드 요청 실패: " },
    };
    for (const auto& c : cases) {
        serve_manifest(c.manifest);
        auto r = run_process({ exe.string(), "self-update" }, options());
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_TRUE(r.err.starts_with(warning() + c.err)) << c.what << ": " << r.err;
        EXPECT_TRUE(is_original(exe)) << c.what;
        EXPECT_FALSE(fs::exists(sibling(".old"))) << c.what;
        EXPECT_FALSE(fs::exists(sibling(".update-state"))) << c.what;
        EXPECT_FALSE(fs::exists(dir / "record.args")) << c.what;
    }
}

TEST_F(SelfUpdate, reports_an_up_to_date_program_a_missing_manifest_and_a_tried_version)
{
    serve_manifest(signed_manifest("1.6.1", server.url("/release"), sha256_hex(kRelease)));
    auto r = run_process({ exe.string(), "update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[update] 최신 버전입니다(v1.6.1).\n");
    EXPECT_EQ(r.err, warning());
    // No update was offered: nothing beyond the executable was made.
    EXPECT_FALSE(fs::exists(sibling(".update-lock")));

    server.route("GET", "/manifest", Response { 404, "text/plain", "no" });
    r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(warning() + "[update] 점검 실패: 매니페스트 요청 실패: "))
        << r.err;

    // A recorded newer version survives the clean-up and is refused.
    serve_manifest(release_manifest());
    write_file(sibling(".update-state"), "1.7.0");
    write_file(sibling(".old"), "left over");
    r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
        warning()
            + "[update] v1.7.0 적용을 이미 시도했으나 여전히 새 버전으로 보입니다 — 루프 방지로 "
              "건너뜁니다(배포 매니페스트/실파일 버전 불일치 가능).\n");
    EXPECT_FALSE(fs::exists(sibling(".old")));
    EXPECT_FALSE(fs::exists(sibling(".update-lock")));
    EXPECT_TRUE(is_original(exe));
}

TEST_F(SelfUpdate, a_release_that_cannot_start_stays_installed_for_the_next_start)
{
    const std::string not_a_program = "not a program\n";
    server.route("GET", "/text", Response { 200, "application/octet-stream", not_a_program });
    serve_manifest(signed_manifest("1.7.0", server.url("/text"), sha256_hex(not_a_program), ""));
    auto r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with(
        "[update] 새 버전 v1.7.0 발견(현재 v1.6.1).\n[update] v1.7.0 다운로드 중…"))
        << r.out;
    EXPECT_TRUE(r.err.starts_with(warning() + "[update] 적용 실패: 재실행 실패: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" (다음 실행부터 새 버전이 적용됩니다)\n")) << r.err;
    EXPECT_EQ(read_file(exe), not_a_program);
    EXPECT_EQ(read_file(sibling(".update-state")), "1.7.0");
}

TEST(self_update_command, an_unconfigured_build_makes_no_request)
{
    if (!kUpdateServerHost.empty())
        GTEST_SKIP() << "this build names an update server";
    TempDir home;
    auto options = test_support::isolated_home(home.path());
    options.unset_env.push_back("QUORVEL_MANIFEST_URL");
    auto r = test_support::run_quorvel({ "self-update" }, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
        "[update] 점검 실패: 매니페스트 요청 실패: 이 빌드에는 업데이트 서버가 설정되어 있지 "
        "않습니다\n");
}

TEST_F(SelfUpdate, the_program_itself_does_not_trust_the_test_key)
{
    serve_manifest(release_manifest());
    auto r = test_support::run_quorvel({ "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
        warning() + "[update] 점검 실패: 매니페스트 서명 검증 실패 — 업데이트를 신뢰할 수 없어 건너뜁니다\n");
    EXPECT_TRUE(is_original(exe));
}

// The download goes to disk as it arrives: with the address space capped
// below what an in-memory download would reach, the endless stream ends at
// the size limit with the usual failure, and nothing is left behind. The
// test passes a limit of its own, smaller than the build's, so that it
// streams only what the check needs, however busy the machine.
TEST_F(SelfUpdate, an_endless_download_ends_at_the_size_limit_within_capped_memory)
{
    constexpr std::size_t limit = 64 * 1024 * 1024;
    // Every request gets a status line and then bytes until the client goes.
    server.route("GET", "/endless",
        Response { .content_type = "application/octet-stream", .endless = true });
    serve_manifest(signed_manifest("1.7.0", server.url("/endless"), std::string(64, '0')));
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space and cannot run
    // under a cap; the stream and its limit are checked all the same.
    std::vector<std::string> argv { exe.string(), "self-update" };
#else
    // The program itself takes about 105 MB of address space while it
    // downloads; the cap leaves it less room than the limit.
    std::vector<std::string> argv { "prlimit", "--as=150000000", "--", exe.string(),
        "self-update" };
#endif
    auto o = options();
    o.set_env["QUORVEL_TEST_DOWNLOAD_LIMIT"] = std::to_string(limit);
    auto r = run_process(argv, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
        warning()
            + fmt::format(
                "[update] 적용 실패: 다운로드 본문 읽기 실패: 본문이 {}바이트를 넘습니다\n",
                limit));
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos);
    EXPECT_FALSE(fs::exists(sibling(".new")));
    EXPECT_FALSE(fs::exists(sibling(".old")));
    EXPECT_TRUE(is_original(exe));
}

// The notes are not signed: their control characters never reach the
// terminal raw, nor the update notice.
TEST_F(SelfUpdate, control_characters_of_the_notes_reach_neither_terminal_nor_notice)
{
    serve_manifest(release_manifest("고침\x1b]0;가짜 제목\x07\x1b[31m끝\r\n둘째\xc2\x9b"));
    auto r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with(
        "[update] 새 버전 v1.7.0 발견(현재 v1.6.1).\n  - 고침]0;가짜 제목[31m끝\\n둘째\n"))
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(read_file(dir / "home" / "config" / "fennlow" / "update_notice.txt"),
        "1.7.0\n고침]0;가짜 제목[31m끝\n둘째");
}

// A FIFO where the update state belongs is not read: a blocking open of it
// would hang every start until someone writes to it.
TEST_F(SelfUpdate, a_fifo_in_place_of_the_update_state_does_not_hang_the_start)
{
    serve_manifest(signed_manifest("1.6.1", server.url("/release"), sha256_hex(kRelease)));
    ASSERT_EQ(::mkfifo(sibling(".update-state").c_str(), 0600), 0);
    std::atomic<bool> finished { false };
    std::atomic<bool> had_to_free { false };
    // Frees a blocked reader after a generous bound, so a fault fails the
    // test instead of hanging it.
    std::thread watchdog([&] {
        if (test_support::wait_until(
                [&] { return finished.load(); }, std::chrono::seconds(30), "the start"))
            return;
        had_to_free = true;
        int fd = ::open(sibling(".update-state").c_str(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    auto r = run_process({ exe.string(), "self-update" }, options());
    finished = true;
    watchdog.join();
    EXPECT_FALSE(had_to_free) << "the start blocked on the FIFO";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[update] 최신 버전입니다(v1.6.1).\n");
}

// SIGTERM, SIGINT or SIGHUP while the release is downloading (the server
// holds the rest of its body, far longer than any wait here) ends
// `self-update`, and `watch` in its update at start, at once: exit 0, one
// line, no partial ".new" beside the executable, the executable unchanged,
// and `watch` starts no loop.
TEST_F(SelfUpdate, a_stop_signal_during_the_download_ends_the_update_cleanly)
{
    // Every request gets a status line and the first 64 KiB of the body,
    // then nothing more until the server goes.
    server.route("GET", "/stalling",
        Response { .content_type = "application/octet-stream", .stall_after = 64 * 1024 });
    serve_manifest(signed_manifest("1.7.0", server.url("/stalling"), std::string(64, '0')));
    auto o = options();
    test_support::ScopedEnv manifest("QUORVEL_MANIFEST_URL", o.set_env["QUORVEL_MANIFEST_URL"]);
    test_support::ScopedEnv updated_to("QUORVEL_UPDATED_TO", nullptr);
    struct Case {
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        { { "self-update" }, SIGTERM },
        { { "update" }, SIGINT },
        { { "watch", (dir / "cfg.json").string() }, SIGHUP },
        { { "watch" }, SIGTERM },
    };
    for (const auto& c : cases) {
        std::string what = c.args[0] + " " + std::to_string(c.signal);
        test_support::TempDir logs;
        runtime_test::ProgramProcess update(
            c.args, dir / "home", logs.path(), { .binary = exe.string() });
        ASSERT_TRUE(test_support::wait_until(
            [&] { return fs::exists(sibling(".new")); }, std::chrono::minutes(1), "a partial .new"))
            << what << ": " << update.err();
        auto code = update.stop_within(c.signal, std::chrono::seconds(20));
        ASSERT_TRUE(code.has_value()) << what << ": still running";
        EXPECT_EQ(*code, 0) << what << ": " << update.err();
        EXPECT_TRUE(update.err().ends_with("[update] 중지 신호로 업데이트를 중단했습니다.\n"))
            << what << ": " << update.err();
        EXPECT_FALSE(fs::exists(sibling(".new"))) << what;
        EXPECT_FALSE(fs::exists(sibling(".old"))) << what;
        EXPECT_TRUE(is_original(exe)) << what;
        // The loop never started: no configuration was written.
        EXPECT_EQ(update.out().find("[watcher]"), std::string::npos)
            << what << ": " << update.out();
    }
}

// A stop while the manifest request is under way ends the check at once too.
TEST_F(SelfUpdate, a_stop_signal_during_the_check_ends_the_update_cleanly)
{
    server.route("GET", "/manifest", Response { .hang = true });
    auto o = options();
    test_support::ScopedEnv manifest("QUORVEL_MANIFEST_URL", o.set_env["QUORVEL_MANIFEST_URL"]);
    test_support::TempDir logs;
    runtime_test::ProgramProcess update(
        { "self-update" }, dir / "home", logs.path(), { .binary = exe.string() });
    ASSERT_TRUE(test_support::wait_until([&] { return !server.requests().empty(); },
        std::chrono::minutes(1), "the manifest request"));
    auto code = update.stop_within(SIGTERM, std::chrono::seconds(20));
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(update.err(), warning() + "[update] 중지 신호로 업데이트를 중단했습니다.\n");
    EXPECT_EQ(update.out(), "");
}

// A ".new" that no update is writing is removed at the next start; one that
// another copy of the program is writing (it holds the update lock) stays.
TEST_F(SelfUpdate, a_leftover_new_file_is_removed_unless_another_update_writes_it)
{
    serve_manifest(signed_manifest("1.6.1", server.url("/release"), sha256_hex(kRelease)));
    write_file(sibling(".new"), "being written");
    int lock = ::open(sibling(".update-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    auto r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[update] 최신 버전입니다(v1.6.1).\n");
    EXPECT_EQ(read_file(sibling(".new")), "being written");

    ::close(lock);
    r = run_process({ exe.string(), "self-update" }, options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(sibling(".new")));
}

} // namespace quorvel::cli
