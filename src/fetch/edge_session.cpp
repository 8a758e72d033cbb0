#include "fetch/edge_session.hpp"

#include "core/text.hpp"
#include "fetch/edge.hpp"
#include "fetch/loopback_http.hpp"
#include "fetch/page_failure.hpp"
#include "platform/user_file.hpp"

#include <charconv>
#include <nlohmann/json.hpp>
#include <thread>

namespace quorvel::fetch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// SIGKILLed children of the browser may still be finishing a write into the
// profile folder for a moment; removal is retried briefly.
static void remove_profile_folder(const fs::path& dir) noexcept
{
    for (int i = 0; i < 10; ++i) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!ec && !fs::exists(dir, ec))
            return;
        std::this_thread::sleep_for(50ms);
    }
}

// Every step of the teardown is noexcept: it runs in a destructor, where an
// escaping exception would end the program.
EdgeSession::~EdgeSession()
{
    kill_tree(child);
    kill_by_cmdline(profile_dir, exe_name);
    remove_profile_folder(profile_dir);
    socket.reset();
}

static std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

std::optional<std::uint16_t> parse_devtools_port(std::string_view file_text)
{
    std::string_view line = file_text.substr(0, file_text.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    line = trim(line);
    if (line.starts_with('+'))
        line.remove_prefix(1);
    if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint16_t port = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), port);
    if (ec != std::errc() || end != line.data() + line.size())
        return std::nullopt;
    return port;
}

std::vector<std::string> session_launch_args(const fs::path& profile_dir)
{
    std::vector<std::string> args = headless_browser_args();
    args.insert(args.end(),
        { "--remote-debugging-port=0", "--user-data-dir=" + profile_dir.string(), "about:blank" });
    return args;
}

// A port file is two short lines; anything longer is not one.
static constexpr std::size_t kPortFileLimit = 4096;

static bool stopped(const std::atomic<bool>* stop)
{
    return stop != nullptr && stop->load();
}

static Result<std::uint16_t> wait_for_port(platform::ChildProcess& child, const fs::path& port_file,
    const std::atomic<bool>* stop, std::chrono::milliseconds port_wait,
    std::chrono::milliseconds ended_wait)
{
    const auto deadline = Clock::now() + port_wait;
    std::optional<Clock::time_point> ended_at;
    for (;;) {
        if (auto text = platform::read_user_file(port_file, kPortFileLimit)) {
            if (auto port = parse_devtools_port(*text))
                return *port;
        }
        if (!ended_at && child.has_exited().value_or(false))
            ended_at = Clock::now();
        // More than `ended_wait` since the browser was seen ended.
        if (ended_at && Clock::now() - *ended_at >= ended_wait)
            return fail("브라우저 조기 종료(포트 파일 미생성)");
        if (Clock::now() >= deadline)
            return fail("DevTools 포트 대기 타임아웃");
        if (stopped(stop))
            return fail(std::string(EdgeEngine::kStoppedMessage));
        std::this_thread::sleep_for(100ms);
    }
}

