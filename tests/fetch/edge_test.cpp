#include "fetch/edge.hpp"

#include "fetch/edge_session.hpp"
#include "support/browser_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/pages.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quorvel::fetch {

using namespace fetch_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::BrowserKind;

namespace {

class Discovery : public BrowserTest {
protected:
    // An installed browser: any file that exists.
    fs::path installed(const std::string& name)
    {
        test_support::write_file(temp() / "bin" / name, "");
        return temp() / "bin" / name;
    }
    fs::path missing(const std::string& name) { return temp() / "absent" / name; }
};

} // namespace

TEST_F(Discovery, install_table_is_tried_in_order_and_edge_is_never_chrome)
{
    struct Case {
        const char* name;
        bool chrome, chromium, edge;
        int engine_pick; // index into the table, -1 for no browser
        int chrome_pick;
    };
    const Case cases[] = {
        { "all three", true, true, true, 0, 0 },
        { "second Chrome path only", false, true, false, 1, 1 },
        { "Edge only", false, false, true, 2, -1 },
        { "Chromium and Edge", false, true, true, 1, 1 },
        { "none", false, false, false, -1, -1 },
    };
    for (const auto& c : cases) {
        platform::BrowserPathTable table {
            { c.chrome ? installed("chrome") : missing("chrome"), BrowserKind::Chrome },
            { c.chromium ? installed("chromium") : missing("chromium"), BrowserKind::Chrome },
            { c.edge ? installed("msedge") : missing("msedge"), BrowserKind::Edge },
        };
        auto engine = fetch::EdgeEngine::create(table);
        if (c.engine_pick < 0) {
            ASSERT_FALSE(engine.has_value()) << c.name;
            EXPECT_ERROR(engine, "Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
            EXPECT_EQ(engine.error().kind(), ErrorKind::NotFound);
        } else {
            ASSERT_TRUE(engine.has_value()) << c.name;
            EXPECT_EQ(engine->browser_path(), table[c.engine_pick].path) << c.name;
            EXPECT_EQ(engine->wait_ms(), 8000u);
        }
        auto chrome = platform::chrome_path(table);
        if (c.chrome_pick < 0)
            EXPECT_FALSE(chrome.has_value()) << c.name;
        else
            EXPECT_EQ(chrome, table[c.chrome_pick].path) << c.name;
        fs::remove_all(temp() / "bin");
    }
}

TEST(linux_install_paths, chrome_then_chromium_then_edge)
{
    const auto& table = platform::browser_install_paths();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].path, "/opt/google/chrome/chrome");
    EXPECT_EQ(table[1].path, "/usr/bin/chromium");
    EXPECT_EQ(table[1].kind, BrowserKind::Chrome);
    EXPECT_EQ(table[2].path, "/opt/microsoft/msedge/msedge");
    EXPECT_EQ(table[2].kind, BrowserKind::Edge);
}

TEST(browser_exe_name, is_the_file_name_or_chrome)
{
    EXPECT_EQ(fetch::browser_exe_name("/usr/bin/chromium"), "chromium");
    EXPECT_EQ(fetch::browser_exe_name("/opt/microsoft/msedge/msedge"), "msedge");
    EXPECT_EQ(fetch::browser_exe_name("/"), "chrome");
    EXPECT_EQ(fetch::browser_exe_name("/opt/\xff\xfe"), "chrome");
}

TEST(profile_seq, concurrent_starts_never_share_a_number)
{
    std::vector<std::string> names[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&names, t] {
            for (int i = 0; i < 500; ++i)
                names[t].push_back(fetch::next_profile_dir().filename().string());
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<std::string> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_TRUE(names[0][0].starts_with(fmt::format("qv_headless_{}_g", getpid())));
}

namespace {

class Sweep : public BrowserTest { };

} // namespace

// Another process's folder: its browser is ended and the folder removed; this
// process's folders stay; a folder with a crafted name is removed without
// any process query for it. The sweep runs also when no browser is found.
TEST_F(Sweep, removes_other_processes_folders_and_their_browsers_only)
{
    auto fake = test_support::fixture_path("fake_browsers/never_writes_port");
    // A process id above every real one, unique to this test run: another
    // run's sweep never asks for processes of this folder.
    const fs::path other = temp() / fmt::format("qv_headless_{}_g3", 4194305 + getpid());
    const fs::path own = temp() / fmt::format("qv_headless_{}_g0", getpid());
    const fs::path crafted = temp() / "qv_headless_\" ;x";
    for (const auto& dir : { other, own, crafted })
        test_support::write_file(dir / "Default" / "Preferences", "{}");
    auto stale = platform::spawn_process(fake, { "--user-data-dir=" + other.string() });
    auto mine = platform::spawn_process(fake, { "--user-data-dir=" + own.string() });
    auto near_crafted = platform::spawn_process(fake, { "--user-data-dir=" + crafted.string() });
    ASSERT_TRUE(stale && mine && near_crafted);

    // The table names the fake browser, but it is not installed there.
    platform::BrowserPathTable table { { temp() / "absent" / "never_writes_port",
        BrowserKind::Chrome } };
    auto engine = fetch::EdgeEngine::create(table);
    EXPECT_FALSE(engine.has_value());

    EXPECT_TRUE(test_support::wait_until(
        [&] { return stale->has_exited().value_or(true); }, 30s, "the stale browser's end"));
    EXPECT_EQ(stale->has_exited(), true);
    EXPECT_EQ(mine->has_exited(), false);
    EXPECT_EQ(near_crafted->has_exited(), false);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(crafted));
    EXPECT_TRUE(fs::exists(own / "Default" / "Preferences"));

    for (auto* child : { &*stale, &*mine, &*near_crafted }) {
        child->kill_group();
        child->wait();
    }
    fs::remove_all(own);
}

