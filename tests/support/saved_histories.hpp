#pragma once
// The price histories a test finds in a history file, read by the reader the
// watch loop loads them with at its start. A file that reader refuses (a
// damaged text, an entry that is not a regular file) fails the calling test:
// a damaged file must not pass for an empty one.

#include "records/price_history.hpp"

#include <filesystem>

namespace quorvel {

namespace test_support {

/// The histories in `history_file`; none when there is no file yet. When the
/// file cannot be read the calling test fails with the reader's message, and
/// the result is empty.
records::PriceHistories saved_histories(const std::filesystem::path& history_file);

} // namespace test_support

} // namespace quorvel
