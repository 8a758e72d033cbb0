#pragma once
// The site-adapter interface: one marketplace's URLs, how its list pages are
// requested, and how listings and filter options are read from a rendered
// page. The registry that picks the adapter for a URL is registry.hpp; the
// list-URL helpers are list_url.hpp.

#include "core/listing.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::adapters {

/// The order in which a list page is requested.
enum class ListSort : std::uint8_t { LowestPrice, HighestPrice, Newest };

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
    /// True when `final_url`, where a rendered page finally came from, is
    /// the list page `list_url` asked for: a login page, a maintenance page
    /// or another page of the site that the server redirected to is not,
    /// whatever rows it holds.
    virtual bool is_list_page(std::string_view final_url, std::string_view list_url) const = 0;
    /// The listings of a rendered page, in document order; `page_url` is the
    /// address the page was loaded from.
    virtual Result<std::vector<Listing>> parse_listings(
        std::string_view html, std::string_view page_url) const = 0;
    /// The filter-option groups of a rendered page; empty when it has none.
    virtual std::vector<ListingOptionGroup> parse_site_options(std::string_view html) const = 0;
};

} // namespace quorvel::adapters
