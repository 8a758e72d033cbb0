// The update check: version order, hexadecimal text, signatures, the
// manifest request and the memory of tried versions.

#include "update/update_check.hpp"

#include "build_config.hpp"
#include "core/version.hpp"
#include "support/expect_error.hpp"
#include "support/output_redirect.hpp"
#include "support/scoped_env.hpp"
#include "support/signing.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quorvel::update {

using fetch_test::Response;
using fetch_test::TestServer;
using test_support::OutputRedirect;
using test_support::ScopedEnv;
using test_support::TempDir;
using update_test::manifest_json;
using update_test::signed_manifest;

namespace {

// Expected error text for every rejected manifest in these tests; EXPECT_ERROR and ASSERT_ERROR
// compare it whole, so the tests require one message for all verification failures, whatever the
// cause.
constexpr const char* kSignatureFailure
    = "매니페스트 서명 검증 실패 — 업데이트를 신뢰할 수 없어 건너뜁니다";

// The public key that signed_manifest signs for. It is passed explicitly to verify_manifest,
// offer_of, check_for_update and check_update_in_loop rather than relying on the build's key.
std::string test_key()
{
    return update_test::test_public_key();
}

} // namespace

TEST(version_is_newer, compares_numbers_piece_by_piece)
{
    // newer is the expected result of version_is_newer(a, b), not of the reverse order.
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        { "v1.7", "1.6.1", true },
        { "vv1.7", "1.6.1", true },
        { " 1.7 ", "1.6.1", true },
        { "1.6.1.0", "1.6.1", false },
        { "1.6.1", "1.6.1.0", false },
        // A missing piece counts as 0, in either place.
        { "1.6.1.1", "1.6.1", true },
        { "1.6.1", "1.6.1.1", false },
        { "1.6.1", "1.6", true },
        { "1.6", "1.6.0.1", false },
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "1.6.1-beta", "1.6.1", false },
        { "1.6.2-beta", "1.6.1", true },
        { "2", "1.9.9", true },
        { "V2.0", "1.6.1", false },
        { "1.6.1", "1.6.1", false },
        { "", "0", false },
        { "1..1", "1.0.0", true },
        { "1.18446744073709551616", "1.1", false }, // too large counts as 0
        { "1.18446744073709551615", "1.1", true },
        { "x9", "0", false },
        { "1.6.0", "1.6.1", false },
    };
    // The message names both versions so a failing case can be found in the output.
    for (const auto& c : cases)
        EXPECT_EQ(version_is_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// hex_decode accepts an even count of hex digits in either case, after trimming ASCII blanks at
// both ends. Empty or all-blank text gives an empty vector, not nullopt. An odd count, a non-hex
// character, an inner blank, a sign or any non-ASCII byte gives nullopt.
TEST(hex_decode, pairs_of_digits_or_nothing)
{
    using Bytes = std::vector<std::uint8_t>;
    // bytes is nullopt where decoding must fail.
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        { "", Bytes {} }, { "   ", Bytes {} }, { "00ff7A", Bytes { 0x00, 0xff, 0x7a } },
        { " \tAbCd\n", Bytes { 0xab, 0xcd } }, { "abc", std::nullopt }, { "zz", std::nullopt },
        { "0g", std::nullopt }, { "a b ", std::nullopt },
        { "\xC3\xA9", std::nullopt }, // one non-ASCII character, two bytes
        { "+1", std::nullopt },
        { "\u00a0"
          "abcd",
            std::nullopt }, // only ASCII blanks are trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex_decode(c.text), c.bytes) << c.text;
}

// exe_sibling_path appends the suffix to the whole file name, keeping its dots and blanks
// ("quorvel-1.6" becomes "quorvel-1.6.new"). An empty file name, or one that is not valid UTF-8,
// falls back to "quorvel" plus the suffix in the same folder.
TEST(exe_sibling_path, appends_to_the_file_name)
{
    struct Case {
        const char* exe;
        const char* expected;
    } cases[] = {
        { "/opt/my apps/quorvel", "/opt/my apps/quorvel.new" },
        { "/opt/q/quorvel-1.6", "/opt/q/quorvel-1.6.new" },
        { "/opt/q/", "/opt/q/quorvel.new" },
        { "/opt/q/\xFF\xFE", "/opt/q/quorvel.new" },
        { "quorvel", "quorvel.new" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(exe_sibling_path(c.exe, ".new"), std::filesystem::path(c.expected)) << c.exe;
}

// Each case changes one thing in a correctly signed manifest. Only changes to version, url,
// sha256, the signature or the key must fail. Hex case and surrounding blanks in the signature are
// tolerated, and notes and force may change freely.
TEST(verify_manifest, only_the_key_holders_signature_over_the_three_texts_passes)
{
    const auto good = signed_manifest("1.7.0", "https://h/q", "ab12");
    // Copies the signed manifest, applies one change to the copy and returns it, so each case
    // differs from good in that one respect only.
    auto with = [&](auto change) {
        records::UpdateManifest m = good;
        change(m);
        return m;
    };
    // Upper-cased copy of the signature, used to show that the hex case of the signature does not
    // matter.
    std::string upper = good.sig;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Sizes behind the cases: a signature is 64 bytes or 128 hex digits. resize(126) leaves 63
    // bytes and pop_back leaves an odd digit count. A key is 32 bytes or 64 digits, so substr(2)
    // leaves 31 bytes.
    struct Case {
        const char* what;
        records::UpdateManifest manifest;
        std::string key;
        bool passes;
    } cases[] = {
        { "signed", good, test_key(), true },
        { "upper-case signature with blanks", with([&](auto& m) { m.sig = " " + upper + "\n"; }),
            test_key(), true },
        { "notes and force are not signed", with([](auto& m) {
             m.notes = "x";
             m.force = true;
         }),
            test_key(), true },
        { "no signature", with([](auto& m) { m.sig = ""; }), test_key(), false },
        { "other version", with([](auto& m) { m.version = "1.7.1"; }), test_key(), false },
        { "version with a blank", with([](auto& m) { m.version = "1.7.0 "; }), test_key(), false },
        { "other url", with([](auto& m) { m.url = "https://h/r"; }), test_key(), false },
        { "other digest", with([](auto& m) { m.sha256 = "ab13"; }), test_key(), false },
        { "signature cut short", with([](auto& m) { m.sig.resize(126); }), test_key(), false },
        { "odd signature", with([](auto& m) { m.sig.pop_back(); }), test_key(), false },
        { "signature not hex", with([](auto& m) { m.sig[0] = 'x'; }), test_key(), false },
        { "signature bit flipped", with([](auto& m) { m.sig[0] = m.sig[0] == '0' ? '1' : '0'; }),
            test_key(), false },
        { "no key in the build", good, "", false },
        { "other key", good, std::string(63, '0').append("1"), false },
        { "short key", good, test_key().substr(2), false },
    };
    // Whatever made a case fail, the error must be the same single message.
    for (const auto& c : cases) {
        auto verified = verify_manifest(c.manifest, c.key);
        EXPECT_EQ(verified.has_value(), c.passes) << c.what;
        if (!verified) {
            EXPECT_ERROR(verified, kSignatureFailure) << c.what;
        }
    }
}

// Two forgeries that pass the verification equation yet must be refused: a small-order key, and a
// valid signature whose scalar is rewritten as a larger number with the same value modulo the
// group order.
TEST(verify_manifest, rejects_a_small_order_key_and_a_non_canonical_scalar)
{
    auto good = signed_manifest("1.7.0", "https://h/q", "ab12");
    // The identity point as the key: every signature with R = identity and
    // S = 0 would pass a lenient verifier.
    records::UpdateManifest forged = good;
    // 64 signature bytes: R encoded exactly like the forged key below, then 32 zero bytes for S.
    forged.sig = "01" + std::string(62, '0') + std::string(64, '0');
    EXPECT_FALSE(verify_manifest(forged, "01" + std::string(62, '0')));
    // S + L (the group order) is the same scalar, written non-canonically.
    auto sig = *hex_decode(good.sig);
    // The group order in the same byte order the addition reads: index 0 is the lowest byte.
    static const std::uint8_t order[32]
        = { 0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9,
              0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10 };
    // The final carry is dropped. Since good.sig verifies, S is below the order, and the sum of
    // two values below the order fits in 32 bytes.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned sum = sig[32 + i] + order[i] + carry;
        sig[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // Re-encoded as lower-case hex, so the only difference from good.sig is the non-canonical S.
    records::UpdateManifest shifted = good;
    shifted.sig.clear();
    for (auto b : sig)
        shifted.sig += fmt::format("{:02x}", b);
    auto verified = verify_manifest(shifted, test_key());
    ASSERT_ERROR(verified, kSignatureFailure);
}

// offer_of has two levels. The outer level is an error when the signature fails, even for a newer
// version. The inner level holds the manifest only when its version is newer than kRunningVersion,
// and is nullopt for the same or an older one.
TEST(offer_of, only_a_newer_signed_version_is_offered)
{
    auto newer = signed_manifest("1.7.0", "https://h/q", "ab");
    auto same = signed_manifest(std::string(kRunningVersion), "https://h/q", "ab");
    auto older = signed_manifest("1.6.0", "https://h/q", "ab");
    EXPECT_EQ(offer_of(newer, test_key()).value(), newer);
    EXPECT_EQ(offer_of(same, test_key()).value(), std::nullopt);
    EXPECT_EQ(offer_of(older, test_key()).value(), std::nullopt);
    auto unsigned_newer = newer;
    unsigned_newer.sig.clear();
    EXPECT_FALSE(offer_of(unsigned_newer, test_key()));
}

// Each failure kind gets its own message prefix. A body of exactly kManifestBodyLimit bytes
// succeeds, while one byte more fails as a body read. A Latin-1 byte that is not valid UTF-8 also
// fails as a body read, not as a parse. A non-2xx status, a missing route, a timeout or a non-HTTP
// address all fail as a request.
TEST(fetch_manifest_from, reports_each_failure_with_its_message)
{
    TestServer server;
    const auto manifest = signed_manifest("1.7.0", "https://h/q", "ab", "노트");
    std::string padded = manifest_json(manifest);
    // resize pads with blanks, which the JSON parser skips, so /limit yields the same manifest at
    // exactly the size limit.
    padded.resize(kManifestBodyLimit, ' ');
    server.route("GET", "/ok", Response { 200, "application/json", manifest_json(manifest) });
    server.route("GET", "/limit", Response { 200, "application/json", padded });
    server.route("GET", "/big", Response { 200, "application/json", padded + " " });
    server.route("GET", "/garbage", Response { 200, "application/json", "{\"version\":" });
    server.route("GET", "/latin1", Response { 200, "application/json", "{\"version\":\"\xE9\"}" });
    server.route("GET", "/gone", Response { 410, "text/plain", "gone" });
    // The server never answers, so only the 300 ms limit given below ends this request.
    server.route("GET", "/hang", Response { .hang = true });
    struct Case {
        std::string url;
        const char* prefix; // nullptr: success
    } cases[] = {
        { server.url("/ok"), nullptr },
        { server.url("/limit"), nullptr },
        { server.url("/big"), "매니페스트 본문 읽기 실패: " },
        { server.url("/garbage"), "매니페스트 파싱 실패: " },
        { server.url("/latin1"), "매니페스트 본문 읽기 실패: " },
        { server.url("/missing"), "매니페스트 요청 실패: " },
        { server.url("/gone"), "매니페스트 요청 실패: " },
        { server.url("/hang"), "매니페스트 요청 실패: " },
        { "http://127.0.0.1:1/m", "매니페스트 요청 실패: " },
        { "file:///etc/passwd", "매니페스트 요청 실패: " },
        { "not a url", "매니페스트 요청 실패: " },
    };
    for (const auto& c : cases) {
        // A short limit only where the server never answers.
        auto limit = c.url.ends_with("/hang") ? std::chrono::milliseconds(300)
                                              : std::chrono::milliseconds(20'000);
        // The limit bounds the whole request; only the /hang case is meant to reach it.
        auto fetched = fetch_manifest_from(c.url, limit);
        if (!c.prefix) {
            ASSERT_OK(fetched) << c.url;
            EXPECT_EQ(*fetched, manifest);
        } else {
            EXPECT_ERROR_STARTS_WITH(fetched, c.prefix) << c.url;
        }
    }
}

// With no update server compiled in, an unset, empty or blank QUORVEL_MANIFEST_URL counts as no
// redirect. fetch_manifest then fails at once with the not-configured message and writes nothing
// to stderr.
TEST(fetch_manifest, without_a_redirect_an_unconfigured_build_fails_at_once)
{
    if (!kUpdateServerHost.empty())
        GTEST_SKIP() << "this build names an update server";
    for (const char* value : { static_cast<const char*>(nullptr), "", "  \t " }) {
        ScopedEnv env("QUORVEL_MANIFEST_URL", value);
        OutputRedirect captured_err(stderr);
        auto fetched = fetch_manifest();
        EXPECT_EQ(captured_err.restore_and_read(), "") << (value ? value : "(unset)");
        EXPECT_ERROR(fetched,
            "매니페스트 요청 실패: 이 빌드에는 업데이트 서버가 설정되어 있지 않습니다");
    }
}

// A redirect is announced on stderr with the URL exactly as set, then fetched.
TEST(fetch_manifest, the_redirect_is_announced_and_used_as_written)
{
    TestServer server;
    const auto manifest = signed_manifest("1.7.0", "https://h/q", "ab");
    server.route("GET", "/m", Response { 200, "application/json", manifest_json(manifest) });

    std::string url = server.url("/m");
    {
        ScopedEnv env("QUORVEL_MANIFEST_URL", url.c_str());
        OutputRedirect captured_err(stderr);
        auto fetched = fetch_manifest();
        EXPECT_EQ(captured_err.restore_and_read(),
            "[update] 경고: QUORVEL_MANIFEST_URL 로 업데이트 출처가 재지정되었습니다 → " + url
                + "\n");
        ASSERT_OK(fetched);
        EXPECT_EQ(*fetched, manifest);
    }
    // Not trimmed: the warning shows the blank, and the request carries it,
    // which the HTTP client refuses as a malformed address.
    std::string with_blank = url + " ";
    ScopedEnv env("QUORVEL_MANIFEST_URL", with_blank.c_str());
    OutputRedirect captured_err(stderr);
    auto fetched = fetch_manifest();
    EXPECT_EQ(captured_err.restore_and_read(),
        "[update] 경고: QUORVEL_MANIFEST_URL 로 업데이트 출처가 재지정되었습니다 → " + with_blank
            + "\n");
    EXPECT_ERROR_STARTS_WITH(fetched, "매니페스트 요청 실패: ");
    // Only the first fetch reached the server; the URL with the trailing blank failed before any
    // request arrived.
    EXPECT_EQ(server.requests().size(), 1u);
}

// check_for_update fetches through the redirect, and each case replaces the /m route, so one URL
// serves a different manifest per case. A newer signed release is offered, the running version is
// not, and a manifest without sig is an error carrying the signature message.
TEST(check_for_update, offers_a_newer_signed_release_from_the_redirect)
{
    TestServer server;
    ScopedEnv env("QUORVEL_MANIFEST_URL", server.url("/m").c_str());
    struct Case {
        records::UpdateManifest manifest;
        bool offered;
        bool error;
    } cases[] = {
        { signed_manifest("1.7.0", "https://h/q", "ab"), true, false },
        { signed_manifest(std::string(kRunningVersion), "https://h/q", "ab"), false, false },
        { records::UpdateManifest { .version = "1.7.0", .url = "https://h/q", .sha256 = "ab" },
            false, true },
    };
    for (const auto& c : cases) {
        server.route("GET", "/m", Response { 200, "application/json", manifest_json(c.manifest) });
        OutputRedirect captured_err(stderr);
        auto offer = check_for_update(test_key());
        // Captures stderr only to keep the redirect warning out of the test output; its text is
        // not checked here.
        captured_err.restore();
        ASSERT_EQ(offer.has_value(), !c.error) << c.manifest.version;
        if (c.error)
            EXPECT_ERROR(offer, kSignatureFailure);
        else
            EXPECT_EQ(offer->has_value(), c.offered) << c.manifest.version;
    }
}

// update_already_tried(version, exe) holds when QUORVEL_UPDATED_TO equals the version exactly,
// untrimmed. It also holds when the state file beside exe contains the version after trimming
// blanks and CR/LF. Either source alone suffices, as the last case shows with a non-matching
// variable.
TEST(update_already_tried, by_the_relaunch_variable_or_the_state_file)
{
    TempDir dir;
    const auto exe = dir / "quorvel";
    struct Case {
        const char* updated_to; // nullptr: unset
        const char* state; // nullptr: no file
        bool tried;
    } cases[] = {
        { nullptr, nullptr, false },
        { "1.7.0", nullptr, true },
        { "1.7.0 ", nullptr, false },
        { "1.6.9", nullptr, false },
        { nullptr, "1.7.0", true },
        { nullptr, " 1.7.0\r\n", true },
        { nullptr, "1.7.1", false },
        { nullptr, " \n\t", false },
        { "1.6.9", "1.7.0", true },
    };
    for (const auto& c : cases) {
        // Removes the state file left by the previous case, so only cases that set a state have
        // one.
        std::filesystem::remove(exe_sibling_path(exe, ".update-state"));
        if (c.state)
            test_support::write_file(exe_sibling_path(exe, ".update-state"), c.state);
        ScopedEnv env("QUORVEL_UPDATED_TO", c.updated_to);
        EXPECT_EQ(update_already_tried("1.7.0", exe), c.tried)
            << (c.updated_to ? c.updated_to : "-") << " / " << (c.state ? c.state : "-");
    }
}

// write_update_state writes the bare version, with no newline, to the exe's name plus
// ".update-state" in the same folder. read_update_state gives nullopt while no file exists.
TEST(update_state, is_written_whole_and_read_trimmed)
{
    TempDir dir;
    const auto exe = dir / "my app" / "quorvel";
    std::filesystem::create_directories(exe.parent_path());
    EXPECT_EQ(read_update_state(exe), std::nullopt);
    write_update_state(exe, "1.7.0");
    EXPECT_EQ(test_support::read_file(dir / "my app" / "quorvel.update-state"), "1.7.0");
    EXPECT_EQ(read_update_state(exe), "1.7.0");
    // A folder that is gone: the failure is ignored.
    write_update_state(dir / "missing" / "quorvel", "1.7.0");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// check_update_in_loop returns the offered manifest, or nullopt when that version was already
// tried. It also returns nullopt when the fetch fails with a 404, so the error does not reach the
// caller.
TEST(check_update_in_loop, drops_an_offer_already_tried)
{
    TestServer server;
    ScopedEnv redirect("QUORVEL_MANIFEST_URL", server.url("/m").c_str());
    const auto manifest = signed_manifest("1.7.0", "https://h/q", "ab");
    server.route("GET", "/m", Response { 200, "application/json", manifest_json(manifest) });
    // Held for the whole test so the redirect warning each fetch prints stays out of the output.
    OutputRedirect captured_err(stderr);
    {
        ScopedEnv env("QUORVEL_UPDATED_TO", nullptr);
        EXPECT_EQ(check_update_in_loop(test_key()), manifest);
    }
    {
        ScopedEnv env("QUORVEL_UPDATED_TO", "1.7.0");
        EXPECT_EQ(check_update_in_loop(test_key()), std::nullopt);
    }
    server.route("GET", "/m", Response { 404, "text/plain", "no" });
    EXPECT_EQ(check_update_in_loop(test_key()), std::nullopt);
    captured_err.restore();
}

} // namespace quorvel::update
