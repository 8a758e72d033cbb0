#pragma once
// A guard against pathologically deep documents. The HTML parser spends time
// proportional to the depth of its open elements on many tokens, so a page of
// a few hundred kilobytes of unclosed elements would take minutes to parse.
// Real pages nest a few dozen levels; a browser's own parser stops at 512.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::adapters {

namespace html {

/// Nesting deeper than this is left out before parsing.
inline constexpr std::size_t kMaxNesting = 4096;

/// A byte range [begin, end) of a source.
struct SourceRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SourceRange&) const = default;
};

/// The parts of `source` whose elements nest deeper than `max_depth`, in
/// order and without overlap: each runs from the start tag that went too deep
/// to the end of the tag that closed it (or to the tag that implicitly
/// closed it, or to the end of the source). What follows at a shallower depth
/// is not part of a range.
///
/// The scan models what HTML5 tree construction keeps open, in time linear in
/// the source: an end tag closes back to its open element when no scope
/// boundary (a table, a cell, a template, ...) stands above it, and an end tag
/// of an inline element also stops at a block element, as HTML5 ignores it
/// there; a new p, li, dt, dd, heading, button, option, cell, row, table
/// section or `a` closes what HTML5 closes; block starts close an open p; void
/// elements never open; a self-closing tag opens nothing only inside svg or
/// math. Comments, doctype and processing instructions are skipped, as is the
/// content of script, style, textarea, title and the other raw-text
/// elements; plaintext ends the scan.
std::vector<SourceRange> nesting_cuts(std::string_view source, std::size_t max_depth = kMaxNesting);

/// `source` without `ranges` (in order, without overlap).
std::string without_ranges(std::string_view source, const std::vector<SourceRange>& ranges);

/// `source` without the ranges of nesting_cuts.
std::string without_deep_nesting(std::string_view source, std::size_t max_depth = kMaxNesting);

} // namespace html

} // namespace quorvel::adapters
