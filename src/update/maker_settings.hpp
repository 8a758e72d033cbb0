#pragma once
// What the update and the usage ping know of the maker: the key that release
// manifests must be signed with, the largest release download accepted and
// the address of the usage ping. The program's entry hands the build's own
// settings down; a test program hands its own.

#include "build_config.hpp"

#include <cstddef>
#include <string>

namespace quorvel::update {

struct MakerSettings {
    /// The Ed25519 public key of update manifests, as hexadecimal text.
    std::string update_public_key;
    /// The largest release download accepted, in bytes (the build's setting).
    std::size_t download_limit = kUpdateDownloadLimit;
    /// The usage ping's address without its query; empty: no ping is sent.
    std::string ping_url;
};

} // namespace quorvel::update
