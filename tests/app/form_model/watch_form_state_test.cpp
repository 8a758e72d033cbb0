// The watch form's state: its initial values and the option groups it sends.

#include "app/form_model/watch_form_state.hpp"

#include <gtest/gtest.h>

namespace quorvel::app::form_model {

TEST(exchange_options_except_sell_next, skips_only_the_group_keyed_sell)
{
    WatchForm form;
    form.option_groups = {
        { "server", "서버", {} },
        { "sell", "판매", {} },
        { "Sell", "대문자", {} },
        { "sell ", "공백", {} },
    };
    auto groups = exchange_options_except_sell_next(form);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].key, "server");
    EXPECT_EQ(groups[1].key, "Sell");
    EXPECT_EQ(groups[2].key, "sell ");
    EXPECT_EQ(form.option_groups.size(), 4u);
}

} // namespace quorvel::app::form_model
