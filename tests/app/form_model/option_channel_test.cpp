// The one-shot channel between a filter-option loader thread and the window.

#include "app/form_model/option_channel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::app::form_model {

TEST(option_channel, delivers_one_message_or_reports_a_closed_sender)
{
    {
        auto [tx, rx] = make_option_channel();
        EXPECT_EQ(try_receive(rx).state, ReceiveState::Nothing);
        tx.set_value(OptionLoadResult { std::vector<ListingOptionGroup> {}, "u" });
        auto got = try_receive(rx);
        ASSERT_EQ(got.state, ReceiveState::Message);
        EXPECT_EQ(got.message->url, "u");
        EXPECT_EQ(try_receive(rx).state, ReceiveState::Closed); // spent
    }
    {
        std::optional<OptionReceiver> rx;
        {
            auto [tx, receiver] = make_option_channel();
            rx.emplace(std::move(receiver));
        }
        EXPECT_EQ(try_receive(*rx).state, ReceiveState::Closed);
    }
    {
        // The window dropped its end: the loader's message goes nowhere.
        auto [tx, rx] = make_option_channel();
        {
            OptionReceiver gone = std::move(rx);
        }
        EXPECT_NO_THROW(tx.set_value(OptionLoadResult { fail("e"), "u" }));
    }
}

} // namespace quorvel::app::form_model
