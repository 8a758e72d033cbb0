#pragma once
// A guard against pathologically deep documents. The HTML parser spends time
// proportional to the depth of its open elements on many tokens, so a page of
// a few hundred kilobytes of unclosed elements would take minutes to parse.
// Real pages nest a few dozen levels; a browser's own parser stops at 512.

#include <cstddef>
#include <string_view>

namespace html {

/// Nesting deeper than this is cut off before parsing.
inline constexpr std::size_t kMaxNesting = 4096;

/// The length of the longest prefix of `source` whose elements, as far as a
/// quick scan of its tags can tell, never nest deeper than `max_depth`: the
/// whole size when they never do. The scan follows start and end tags, skips
/// comments and the content of script, style, textarea and title elements,
/// ignores void elements and lets a new li, p, option, dt, dd, cell or row
/// close the open one it ends in HTML.
std::size_t nesting_cut(std::string_view source, std::size_t max_depth = kMaxNesting);

} // namespace html
