#pragma once
// The daily usage ping: at a desktop start, at most once per 86,400 seconds
// counted from the last successful ping, one GET to the maker's ping server
// with the version, a random installation id and the operating system, sent
// from a thread of its own so the start does not wait for it. The thread has
// an owner, which stops it and waits for it before the program ends.

#include "core/text.hpp"
#include "core/thread_owner.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quorvel::update {

/// The path of the ping on the ping server.
inline constexpr std::string_view kPingPath = "/api/quorvel/ping";
/// The overall time limit of one ping.
inline constexpr std::chrono::milliseconds kPingTimeout { 5'000 };
/// The operating system the ping reports.
inline constexpr std::string_view kPingOs = "linux";

/// Where a ping goes and what it keeps. `ping_url` is the address without its
/// query; empty means the build has no ping server and nothing is sent.
struct PingSettings {
    std::filesystem::path data_folder;
    std::string ping_url;
    std::chrono::milliseconds timeout = kPingTimeout;
};

/// The data folder and the ping server at `ping_url`.
PingSettings ping_settings_for(std::string ping_url);

/// True when the last successful ping recorded in `data_folder` lies at least
/// 86,400 seconds before `now` (Unix seconds); false before 1970.
bool usage_ping_due(const std::filesystem::path& data_folder, std::int64_t now);

/// The trimmed "install_id" of `data_folder`, or a new random version-4 UUID
/// written there (a failed write is ignored: the id still serves this ping).
std::string load_or_make_install_id(const std::filesystem::path& data_folder);

/// A random version-4 UUID in its lower-case text form.
std::string random_uuid_v4();

/// Checks whether a ping is due and, when it is, starts the thread
/// "telemetry-ping" that sends it, owned by `owner`; a stop asked of it ends
/// the request at once. True when the thread was started.
[[nodiscard]] bool usage_ping_at_start(const PingSettings& settings, ThreadOwner& owner);
/// The same on background_threads(), which the program's entry stops and
/// waits for; never fails towards its caller.
void usage_ping_at_start(const PingSettings& settings);

/// Sends one ping and records its time on success; a failure is dropped.
/// True on success.
[[nodiscard]] bool send_usage_ping(const PingSettings& settings, std::string_view version,
    std::string_view install_id, std::stop_token stop = {});

/// Writes the current Unix time as the whole "last_ping" file; failures are
/// ignored.
void write_last_ping(const std::filesystem::path& data_folder);

} // namespace quorvel::update
