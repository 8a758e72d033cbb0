// The texts of every alert kind: the console name, the window's label and
// the notification's title each come from the one table of kinds.

#include "engine/alert.hpp"

#include <gtest/gtest.h>

namespace quorvel::engine {

TEST(alert_kinds, every_kind_has_its_name_label_and_toast_title)
{
    struct Case {
        AlertKind kind;
        std::string_view name, label, toast_title;
        bool price;
    };
    const Case cases[] {
        { AlertKind::Match, "Match", "조건충족", "조건 매물 발견", false },
        { AlertKind::NewLowest, "NewLowest", "최저가", "▼ 새 최저단가", true },
        { AlertKind::AllTimeLow, "AllTimeLow", "역대최저", "▼▼ 역대 최저가", true },
        { AlertKind::PriceDrop, "PriceDrop", "급락", "▼ 가격 급락", true },
        { AlertKind::NewHighest, "NewHighest", "최고가", "▲ 새 최고단가", true },
        { AlertKind::AllTimeHigh, "AllTimeHigh", "역대최고", "▲▲ 역대 최고가", true },
        { AlertKind::PriceJump, "PriceJump", "급등", "▲ 가격 급등", true },
        { AlertKind::Sold, "Sold", "판매됨", "매물 사라짐(판매 추정)", false },
    };
    ASSERT_EQ(std::size(cases), kAlertKindCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlertKindTexts& texts = alert_kind_texts(c.kind);
        EXPECT_EQ(texts.kind, c.kind);
        EXPECT_EQ(alert_kind_name(c.kind), c.name);
        EXPECT_EQ(texts.label, c.label);
        EXPECT_EQ(texts.toast_title, c.toast_title);
        EXPECT_EQ(is_price_alert(c.kind), c.price);
    }
}

} // namespace quorvel::engine
