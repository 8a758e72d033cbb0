#pragma once
// Text helpers of the adapters: Unicode white space (pages put no-break and
// ideographic spaces around their values). The repair of invalid UTF-8
// (to_valid_utf8) is the one of core/utf8.hpp.

#include "core/utf8.hpp"

#include <string>
#include <string_view>
#include <vector>

/// `text` without the Unicode white space at its two ends.
std::string_view trim_space(std::string_view text);

/// The pieces of `text` between runs of Unicode white space (no empty pieces).
std::vector<std::string_view> split_space(std::string_view text);
