#pragma once

#include <string_view>

/// `text` without the ASCII white space at both ends.
inline std::string_view trim_space(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}
