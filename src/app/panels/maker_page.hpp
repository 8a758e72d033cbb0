#pragma once
// The pages of the maker's site that the window opens.

#include "build_config.hpp"

#include <string>
#include <string_view>

namespace quorvel::app::panels {

/// The maker's page at `path` (which starts with "/").
inline std::string maker_page(std::string_view path)
{
    return std::string(kMakerSiteRoot) + std::string(path);
}

} // namespace quorvel::app::panels
