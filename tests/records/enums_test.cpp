// The enumerations' names, and their generic JSON values.

#include "records/config.hpp"
#include "records/enum_values.hpp"
#include "support/expect_error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::records {

// Each variant listed by enum_variants<E> must read back from its own name as the same variant. An
// ASSERT in this void helper returns only from the helper, so on failure the rest of that enum's
// variants are skipped while the calling test goes on.
template <class E>
static void expect_names_round_trip()
{
    for (E variant : enum_variants<E>()) {
        auto back = enum_from_name<E>(enum_name(variant));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, variant);
    }
}

// The sum of the four enums' variant counts is pinned at 15, so adding or removing a variant in
// any of them fails here. One spelling and one number are also fixed: FontSize::XLarge is
// "x_large" with an underscore, and NotifySound::Silent converts to the integer 5.
TEST(enumerations, all_fifteen_names_read_as_their_variants)
{
    expect_names_round_trip<WatchDirection>();
    expect_names_round_trip<CmpOp>();
    expect_names_round_trip<NotifySound>();
    expect_names_round_trip<FontSize>();
    EXPECT_EQ(enum_variants<WatchDirection>().size() + enum_variants<CmpOp>().size()
            + enum_variants<NotifySound>().size() + enum_variants<FontSize>().size(),
        15u);
    EXPECT_EQ(enum_name(FontSize::XLarge), "x_large");
    EXPECT_EQ(static_cast<int>(NotifySound::Silent), 5);
}

TEST(enumerations, rejected_name_is_quoted_with_the_accepted_names_in_order)
{
    // "IM" differs from the accepted "im" only in case, so name matching is case-sensitive. The
    // error quotes the input and then lists all six NotifySound names in a fixed order.
    auto r = enum_from_name<NotifySound>("IM");
    EXPECT_ERROR(r,
        "알 수 없는 값 \"IM\" (허용: \"default\", \"im\", \"mail\", \"reminder\", \"sms\", \"silent\")");
    // Each near-miss of "x_large" (no underscore, a hyphen, a leading space, a capital letter, the
    // empty string) is refused, so names are neither trimmed nor case-folded.
    for (const char* bad : { "xlarge", "x-large", " large", "Large", "" })
        EXPECT_FALSE(enum_from_name<FontSize>(bad).has_value()) << bad;
}

TEST(enum_values, from_generic_values)
{
    using nlohmann::json;
    // A value is accepted either as a bare string or as an object with exactly one key whose value
    // is null. Each failing case gives a fragment that the error message must contain.
    struct Case {
        json value;
        bool ok;
        const char* message_piece;
    } cases[] = {
        { json("eq"), true, "" },
        { json::parse(R"({"eq": null})"), true, "" },
        { json::parse(R"({"eq": null, "lte": null})"), false, "키가 하나인 객체" },
        { json::object(), false, "키가 하나인 객체" },
        { json::parse(R"({"eq": 1})"), false, "null" },
        { json(nullptr), false, "문자열 또는 객체" },
        { json(1), false, "문자열 또는 객체" },
        { json::array({ "eq" }), false, "문자열 또는 객체" },
        { json("EQ"), false, "\"EQ\"" },
    };
    for (const auto& c : cases) {
        auto r = cmp_op_from_value(c.value);
        if (c.ok) {
            ASSERT_OK(r) << c.value.dump();
            EXPECT_EQ(*r, CmpOp::Eq);
        } else {
            EXPECT_ERROR_THAT(r, testing::HasSubstr(c.message_piece)) << c.value.dump();
        }
    }
    // WatchDirection is read from the plain string form too.
    EXPECT_EQ(watch_direction_from_value(json("high")), WatchDirection::High);
}

TEST(enum_values, values_written_by_the_window_read_back_through_the_configuration)
{
    // For every NotifySound and FontSize pair, the values as the *_to_value functions write them
    // go into a config text that WatcherConfig::deserialize must read back to the same pair.
    for (NotifySound sound : enum_variants<NotifySound>()) {
        for (FontSize size : enum_variants<FontSize>()) {
            nlohmann::json doc = { { "watches", nlohmann::json::array() },
                { "sound", notify_sound_to_value(sound) }, { "font_size", font_size_to_value(size) } };
            auto c = WatcherConfig::deserialize(doc.dump(2));
            ASSERT_TRUE(c.has_value()) << doc.dump();
            EXPECT_EQ(c->sound, sound);
            EXPECT_EQ(c->font_size, size);
        }
    }
    // The bare string form is the one written, not the one-key object.
    EXPECT_EQ(cmp_op_to_value(CmpOp::Gte), nlohmann::json("gte"));
}

} // namespace quorvel::records
