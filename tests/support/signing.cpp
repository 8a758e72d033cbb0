/*
 * Builds update manifests signed with a fixed test key, and the hexadecimal text the tests compare
 * against. Each call to test_signature rebuilds the secret key from the hex seed in the fixtures
 * folder. The signed message is the version, url and sha256 joined by newlines, so a manifest's
 * notes and force flag are not covered by its signature. signed_manifest fills the fields first
 * and signs them afterwards, and manifest_json then serialises the finished manifest.
 */
#include "support/signing.hpp"

#include "support/temp_dir.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <stdexcept>

namespace quorvel {

namespace update_test {

static std::string hex(const unsigned char* data, std::size_t size)
{
    // sodium_bin2hex writes a terminating NUL, so the buffer needs one more byte than the hex
    // digits. pop_back then removes it: 32 bytes give 65 characters, then 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

std::string test_public_key()
{
    std::string text = test_support::fixture("update/test_key.pub");
    // Trailing newlines and spaces in the fixture file are removed so the key compares equal to
    // hex text produced in code.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string sha256_hex(std::string_view content)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest {};
    crypto_hash_sha256(
        digest.data(), reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return hex(digest.data(), digest.size());
}

std::string test_signature(const records::UpdateManifest& manifest)
{
    // Key derivation and signing need the library initialised first; a failure throws rather than
    // signing with an uninitialised library.
    if (sodium_init() < 0)
        throw std::runtime_error("sodium_init failed");
    std::string seed_hex = test_support::fixture("update/test_key.seed");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed {};
    std::size_t seed_len = 0;
    // The "\n" ignore set lets the seed file end with a newline. A seed that does not decode to
    // exactly crypto_sign_SEEDBYTES bytes throws.
    if (sodium_hex2bin(
            seed.data(), seed.size(), seed_hex.data(), seed_hex.size(), "\n", &seed_len, nullptr)
            != 0
        || seed_len != seed.size())
        throw std::runtime_error("bad test key seed");
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk {};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk {};
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    // Only these three fields are signed, in this order and joined by newlines; notes, force and
    // sig are left out.
    std::string message = manifest.version + "\n" + manifest.url + "\n" + manifest.sha256;
    std::array<unsigned char, crypto_sign_BYTES> sig {};
    crypto_sign_detached(sig.data(), nullptr,
        reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
    return hex(sig.data(), sig.size());
}

records::UpdateManifest signed_manifest(
    std::string version, std::string url, std::string sha256, std::string notes)
{
    records::UpdateManifest m { .version = std::move(version),
        .url = std::move(url),
        .sha256 = std::move(sha256),
        .notes = std::move(notes) };
    // Signing happens after the other fields are set, because test_signature reads them back from
    // m.
    m.sig = test_signature(m);
    return m;
}

std::string manifest_json(const records::UpdateManifest& m)
{
    // force is written as it stands in the manifest, and sig carries the hex signature.
    nlohmann::json j { { "version", m.version }, { "url", m.url }, { "sha256", m.sha256 },
        { "notes", m.notes }, { "force", m.force }, { "sig", m.sig } };
    return j.dump();
}

} // namespace update_test

} // namespace quorvel
