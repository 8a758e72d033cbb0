#pragma once
// Size limits on what the program reads from outside: a page (from a file,
// from the browser's DevTools connection or its standard output) larger than
// this is refused with an error instead of growing memory without end.

#include <cstddef>

namespace quorvel {

/// The largest page or message accepted, 64 MiB.
inline constexpr std::size_t kMaxPageBytes = 64 * 1024 * 1024;

/// The largest small state or flag file read, 1 MiB.
inline constexpr std::size_t kMaxStateFileBytes = 1024 * 1024;

} // namespace quorvel