// A folder is swept only when its owner can be shown gone: its lock file's
// lock can be taken (whatever process id its name carries), or, without a
// lock file, no process of that id exists. A lock held by any live process,
// this one included, and a lock file the sweep cannot judge keep the folder.
TEST_F(Sweep, removes_only_folders_whose_owner_lock_it_can_take)
{
    auto folder = [&](pid_t pid, const char* tag) {
        return temp() / fmt::format("qv_headless_{}_g{}", pid, tag);
    };
    auto lock_file = [](const fs::path& dir) { return dir / std::string(fetch::kProfileLockName); };

    // Another process holding a folder's lock: a copy of this one that
    // locks the file and waits.
    const fs::path held_elsewhere = temp() / "qv_headless_1_gheld";
    test_support::write_file(lock_file(held_elsewhere), "");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        auto lock = platform::FileLock::try_lock(
            lock_file(held_elsewhere), platform::LockOpen::ExistingOnly);
        char c = lock ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &c, 1);
        (void)ignored;
        for (;;)
            pause();
    }
    ASSERT_GT(holder, 0);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(answer, 'y');

    auto other_program = platform::spawn_process("/bin/sleep", { "60" });
    ASSERT_TRUE(other_program.has_value());
    const pid_t alive = other_program->pid();
    pid_t dead = 0;
    {
        auto child = platform::spawn_process("/bin/true", {});
        ASSERT_TRUE(child.has_value());
        dead = child->pid();
        child->wait();
    }

    struct Case {
        const char* name;
        fs::path dir;
        enum { LockFile, NoLockFile, LinkedLockFile, FolderAsLockFile } lock;
        bool kept;
    };
    const Case cases[] = {
        { "lock held by another process", held_elsewhere, Case::LockFile, true },
        { "free lock, the id now runs another program", folder(alive, "0"), Case::LockFile, false },
        { "free lock, dead process", folder(dead, "0"), Case::LockFile, false },
        { "no lock file, process alive", folder(alive, "1"), Case::NoLockFile, true },
        { "no lock file, dead process", folder(dead, "1"), Case::NoLockFile, false },
        { "lock file is a symbolic link", folder(dead, "2"), Case::LinkedLockFile, true },
        { "lock file is a folder", folder(dead, "3"), Case::FolderAsLockFile, true },
    };
    test_support::write_file(temp() / "elsewhere", "");
    for (const auto& c : cases) {
        test_support::write_file(c.dir / "Default" / "Preferences", "{}");
        if (c.lock == Case::LockFile && !fs::exists(lock_file(c.dir)))
            test_support::write_file(lock_file(c.dir), "");
        if (c.lock == Case::LinkedLockFile)
            fs::create_symlink(temp() / "elsewhere", lock_file(c.dir));
        if (c.lock == Case::FolderAsLockFile)
            fs::create_directory(lock_file(c.dir));
    }
    // A lock this process holds through another descriptor counts as held.
    const fs::path held_here = folder(dead, "4");
    test_support::write_file(lock_file(held_here), "");
    auto own_lock
        = platform::FileLock::try_lock(lock_file(held_here), platform::LockOpen::ExistingOnly);
    ASSERT_TRUE(own_lock.has_value());

    platform::BrowserPathTable table { { temp() / "absent" / "chromium", BrowserKind::Chrome } };
    fetch::sweep_stale_profiles(table);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(c.dir), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(held_here));

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The kernel freed the dead holder's lock: the next sweep takes it.
    fetch::sweep_stale_profiles(table);
    EXPECT_FALSE(fs::exists(held_elsewhere));

    for (const auto& c : cases)
        fs::remove_all(c.dir);
    fs::remove_all(held_here);
}

