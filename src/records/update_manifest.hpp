#pragma once
// One release offered by the maker's update server. The program only reads
// manifests; fetching, verifying and installing live in src/update/.

#include "core/result.hpp"

#include <string>
#include <string_view>

namespace quorvel::records {

struct UpdateManifest {
    std::string version;
    /// Download address of the release's executable.
    std::string url;
    /// SHA-256 of the download as hexadecimal text.
    std::string sha256;
    std::string notes;
    /// Carried with the record; nothing depends on it.
    bool force = false;
    /// Hexadecimal Ed25519 signature over version, url and sha256.
    std::string sig;

    bool operator==(const UpdateManifest&) const = default;

    /// Reads a manifest with the strict record rules: one JSON object (keys in
    /// any order, unknown keys skipped, repeated keys rejected; version, url
    /// and sha256 required) or a positional array of up to six values in
    /// declared order. Texts are kept exactly as received.
    static Result<UpdateManifest> deserialize(std::string_view text);
};

} // namespace quorvel::records
