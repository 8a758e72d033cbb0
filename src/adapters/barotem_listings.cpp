// Listing extraction from a rendered barotem list page.

#include "adapters/amount.hpp"
#include "adapters/barotem.hpp"
#include "adapters/barotem_patterns.hpp"
#include "adapters/html.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <array>

namespace quorvel::adapters {

namespace {

/// Group 1 of the first match of `pattern` in `text`, as a number.
std::optional<std::int64_t> first_price(const Regex& pattern, std::string_view text)
{
    // parse_digits_i64 drops the commas of the captured number, so "1,250원" gives 1250.
    auto match = pattern.find(text);
    if (!match)
        return std::nullopt;
    return parse_digits_i64(match->group(1));
}

struct RowSelectors {
    html::Selector product_name;
    html::Selector h3;
    html::Selector span;
    html::Selector li;
    html::Selector onoffline;
};

std::optional<std::int64_t> row_price(
    const html::Element& row, const std::string& row_text, const RowSelectors& s)
{
    // The per-unit price wins; next comes a won amount in the first h3, and last the first won
    // amount anywhere in the row text.
    if (auto price = first_price(UNIT_PRICE_RE, row_text))
        return price;
    if (auto h3 = row.select_first(s.h3)) {
        if (auto price = first_price(WON_RE, h3->text()))
            return price;
    }
    return first_price(WON_RE, row_text);
}

std::optional<bool> row_online(const html::Element& row, const RowSelectors& s)
{
    // Absent when the row has no marker; otherwise true only when the marker carries the class
    // "on".
    auto marker = row.select_first(s.onoffline);
    if (!marker)
        return std::nullopt;
    auto classes = marker->classes();
    return std::find(classes.begin(), classes.end(), "on") != classes.end();
}

/// Sets the quantity range from the row's minimum and maximum entries, else
/// from the amounts in the title, else from the amounts of its spans.
void read_quantity(Listing& listing, const html::Element& row,
    const std::vector<html::Element>& spans, const RowSelectors& s)
{
    std::optional<std::int64_t> min_entry;
    std::optional<std::int64_t> max_entry;
    // Each li that mentions 최소 or 최대 sets that end, and a later li of the same kind overwrites an
    // earlier one.
    for (const html::Element& li : row.select(s.li)) {
        std::string_view text = li.text_view();
        if (text.find("최소") != std::string::npos)
            min_entry = parse_eok_man_amount(text);
        else if (text.find("최대") != std::string::npos)
            max_entry = parse_eok_man_amount(text);
    }
    // Entries of at least 2만 are taken as written; smaller ones say too
    // little, and the amounts in the title decide instead.
    if ((max_entry && *max_entry >= 2) || (min_entry && *min_entry >= 2)) {
        listing.quantity_min = min_entry;
        listing.quantity_max = max_entry;
        return;
    }

    // Spans are tried only when the title gives no amount above 0; span amounts are not filtered
    // for zero.
    std::vector<std::int64_t> amounts = title_amounts(listing.title);
    if (amounts.empty()) {
        for (const html::Element& span : spans) {
            if (auto amount = parse_eok_man_amount(span.text_view()))
                amounts.push_back(*amount);
        }
    }
    if (amounts.empty())
        return;
    // Example: a title holding "1억" and "5000만" gives 10000 and 5000, so the minimum is 5000 and
    // the maximum 10000; a single amount sets both ends to it.
    auto [smallest, largest] = std::minmax_element(amounts.begin(), amounts.end());
    listing.quantity_min = *smallest;
    listing.quantity_max = *largest;
}

} // namespace

Result<std::vector<Listing>> BarotemAdapter::parse_listings(
    std::string_view html, std::string_view page_url) const
{
    // A page the HTML parser refuses makes the whole call fail through TRY.
    html::Document document = TRY(html::Document::parse(html));

    auto rows_selector = document.compile("a.newlists_goods_content");
    if (!rows_selector)
        return fail_fmt("row selector: {}", rows_selector.error().message());

    RowSelectors s;
    const std::array<std::pair<std::string_view, html::Selector*>, 5> named { {
        { "p.product_name", &s.product_name },
        { "h3", &s.h3 },
        { "span", &s.span },
        { "li", &s.li },
        { "p.onoffline", &s.onoffline },
    } };
    // Every selector is compiled up front, and the first one that fails ends the call with its
    // text in the message.
    for (auto [text, target] : named) {
        auto compiled = document.compile(text);
        if (!compiled)
            return fail_fmt("selector {}: {}", text, compiled.error().message());
        *target = *compiled;
    }

    std::string_view origin = url_origin(page_url);
    std::vector<Listing> listings;
    for (const html::Element& row : document.select(*rows_selector)) {
        std::string row_text = row.text();
        auto price = row_price(row, row_text, s);
        // Rows without any readable price are skipped and produce no listing.
        if (!price)
            continue;

        Listing listing;
        listing.unit_price = *price;
        if (auto name = row.select_first(s.product_name))
            listing.title = std::string(trim_unicode_space(name->text()));

        std::vector<html::Element> spans = row.select(s.span);
        // The extra text is the first span whose trimmed text is non-empty; the same spans feed
        // the quantity fallback.
        for (const html::Element& span : spans) {
            std::string_view extra = trim_unicode_space(span.text_view());
            if (!extra.empty()) {
                listing.extra = std::string(extra);
                break;
            }
        }
        listing.online = row_online(row, s);
        read_quantity(listing, row, spans, s);

        auto id = row.attribute("id");
        // With a non-empty id the listing links to origin + "/product/view/" + id; otherwise the
        // id is the title, '#' and the price, such as "abc#1250", and no url is set.
        if (id && !id->empty()) {
            listing.id = std::string(*id);
            listing.url = std::string(origin) + "/product/view/" + listing.id;
        } else {
            listing.id = listing.title + "#" + std::to_string(listing.unit_price);
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

} // namespace quorvel::adapters
