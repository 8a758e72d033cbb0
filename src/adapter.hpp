#pragma once
// The site-adapter interface: one marketplace's URLs, how its list pages are
// requested, and how listings and filter options are read from a rendered
// page. Also the query editor that writes parameters into list URLs.

#include "core/listing.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Watch;

/// The order in which a list page is requested.
enum class ListSort : std::uint8_t { LowestPrice, HighestPrice, Newest };

/// The value of the "orderby" query key for a sort order: "3", "2" or "1".
std::string_view orderby_value(ListSort sort);

/// `HighestPrice` for a buy-side watch; otherwise `Newest` when the watch has
/// no maximum price and does not ask for new lowest prices; else `LowestPrice`.
ListSort list_sort_for(const Watch& watch);

/// A marketplace the program can read. Implementations hold no state.
class SiteAdapter {
public:
    virtual ~SiteAdapter() = default;

    /// The adapter's short name.
    virtual std::string_view name() const = 0;
    /// True when the adapter serves this URL.
    virtual bool accepts(std::string_view url) const = 0;
    /// True when pages must be rendered by the headless browser before they are read.
    virtual bool needs_render() const = 0;
    /// The URL to poll for a watch's URL in the given order.
    virtual std::string build_list_url(std::string_view url, ListSort sort) const = 0;
    /// The listings of a rendered page, in document order; `page_url` is the
    /// address the page was loaded from.
    virtual Result<std::vector<Listing>> parse_listings(
        std::string_view html, std::string_view page_url) const = 0;
    /// The filter-option groups of a rendered page; empty when it has none.
    virtual std::vector<ListingOptionGroup> parse_site_options(std::string_view html) const = 0;
};

/// The adapter that accepts the URL, or nullptr when none does.
const SiteAdapter* adapter_for_url(std::string_view url);

/// Sets, replaces or (with an empty value) removes one query parameter of a
/// URL. Only the first occurrence of the key is replaced; removal drops every
/// "key=" piece. Nothing is encoded or decoded, and the URL is not parsed
/// beyond its first '?' and its '&' separators (a fragment is plain text).
std::string set_query_param(std::string_view url, std::string_view key, std::string_view value);
