#pragma once
// The update check: fetching the manifest from the maker's update server,
// proving its signature with the built-in key, comparing versions, and
// remembering which version an installation already tried.

#include "core/result.hpp"
#include "records/update_manifest.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::update {

/// The overall time limit of the manifest request and of the download.
inline constexpr std::chrono::milliseconds kUpdateRequestTimeout { 30'000 };
/// The largest manifest body that is read.
inline constexpr std::size_t kManifestBodyLimit = 10'485'760;
/// The path of the manifest on the update server.
inline constexpr std::string_view kManifestPath = "/api/quorvel/manifest";

/// The manifest's address: QUORVEL_MANIFEST_URL when it holds more than
/// white space (exactly as set, after a warning on standard error), else the
/// build's update server. The error says that the build has no update server.
Result<std::string> manifest_url();

/// Looked at while a request of the update is under way: true ends it at
/// once (a stop signal). Empty: never.
using UpdateStop = std::function<bool()>;

/// Fetches and reads the manifest at `url` within `timeout`.
Result<records::UpdateManifest> fetch_manifest_from(
    const std::string& url, std::chrono::milliseconds timeout, const UpdateStop& stop = {});

/// Fetches and reads the manifest at manifest_url(). When no address is known
/// it fails at once, without any request.
Result<records::UpdateManifest> fetch_manifest(const UpdateStop& stop = {});

/// Checks the manifest's signature over version, url and sha256 with the
/// public key given as hexadecimal text. Every failure gives the one
/// signature message.
Result<void> verify_manifest(
    const records::UpdateManifest& manifest, std::string_view public_key_hex);

/// The offer of a fetched manifest: its signature verified with
/// `public_key_hex`, then the manifest when it is newer than the running
/// version, none otherwise.
Result<std::optional<records::UpdateManifest>> offer_of(
    const records::UpdateManifest& manifest, std::string_view public_key_hex);

/// fetch_manifest, then offer_of with `public_key_hex`.
Result<std::optional<records::UpdateManifest>> check_for_update(
    std::string_view public_key_hex, const UpdateStop& stop = {});

/// True when version `a` is newer than `b`: dot-separated numbers compared
/// in order, a leading "v" and anything after a piece's digits ignored.
bool version_is_newer(std::string_view a, std::string_view b);

/// Two hexadecimal digits per byte, either case, white space around the
/// text ignored; none for anything else.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

/// The file next to `exe` named after it with `suffix` appended; "quorvel"
/// stands for a missing or non-UTF-8 file name.
std::filesystem::path exe_sibling_path(const std::filesystem::path& exe, std::string_view suffix);

/// The trimmed text of the ".update-state" file next to `exe`; none when it
/// cannot be read or holds only white space.
std::optional<std::string> read_update_state(const std::filesystem::path& exe);
/// The same for the running executable.
std::optional<std::string> read_update_state();

/// Writes `version` as the whole ".update-state" file next to `exe`; failures
/// are ignored.
void write_update_state(const std::filesystem::path& exe, std::string_view version);
/// The same for the running executable.
void write_update_state(std::string_view version);

/// True when QUORVEL_UPDATED_TO or the ".update-state" file next to `exe`
/// names exactly `version`.
bool update_already_tried(std::string_view version, const std::filesystem::path& exe);
/// The same for the running executable.
bool update_already_tried(std::string_view version);

/// The watch loop's hourly check against `public_key_hex`: an offer not yet
/// tried, else none; it prints nothing.
std::optional<records::UpdateManifest> check_update_in_loop(std::string_view public_key_hex);

} // namespace quorvel::update
