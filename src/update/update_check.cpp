/*
 * Fetches the release manifest, proves its signature, decides whether it is an offer, and records
 * which version an installation already tried. Control runs manifest_url, fetch_manifest_from,
 * verify_manifest and offer_of; check_for_update chains the fetch and the offer, and
 * check_update_in_loop adds update_already_tried on top. That test reads QUORVEL_UPDATED_TO and
 * the ".update-state" file next to the executable. The state functions come in pairs: one takes an
 * executable path, and the other looks up the running executable and quietly gives none or does
 * nothing when that lookup fails.
 */
#include "update/update_check.hpp"

#include "build_config.hpp"
#include "core/console.hpp"
#include "core/console_text.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "platform/folders.hpp"
#include "platform/self_exe.hpp"
#include "platform/user_file.hpp"
#include "update/maker_http.hpp"
#include "update/sodium_ready.hpp"

#include <charconv>

namespace quorvel::update {

namespace fs = std::filesystem;

// Every verification failure shares this text, so a malformed key, a malformed signature, a failed
// libsodium start and a bad signature cannot be told apart.
static constexpr const char* kSignatureFailure
    = "매니페스트 서명 검증 실패 — 업데이트를 신뢰할 수 없어 건너뜁니다";

Result<std::string> manifest_url()
{
    // The override counts only when it is valid UTF-8 and holds something besides white space; it
    // is then returned untrimmed, exactly as set.
    if (auto value = platform::real_env("QUORVEL_MANIFEST_URL");
        value && is_valid_utf8(*value) && !trim_ascii_space(*value).empty()) {
        print_err("[update] 경고: QUORVEL_MANIFEST_URL 로 업데이트 출처가 재지정되었습니다 → {}\n",
            *value);
        return *value;
    }
    // A build without an update server makes no request, not even a lookup.
    if (kUpdateServerHost.empty())
        return fail("이 빌드에는 업데이트 서버가 설정되어 있지 않습니다");
    return fmt::format("https://{}{}", kUpdateServerHost, kManifestPath);
}

Result<records::UpdateManifest> fetch_manifest_from(
    const std::string& url, std::chrono::milliseconds timeout, const UpdateStop& stop)
{
    auto body = maker_http::get(maker_http::Request {
        .url = url, .timeout = timeout, .body_limit = kManifestBodyLimit, .stop_requested = stop });
    if (!body) {
        // maker_http sets the kind, so a body that broke off mid-transfer reads as a body failure,
        // and an address, TLS, status or time-limit failure reads as a request failure.
        if (body.error().kind() == ErrorKind::BodyFailed)
            return fail_fmt("매니페스트 본문 읽기 실패: {}", body.error().message());
        return fail_fmt("매니페스트 요청 실패: {}", body.error().message());
    }
    // The UTF-8 check comes before parsing, so the deserializer only ever sees valid UTF-8 text.
    if (!is_valid_utf8(*body))
        return fail("매니페스트 본문 읽기 실패: 본문이 올바른 UTF-8이 아닙니다");
    auto manifest = records::UpdateManifest::deserialize(*body);
    if (!manifest)
        return fail_fmt("매니페스트 파싱 실패: {}", manifest.error().message());
    // The notes are not signed: whoever relays a signed manifest can change
    // them. Without control characters they cannot drive a terminal, nor
    // reach the update notice or the window's dialogs.
    manifest->notes = without_control_chars(manifest->notes);
    return manifest;
}

Result<records::UpdateManifest> fetch_manifest(const UpdateStop& stop)
{
    auto url = manifest_url();
    if (!url)
        return fail_fmt("매니페스트 요청 실패: {}", url.error().message());
    return fetch_manifest_from(*url, kUpdateRequestTimeout, stop);
}

Result<void> verify_manifest(
    const records::UpdateManifest& manifest, std::string_view public_key_hex)
{
    auto key = hex_decode(public_key_hex);
    auto sig = hex_decode(manifest.sig);
    // The key must decode to crypto_sign_PUBLICKEYBYTES bytes and the signature to
    // crypto_sign_BYTES bytes. Because of short-circuiting, sodium_ready runs only after both
    // lengths pass.
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || !sig
        || sig->size() != crypto_sign_BYTES || !sodium_ready())
        return fail(kSignatureFailure);
    // The signed message is the three fields joined by line feeds, for version 1.2.0
    // "1.2.0\n<url>\n<sha256>". The notes lie outside it.
    std::string message
        = fmt::format("{}\n{}\n{}", manifest.version, manifest.url, manifest.sha256);
    // libsodium's verification is the strict one: it rejects a non-canonical
    // scalar and small-order points for R and for the key.
    if (crypto_sign_verify_detached(sig->data(),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), key->data())
        != 0)
        return fail(kSignatureFailure);
    return {};
}

