#pragma once

#include <string_view>

namespace quorvel::update {

/// The Ed25519 public key that update manifests must be signed with, as
/// hexadecimal text: the build setting QUORVEL_UPDATE_PUBLIC_KEY. It is
/// defined alone in its own source file so that the test builds can link a
/// definition holding the test key in its place.
std::string_view update_public_key();

} // namespace quorvel::update
