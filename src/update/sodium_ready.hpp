#pragma once

#include <sodium.h>

namespace quorvel::update {

/// Initialises libsodium once per process (thread-safe); true when it can be
/// used. Its random generator and hashes must not be used before this.
[[nodiscard]] inline bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace quorvel::update
