// The alert grid's last two columns: a long extra is held to its share and
// cut, so it neither pushes the title onto a line of its own nor the row
// past the window's edge.

#include "app/panels/recent_alerts_panel.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quorvel::app::panels {

TEST(alert_columns, hold_the_extra_to_its_share_and_the_row_inside_the_window)
{
    const float padding = 5.0f;
    // "열기", the time, the kind, the price and the quantity at 13 points.
    const std::array<float, 5> fixed { 30, 56, 40, 52, 30 };
    float others = padding * 2;
    for (float w : fixed)
        others += w + padding * 2;
    struct Case {
        const char* what;
        float widest_extra;
        float available;
        float size;
        bool title_below;
    } cases[] = {
        { "a short extra at the default width", 20, 510, 13, false },
        { "a long extra at the default width", 900, 510, 13, false },
        { "a long extra in a wide window", 900, 1200, 13, false },
        { "a long extra at the largest size, too narrow for the title", 900, 380, 18, true },
        { "a short extra, too narrow for the title", 20, 300, 13, true },
        // Room for the title beside an extra cut to four syllables only:
        // whether the title stays beside never depends on more of the extra.
        { "a long extra gives way to the title", 900, others + 2 * padding + 52 + 104, 13, false },
        { "a short extra beside the same title", 8, others + 2 * padding + 52 + 104, 13, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertColumns columns = alert_columns(fixed, c.widest_extra, c.available, c.size, padding);
        EXPECT_EQ(columns.title_below, c.title_below);
        EXPECT_LE(columns.extra, c.widest_extra);
        EXPECT_GT(columns.extra, 0.0f);
        float row = others + columns.extra + padding * 2;
        if (columns.title_below) {
            // The extra ends inside the window.
            EXPECT_LE(row, c.available);
        } else {
            // The title keeps a readable width beside the cells.
            EXPECT_GE(c.available - row, min_title_width(c.size));
        }
        if (c.widest_extra <= c.size * 4) {
            EXPECT_EQ(columns.extra, c.widest_extra) << "a short extra is never cut";
        }
    }
}

} // namespace quorvel::app::panels
