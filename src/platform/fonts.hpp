#pragma once
// Finds the installed fonts the window needs, through fontconfig.

#include <filesystem>
#include <optional>

namespace platform {

/// A proportional font file that covers Korean (NanumGothic preferred);
/// nullopt when fontconfig finds none.
std::optional<std::filesystem::path> korean_font_file();

} // namespace platform
