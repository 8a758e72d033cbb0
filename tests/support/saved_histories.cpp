/*
 * Reads a history file with the records loader. A load error fails the calling test through
 * EXPECT_OK, and the function then returns empty histories.
 */
#include "support/saved_histories.hpp"

#include "support/expect_error.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace quorvel::test_support {

records::PriceHistories saved_histories(const std::filesystem::path& history_file)
{
    auto loaded = records::load_price_history_file(history_file);
    EXPECT_OK(loaded) << "reading " << history_file;
    if (!loaded)
        return {};
    return std::move(*loaded);
}

} // namespace quorvel::test_support
