#pragma once
// One release offered by the maker's update server. The program only reads
// manifests; fetching, verifying and installing live in src/update/.

#include <string>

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
};
