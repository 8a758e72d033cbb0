/*
 * Decides whether a daily usage ping is due, builds it and sends it on a thread of its own. The
 * "last_ping" and "install_id" files in the data folder hold the shared state: usage_ping_due
 * reads the first, load_or_make_install_id reads or creates the second, and send_usage_ping
 * rewrites "last_ping" only after a request succeeds. usage_ping_at_start runs these in order: due
 * check, id, then a thread that calls send_usage_ping with its stop token. Every failure here ends
 * in false or is ignored, never in an exception reaching start-up.
 */
#include "update/usage_ping.hpp"

#include "build_config.hpp"
#include "core/text.hpp"
#include "core/thread_owner.hpp"
#include "core/version.hpp"
#include "platform/user_file.hpp"
#include "records/data_dir.hpp"
#include "update/maker_http.hpp"
#include "update/sodium_ready.hpp"

#include <array>
#include <charconv>
#include <system_error>

namespace quorvel::update {

namespace fs = std::filesystem;

// One day in seconds; a ping is due once this much time has passed since the recorded one.
static constexpr std::int64_t kPingInterval = 86'400;

// Whole seconds since the Unix epoch; negative for a clock set before 1970, which callers check.
static std::int64_t unix_now()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Errors are dropped; a folder that cannot be made shows up later only as an ignored write
// failure.
static void create_folder(const fs::path& folder)
{
    std::error_code ignored;
    fs::create_directories(folder, ignored);
}

PingSettings ping_settings_for(std::string ping_url)
{
    PingSettings settings;
    settings.data_folder = records::data_dir();
    settings.ping_url = std::move(ping_url);
    return settings;
}

// A missing, unreadable, empty or non-numeric "last_ping" leaves last at 0, so the ping is due
// whenever now is at least 86,400. Example: last 1000 and now 87400 give elapsed 86400, which is
// due.
bool usage_ping_due(const fs::path& data_folder, std::int64_t now)
{
    if (now < 0)
        return false;
    std::uint64_t last = 0;
    if (auto text = platform::read_user_file(data_folder / "last_ping", kMaxStateFileBytes)) {
        std::string_view digits = trim_ascii_space(*text);
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            last = value;
    }
    auto current = static_cast<std::uint64_t>(now);
    // A recorded time later than now, from a clock moved back, counts as no time elapsed, so
    // nothing is sent until the clock passes it by a full interval.
    std::uint64_t elapsed = last > current ? 0 : current - last;
    return elapsed >= static_cast<std::uint64_t>(kPingInterval);
}

std::string random_uuid_v4()
{
    std::array<std::uint8_t, 16> b {};
    if (sodium_ready())
        randombytes_buf(b.data(), b.size());
    // Sets the top nibble of byte 6 to 4 (the version) and the top two bits of byte 8 to 10 (the
    // variant).
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        append_hex_byte(out, b[i], HexCase::lower);
        // Dashes after bytes 3, 5, 7 and 9 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 3 || i == 5 || i == 7 || i == 9)
            out += '-';
    }
    return out;
}

std::string load_or_make_install_id(const fs::path& data_folder)
{
    if (auto text = platform::read_user_file(data_folder / "install_id", kMaxStateFileBytes)) {
        std::string_view id = trim_ascii_space(*text);
        // A file holding only white space counts as absent, and a new id replaces it.
        if (!id.empty())
            return std::string(id);
    }
    std::string id = random_uuid_v4();
    create_folder(data_folder);
    (void)platform::replace_user_file(data_folder / "install_id", id);
    return id;
}

void write_last_ping(const fs::path& data_folder)
{
    create_folder(data_folder);
    std::int64_t now = unix_now();
    (void)platform::replace_user_file(
        data_folder / "last_ping", fmt::format("{}", now < 0 ? 0 : now));
}

bool send_usage_ping(const PingSettings& settings, std::string_view version,
    std::string_view install_id, std::stop_token stop)
{
    if (settings.ping_url.empty())
        return false;
    // Only the version is percent-encoded; the id and the operating system are put in as they are.
    std::string url = fmt::format(
        "{}?v={}&id={}&os={}", settings.ping_url, percent_encode(version), install_id, kPingOs);
    auto stopped = [&stop] { return stop.stop_requested(); };
    auto sent = maker_http::get(maker_http::Request {
        .url = url, .timeout = settings.timeout, .keep_body = false, .stop_requested = stopped });
    if (!sent)
        return false;
    // The time is recorded only on success, so a failed ping is tried again at the next start.
    write_last_ping(settings.data_folder);
    return true;
}

bool usage_ping_at_start(const PingSettings& settings, ThreadOwner& owner)
{
    if (settings.ping_url.empty() || !usage_ping_due(settings.data_folder, unix_now()))
        return false;
    std::string id = load_or_make_install_id(settings.data_folder);
    // The owner asks the ping to stop and waits for it before the program
    // ends: a request still inside libcurl or OpenSSL while `exit` runs
    // their clean-up would crash the process.
    try {
        // settings and id are captured by value, so the thread keeps its own copies after this
        // function returns.
        owner.start("telemetry-ping", [settings, id](std::stop_token stop) {
            (void)send_usage_ping(settings, kRunningVersion, id, stop);
        });
        return true;
    } catch (...) {
        // A thread that could not be started reports false rather than throwing.
        return false;
    }
}

void usage_ping_at_start(const PingSettings& settings)
{
    // The catch also covers background_threads() itself throwing.
    try {
        (void)usage_ping_at_start(settings, background_threads());
    } catch (...) {
        // Never fails towards the start-up.
    }
}

} // namespace quorvel::update
