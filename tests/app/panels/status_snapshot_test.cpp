// The initial values of the form and of the status snapshot the panels draw.

#include "app/form_model/watch_form_state.hpp"
#include "app/panels/status_snapshot.hpp"

#include <gtest/gtest.h>

namespace quorvel::app::panels {

TEST(window_records, new_form_and_empty_snapshot_hold_their_initial_values)
{
    // A form built with no arguments must already hold the switches a new watch starts with, so
    // each default is pinned here and a changed initializer fails this test.
    form_model::WatchForm form;
    EXPECT_TRUE(form.notify_new);
    EXPECT_TRUE(form.notify_new_lowest);
    EXPECT_FALSE(form.notify_sold);
    EXPECT_FALSE(form.buy_side);
    EXPECT_EQ(form.quantity_op, records::CmpOp::Gte);
    EXPECT_FALSE(form.url_changed_at.has_value());

    // A default snapshot is what the panels draw before the loop reports anything: not running,
    // and both row lists empty.
    StatusSnapshot snapshot;
    EXPECT_EQ(snapshot.font_size, records::FontSize::Normal);
    EXPECT_EQ(snapshot.sound, records::NotifySound::Default);
    EXPECT_FALSE(snapshot.running);
    EXPECT_TRUE(snapshot.watch_rows.empty());
    EXPECT_TRUE(snapshot.recent_alerts.empty());
}

} // namespace quorvel::app::panels
