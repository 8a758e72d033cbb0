#pragma once

#include <string_view>

namespace quorvel {

/// The program's own version: printed by `version`, compared with update
/// manifests, sent by the usage ping and shown in the window's header.
inline constexpr std::string_view kRunningVersion = "1.6.1";

} // namespace quorvel