// A profile folder made for a browser start carries its lock file, locked
// until the lock object goes; no started program inherits the lock.
TEST_F(Sweep, a_new_profile_folder_is_locked_for_its_owners_life_only)
{
    const fs::path dir = fetch::next_profile_dir();
    auto lock = fetch::create_profile_folder(dir);
    ASSERT_OK(lock);
    const fs::path file = dir / std::string(fetch::kProfileLockName);
    auto second = platform::FileLock::try_lock(file, platform::LockOpen::ExistingOnly);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), ErrorKind::LockHeld);

    // A program started while the lock is held, with every descriptor left
    // open, does not keep the lock after its owner let it go.
    pid_t child = 0;
    char sleep_path[] = "/bin/sleep";
    char sleep_arg[] = "60";
    char* argv[] = { sleep_path, sleep_arg, nullptr };
    ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
    *lock = platform::FileLock();
    // The kernel lets the parent of a vfork go on a moment before the
    // child's exec has closed its close-on-exec descriptors.
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            return platform::FileLock::try_lock(file, platform::LockOpen::ExistingOnly).has_value();
        },
        std::chrono::seconds(30), "the lock free of the started program"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    fs::remove_all(dir);
}

// A TMPDIR that is set but unusable puts profile folders into /tmp, where
// the sweep looks, never into the working folder.
TEST_F(Sweep, unusable_tmpdir_falls_back_to_tmp)
{
    for (const char* value : { "", "relative/dir", "/nonexistent/qv_tmp" }) {
        test_support::ScopedEnv tmpdir("TMPDIR", value);
        EXPECT_EQ(fetch::next_profile_dir().parent_path(), fs::path("/tmp")) << value;
    }
    // Back to the test's own folder.
    EXPECT_EQ(fetch::next_profile_dir().parent_path(), temp());
}

TEST_F(Sweep, kill_by_cmdline_refuses_names_outside_the_plain_set)
{
    auto fake = test_support::fixture_path("fake_browsers/never_writes_port");
    const std::string folder = fmt::format("/x/qv_headless_{}_g1", getpid());
    auto child = platform::spawn_process(fake, { "--user-data-dir=" + folder + " *" });
    ASSERT_TRUE(child.has_value());
    fetch::kill_by_cmdline(folder + " *", "never_writes_port");
    fetch::kill_by_cmdline(folder, "never writes");
    fetch::kill_by_cmdline("/", "never_writes_port");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(child->has_exited(), false);
    fetch::kill_by_cmdline(folder, "never_writes_port");
    EXPECT_TRUE(test_support::wait_until(
        [&] { return child->has_exited().value_or(true); }, 30s, "the matching process's end"));
    EXPECT_EQ(child->has_exited(), true);
    child->kill_group(); // the script's own sleep
}

namespace {

class Engine : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        serve_pages(server);
    }
    static fetch::EdgeSession* session(fetch::EdgeEngine& engine)
    {
        return fetch::EdgeEngineTestAccess::session(engine);
    }
};

} // namespace

// One browser serves every render of an engine: the second render starts
// no browser, and its command ids continue from the first.
TEST_F(Engine, later_renders_reuse_the_session)
{
    std::uint32_t first_number = peek_profile_number();
    {
        auto engine = fetch::EdgeEngine::create(real_chromium());
        ASSERT_TRUE(engine.has_value());
        EXPECT_TRUE(profile_folders().empty());

        auto first = engine->render_page(server.url("/static"));
        ASSERT_OK(first);
        EXPECT_NE(first->html.find("static row 39 시세 1,000원"), std::string::npos);
        auto* s = session(*engine);
        ASSERT_NE(s, nullptr);
        pid_t browser = s->child.pid();
        std::uint64_t ids_after_first = s->next_id;
        EXPECT_EQ(s->profile_dir.filename().string(),
            fmt::format("qv_headless_{}_g{}", getpid(), first_number));

        auto second = engine->render_page(server.url("/scripted"));
        ASSERT_OK(second);
        EXPECT_NE(second->html.find("built row 0 매물 1000원"), std::string::npos);
        ASSERT_EQ(session(*engine), s);
        EXPECT_EQ(s->child.pid(), browser);
        EXPECT_GT(s->next_id, ids_after_first + 4);
        EXPECT_EQ(peek_profile_number(), first_number + 1);
        EXPECT_EQ(profile_folders().size(), 1u);
    }
    // The engine is gone: TearDown checks that its browser and folder are.
}

// A navigation error tears the session down; the second attempt starts a new
// browser with the next number; the fallback's browser cannot open the page
// either and names why.
TEST_F(Engine, failed_attempts_replace_the_browser_then_fall_back)
{
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    std::uint32_t first_number = peek_profile_number();
    auto page = engine->render_page("not a url");
    EXPECT_ERROR_THAT(page,
        testing::AllOf(testing::StartsWith("헤드리스 렌더 실패: CDP 오류: {"),
            testing::HasSubstr(" / 페이지 열기 실패: net::ERR_")));
    // Two session launches and one fallback run.
    EXPECT_EQ(peek_profile_number(), first_number + 3);
    EXPECT_EQ(session(*engine), nullptr);
    EXPECT_TRUE(profile_folders().empty());
}

