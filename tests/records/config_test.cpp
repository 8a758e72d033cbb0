#include "records/config.hpp"

#include <gtest/gtest.h>

TEST(WatcherConfig_deserialize, empty_watches_reads_every_default)
{
    auto c = WatcherConfig::deserialize(R"({"watches": []})");
    ASSERT_TRUE(c.has_value()) << c.error().message();
    EXPECT_EQ(*c, WatcherConfig {});
}