Result<std::optional<records::UpdateManifest>> offer_of(
    const records::UpdateManifest& manifest, std::string_view public_key_hex)
{
    TRY_VOID(verify_manifest(manifest, public_key_hex));
    // An equal or older version is still a success, but one with an empty optional, so callers can
    // tell "nothing new" from a failure.
    if (version_is_newer(manifest.version, kRunningVersion))
        return std::optional<records::UpdateManifest>(manifest);
    return std::optional<records::UpdateManifest>();
}

Result<std::optional<records::UpdateManifest>> check_for_update(
    std::string_view public_key_hex, const UpdateStop& stop)
{
    auto manifest = TRY(fetch_manifest(stop));
    return offer_of(manifest, public_key_hex);
}

static std::vector<std::uint64_t> version_numbers(std::string_view text)
{
    text = trim_ascii_space(text);
    // Every leading "v" goes, after the trim: "  vv1.2 " becomes "1.2".
    while (text.starts_with('v'))
        text.remove_prefix(1);
    std::vector<std::uint64_t> numbers;
    for (;;) {
        auto dot = text.find('.');
        std::string_view piece = text.substr(0, dot);
        std::uint64_t value = 0;
        // from_chars stops at the first non-digit, so "3-beta" gives 3, while an empty piece such
        // as the middle of "1..2" gives 0.
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        (void)end;
        // No leading digit, or more than 64 bits of them, counts as 0.
        numbers.push_back(ec == std::errc() ? value : 0);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

bool version_is_newer(std::string_view a, std::string_view b)
{
    auto x = version_numbers(a);
    auto y = version_numbers(b);
    // Missing pieces count as 0. So "1.2" against "1.2.0" is not newer, and "1.10" against "1.9"
    // is newer because 10 > 9.
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::uint64_t p = i < x.size() ? x[i] : 0;
        std::uint64_t q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p > q;
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text)
{
    return parse_hex_bytes(trim_ascii_space(text));
}

fs::path exe_sibling_path(const fs::path& exe, std::string_view suffix)
{
    std::string name = exe.filename().string();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name))
        name = "quorvel";
    // For /opt/q/quorvel and ".new" the result is /opt/q/quorvel.new. A path ending in a separator
    // has an empty file name, so its parent gains "quorvel.new".
    return exe.parent_path() / (name + std::string(suffix));
}

std::optional<std::string> read_update_state(const fs::path& exe)
{
    auto text
        = platform::read_user_file(exe_sibling_path(exe, ".update-state"), kMaxStateFileBytes);
    // An unreadable or non-UTF-8 file reads the same as no recorded state.
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    std::string_view trimmed = trim_ascii_space(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_update_state()
{
    auto exe = platform::current_exe();
    if (!exe)
        return std::nullopt;
    return read_update_state(*exe);
}

void write_update_state(const fs::path& exe, std::string_view version)
{
    (void)platform::replace_user_file(exe_sibling_path(exe, ".update-state"), version);
}

void write_update_state(std::string_view version)
{
    if (auto exe = platform::current_exe())
        write_update_state(*exe, version);
}

static bool named_by_updated_to(std::string_view version)
{
    auto value = platform::real_env("QUORVEL_UPDATED_TO");
    return value && is_valid_utf8(*value) && *value == version;
}

bool update_already_tried(std::string_view version, const fs::path& exe)
{
    // The environment variable is checked first, so a relaunched process with a matching value
    // never reads the file.
    if (named_by_updated_to(version))
        return true;
    auto state = read_update_state(exe);
    return state && *state == version;
}

bool update_already_tried(std::string_view version)
{
    if (named_by_updated_to(version))
        return true;
    auto state = read_update_state();
    return state && *state == version;
}

std::optional<records::UpdateManifest> check_update_in_loop(std::string_view public_key_hex)
{
    // The loop's thread must survive a check that runs out of memory.
    try {
        auto offer = check_for_update(public_key_hex);
        // A failed check, no newer version, or a version already tried all give none; the error is
        // dropped without printing.
        if (!offer || !*offer || update_already_tried((*offer)->version))
            return std::nullopt;
        return std::move(**offer);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace quorvel::update
