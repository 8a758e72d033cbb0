// The form's option rows: their place is held while they load and after a
// URL edit removes them, so the rows below keep their place.

#include "app/form/watch_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::app::form {

namespace {

// Builds a group with the given key and title and two options.
ListingOptionGroup group(std::string key, std::string title)
{
    return { std::move(key), std::move(title), { { "1", "하나" }, { "2", "둘" } } };
}

// The rows between "거래소 옵션" and the limit, as "3 groups, loading, 1 blank".
struct Shown {
    // Number of option groups given a row.
    std::size_t groups = 0;
    bool loading_line = false;
    std::size_t blank = 0;
    // The number of rows the option area takes, held or shown.
    std::size_t total() const { return groups + (loading_line ? 1 : 0) + blank; }
    bool operator==(const Shown&) const = default;
};

// Reduces option_rows to the three counts the steps compare.
Shown shown(form_model::WatchForm& form)
{
    OptionRows rows = option_rows(form);
    return { rows.groups.size(), rows.loading_line, rows.blank_rows };
}

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.groups << " groups, " << (s.loading_line ? "loading, " : "") << s.blank
               << " blank";
}

} // namespace

TEST(option_rows, hold_their_place_from_the_url_edit_through_loads_and_edits)
{
    const std::string url = "https://www.barotem.com/product/lists/1?sell=sell";
    form_model::WatchForm form;
    auto now = std::chrono::steady_clock::time_point {};
    // Stands for a result landing: loading ends and the new groups replace the old.
    auto arrive = [&](std::vector<ListingOptionGroup> groups) {
        form.options_loading = false;
        form.option_groups = std::move(groups);
    };
    // Marks the current URL as the one loading, as the start of a load does.
    auto start_load = [&] {
        form.options_url = form.url;
        form.options_loading = true;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        Shown expected;
    };
    // Across the steps the total row count never drops. Only a reset brings it back to zero. While
    // loading, the loading line takes one of the held places. For example, 3 groups shown, then an
    // edit, give the loading line plus 2 blank rows.
    const Step steps[] = {
        { "a new form", [] {}, { 0, false, 0 } },
        { "the URL typed: the rows' place is held at once",
            [&] {
                form.url = url;
                url_field_changed(form, now);
            },
            { 0, true, 1 } },
        { "the load under way", start_load, { 0, true, 1 } },
        { "the options arrive: the sell group has no row",
            [&] {
                // The sell group gets no row, so three groups show as two.
                arrive(
                    { group("sell", "구분"), group("opt1", "서버"), group("opt2", "거래 방식") });
            },
            { 2, false, 0 } },
        { "a URL edit removes them",
            [&] {
                form.url = url + "&opt1=101";
                url_field_changed(form, now);
            },
            { 0, true, 1 } },
        { "fewer groups arrive than were held",
            [&] {
                start_load();
                arrive({ group("opt1", "서버") });
            },
            { 1, false, 1 } },
        { "a failed load",
            [&] {
                form.url = url;
                url_field_changed(form, now);
                start_load();
                // A failed load ends loading with an error, and the loading line's place becomes a
                // blank row.
                form.options_loading = false;
                form.options_error = "옵션 로드 실패";
            },
            { 0, false, 2 } },
        { "the URL emptied",
            [&] {
                // An all-space URL loads nothing, yet the two places stay held.
                form.url = "  ";
                url_field_changed(form, now);
            },
            { 0, false, 2 } },
        { "more groups than held",
            [&] {
                form.url = url;
                url_field_changed(form, now);
                start_load();
                arrive({ group("a", "A"), group("b", "B"), group("c", "C") });
            },
            { 3, false, 0 } },
        { "then the URL edited: all three places kept",
            [&] {
                form.url = url + "&x=1";
                url_field_changed(form, now);
            },
            { 0, true, 2 } },
        { "a reset form starts again", [&] { form = form_model::WatchForm {}; }, { 0, false, 0 } },
        { "a watch loaded for editing awaits its options from the start", [&] { form.url = url; },
            { 0, true, 1 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(shown(form), step.expected);
        // A frame more changes nothing.
        EXPECT_EQ(shown(form), step.expected);
    }
}

} // namespace quorvel::app::form