// A site that is down or answers with an error gives every browser the same
// answer: the render fails at once in the kept browser, which renders the
// next page; no second browser starts and the fallback does not run (each
// would take a profile number).
TEST_F(Engine, a_failure_of_the_page_is_final_in_the_live_browser)
{
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    const std::uint32_t first_number = peek_profile_number();
    ASSERT_OK(engine->render_page(server.url("/static")));
    auto* s = session(*engine);
    ASSERT_NE(s, nullptr);
    const pid_t browser = s->child.pid();
    for (const auto& failing : serve_failing_pages(server)) {
        const auto before = server.requests().size();
        auto page = engine->render_page(failing.url);
        EXPECT_ERROR(page, "페이지 열기 실패: " + failing.cause) << failing.url;
        ASSERT_EQ(session(*engine), s) << failing.url;
        EXPECT_EQ(s->child.pid(), browser) << failing.url;
        EXPECT_EQ(peek_profile_number(), first_number + 1) << failing.url;
        if (failing.url.ends_with("/unavailable")) {
            EXPECT_EQ(server.requests().size(), before + 1)
                << "the page was asked for once, by one browser";
        }
    }
    auto next = engine->render_page(server.url("/static"));
    ASSERT_OK(next);
    EXPECT_NE(next->html.find("static row 39"), std::string::npos);
    EXPECT_EQ(session(*engine)->child.pid(), browser);
    EXPECT_EQ(profile_folders().size(), 1u);
}

// Chromium keeps its crash database under its configuration home whatever
// its user-data-dir, and its caches under the user's: both go into the
// profile folder, which goes with the engine.
TEST_F(Engine, browser_writes_nothing_outside_its_profile)
{
    test_support::TempDir home;
    test_support::ScopedEnv home_env("HOME", home.path().c_str());
    test_support::ScopedEnv config_env("XDG_CONFIG_HOME", home.path().c_str());
    test_support::ScopedEnv cache_env("XDG_CACHE_HOME", nullptr);
    {
        auto engine = fetch::EdgeEngine::create(real_chromium());
        ASSERT_TRUE(engine.has_value());
        ASSERT_OK(engine->render_page(server.url("/static")));
        ASSERT_OK(fetch::render_dump_dom(*engine, server.url("/static")));
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        written.push_back(entry.path().lexically_relative(home.path()).string());
    EXPECT_TRUE(written.empty()) << "written into the home: " << written.front();
}

// After a failed render the next render works in a new session.
TEST_F(Engine, a_failed_render_leaves_the_engine_usable)
{
    auto engine = fetch::EdgeEngine::create(real_chromium());
    ASSERT_TRUE(engine.has_value());
    ASSERT_FALSE(engine->render_page("not a url").has_value());
    auto page = engine->render_page(server.url("/static"));
    ASSERT_OK(page);
    EXPECT_NE(session(*engine), nullptr);
}

TEST_F(Engine, poisoned_session_lock_leaves_only_the_fallback)
{
    test_support::ScopedEnv dump("QV_FAKE_DUMP", "50k");
    auto engine = fetch::EdgeEngine::create(fake_browser("dump_dom"));
    ASSERT_TRUE(engine.has_value());
    fetch::EdgeEngineTestAccess::poison_lock(*engine);
    std::uint32_t first_number = peek_profile_number();
    auto page = engine->render_page("http://example.invalid/");
    ASSERT_OK(page);
    EXPECT_GT(page->html.size(), 50000u);
    EXPECT_EQ(peek_profile_number(), first_number + 1); // no session launch

    test_support::ScopedEnv short_dump("QV_FAKE_DUMP", "120");
    auto failed = engine->render_page("http://example.invalid/");
    ASSERT_ERROR(failed, "헤드리스 렌더 실패: 세션 락 실패 / 빈 DOM(폴백)");
}

// The wait after an early end is the subject of the launch's own tests; here
// a short one.
TEST_F(Engine, early_exits_of_both_attempts_end_in_the_fallback)
{
    std::optional<test_support::ScopedEnv> dump(std::in_place, "QV_FAKE_DUMP", "50k");
    auto engine = fetch::EdgeEngine::create(
        fake_browser("dump_dom"), { .ended_wait = std::chrono::milliseconds(200) });
    ASSERT_TRUE(engine.has_value());
    auto page = engine->render_page("http://example.invalid/");
    dump.reset();
    ASSERT_OK(page);
    EXPECT_TRUE(page->html.starts_with("<html><head></head><body><pre>xxx"));
}

} // namespace quorvel::fetch
