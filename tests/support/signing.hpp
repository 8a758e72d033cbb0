#pragma once
// Manifests signed with the test key, and the digests they carry.

#include "records/update_manifest.hpp"

#include <string>
#include <string_view>

namespace quorvel {

namespace update_test {

/// The test key's public half (tests/fixtures/update/test_key.pub), as
/// hexadecimal text: what the tests hand the update to trust.
std::string test_public_key();

/// The SHA-256 of `content` as lower-case hexadecimal text.
std::string sha256_hex(std::string_view content);

/// The signature of the manifest's version, url and sha256 by the test key.
std::string test_signature(const records::UpdateManifest& manifest);

/// A manifest whose `sig` is the test key's signature.
records::UpdateManifest signed_manifest(
    std::string version, std::string url, std::string sha256, std::string notes = "");

/// The manifest as the update server would send it.
std::string manifest_json(const records::UpdateManifest& manifest);

} // namespace update_test

} // namespace quorvel