static std::optional<std::string> page_target_url(const std::string& body)
{
    nlohmann::json list = nlohmann::json::parse(body, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    for (const auto& target : list) {
        if (!target.is_object())
            continue;
        auto type = target.find("type");
        auto ws = target.find("webSocketDebuggerUrl");
        if (type != target.end() && *type == "page" && ws != target.end() && ws->is_string())
            return ws->get<std::string>();
    }
    return std::nullopt;
}

static Result<std::string> find_or_create_target(std::uint16_t port)
{
    auto list = loopback_request("GET", port, "/json/list", 5s);
    if (!list && list.error().kind() == ErrorKind::BodyFailed)
        return fail_fmt("CDP 목록 읽기 실패: {}", list.error().message());
    if (!list)
        return fail_fmt("CDP 목록 조회 실패: {}", list.error().message());
    if (!is_valid_utf8(*list))
        return fail("CDP 목록 읽기 실패: invalid UTF-8");
    if (auto url = page_target_url(*list))
        return *url;

    auto created = loopback_request("PUT", port, "/json/new?about:blank", 5s);
    if (!created && created.error().kind() == ErrorKind::BodyFailed)
        return fail_fmt("CDP 새 페이지 읽기 실패: {}", created.error().message());
    if (!created)
        return fail_fmt("CDP 새 페이지 실패: {}", created.error().message());
    if (!is_valid_utf8(*created))
        return fail("CDP 새 페이지 읽기 실패: invalid UTF-8");
    nlohmann::json target = nlohmann::json::parse(*created, nullptr, false);
    if (target.is_discarded() || !target.is_object() || !target.contains("webSocketDebuggerUrl")
        || !target["webSocketDebuggerUrl"].is_string())
        return fail("webSocketDebuggerUrl 없음");
    return target["webSocketDebuggerUrl"].get<std::string>();
}

// Steps of the launch that run once the browser is up; on failure the
// caller ends the browser and removes its folder.
static Result<std::unique_ptr<DevToolsConnection>> connect_to_browser(platform::ChildProcess& child,
    const fs::path& profile_dir, const std::atomic<bool>* stop, std::chrono::milliseconds port_wait,
    std::chrono::milliseconds ended_wait)
{
    std::uint16_t port = TRY(
        wait_for_port(child, profile_dir / "DevToolsActivePort", stop, port_wait, ended_wait));
    std::string ws_url = TRY(find_or_create_target(port));
    auto socket = connect_devtools(ws_url, 5s);
    if (!socket)
        return fail_fmt("CDP 연결 실패: {}", socket.error().message());
    return std::move(*socket);
}

Result<std::unique_ptr<EdgeSession>> launch_session(const fs::path& browser_path,
    const std::atomic<bool>* stop, std::chrono::milliseconds port_wait,
    std::chrono::milliseconds ended_wait)
{
    fs::path profile_dir = next_profile_dir();
    // The folder is made here, private to this user, so that nobody else can
    // prepare it (and its port file) before the browser starts.
    auto owner_lock = create_profile_folder(profile_dir);
    if (!owner_lock)
        return fail_fmt("브라우저 실행 실패: {}", owner_lock.error().message());
    auto child = platform::spawn_process(
        browser_path, session_launch_args(profile_dir), browser_spawn_options(profile_dir));
    if (!child) {
        remove_profile_folder(profile_dir);
        return fail_fmt("브라우저 실행 실패: {}", child.error().message());
    }
    auto socket = connect_to_browser(*child, profile_dir, stop, port_wait, ended_wait);
    if (!socket) {
        kill_tree(*child);
        remove_profile_folder(profile_dir);
        return std::unexpected(std::move(socket).error());
    }
    auto session
        = std::unique_ptr<EdgeSession>(new EdgeSession { std::move(*child), std::move(*socket),
            profile_dir, browser_exe_name(browser_path), 1, std::move(*owner_lock) });
    // An answer that is a file to save is refused rather than saved; the
    // navigation then reports it as a download. A browser that cannot be
    // told so is not used (the failed session is torn down on return).
    nlohmann::json deny = nlohmann::json::object();
    deny["behavior"] = "deny";
    TRY(cdp_call(
        *session->socket, session->next_id, "Browser.setDownloadBehavior", deny, 5s, stop));
    return session;
}

// A length reading: an integer within the signed 64-bit range, else 0.
static std::int64_t as_length(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return 0;
}

Result<RenderedPage> render_in_session(EdgeSession& session, std::string_view url,
    std::uint32_t wait_ms, const std::atomic<bool>* stop)
{
    auto& socket = *session.socket;
    auto& id = session.next_id;
    // Page events tell of the page's JavaScript dialogs, which cdp_call
    // closes as they open; enabling twice is harmless.
    TRY(cdp_call(socket, id, "Page.enable", nlohmann::json::object(), 5s, stop));
    nlohmann::json params = nlohmann::json::object();
    params["url"] = std::string(url);
    // A navigation that failed (no connection, a redirect loop) commits the
    // browser's own error page, which must not pass for the page.
    auto navigated = TRY(cdp_call(socket, id, "Page.navigate", params, 10s, stop));
    TRY_VOID(check_navigation(navigated));

    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms) + 6s;
    for (;;) {
        auto state = TRY(cdp_evaluate(socket, id, "document.readyState", 5s, stop));
        if (state == "complete")
            break;
        if (Clock::now() >= deadline)
            return fail("페이지 로드 타임아웃");
        if (stopped(stop))
            return fail(std::string(EdgeEngine::kStoppedMessage));
        std::this_thread::sleep_for(150ms);
    }
    // An error status brings the server's error page, also not the page.
    auto status = TRY(cdp_evaluate(socket, id, kDocumentStatusExpression, 5s, stop));
    TRY_VOID(check_document_status_value(status));

    std::int64_t last = 0;
    bool settled_before = false;
    for (;;) {
        auto reading
            = TRY(cdp_evaluate(socket, id, "document.documentElement.outerHTML.length", 5s, stop));
        std::int64_t n = as_length(reading);
        bool settled = n > 1000 && n == last;
        if (settled && settled_before)
            break;
        if (Clock::now() >= deadline)
            break;
        if (stopped(stop))
            return fail(std::string(EdgeEngine::kStoppedMessage));
        std::this_thread::sleep_for(350ms);
        settled_before = settled;
        last = n;
    }

    // The address and the document in one evaluation, so that both are of
    // the same document even when a script moves the page on meanwhile.
    auto read = TRY(cdp_evaluate(socket, id, kDocumentReadExpression, 8s, stop));
    if (!read.is_array() || read.size() != 2 || !read[1].is_string()
        || read[1].get_ref<const std::string&>().size() < 201)
        return fail("빈 DOM");
    if (!read[0].is_string() || read[0].get_ref<const std::string&>().empty())
        return fail("페이지 주소 없음");
    return RenderedPage { std::move(read[1].get_ref<std::string&>()),
        std::move(read[0].get_ref<std::string&>()) };
}

} // namespace quorvel::fetch
