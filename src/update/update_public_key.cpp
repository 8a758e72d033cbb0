/*
 * Returns the build's Ed25519 update public key as hexadecimal text.
 */
#include "update/update_public_key.hpp"

#include "build_config.hpp"

namespace quorvel::update {

std::string_view update_public_key()
{
    return kUpdatePublicKey;
}

} // namespace quorvel::update
