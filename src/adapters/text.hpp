#pragma once
// Text helpers of the adapters: Unicode white space (pages put no-break and
// ideographic spaces around their values) and repair of invalid UTF-8.

#include <string>
#include <string_view>
#include <vector>

/// `text` without the Unicode white space at its two ends.
std::string_view trim_space(std::string_view text);

/// The pieces of `text` between runs of Unicode white space (no empty pieces).
std::vector<std::string_view> split_space(std::string_view text);

/// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD. Well-formed
/// text comes back unchanged.
std::string to_valid_utf8(std::string_view text);
