#pragma once
// The adapter of the marketplace barotem (바로템).

#include "adapters/site_adapter.hpp"

namespace quorvel::adapters {

class BarotemAdapter final : public SiteAdapter {
public:
    /// "barotem".
    std::string_view name() const override;
    /// True when the URL text contains the marketplace's domain name anywhere
    /// (a plain, case-sensitive substring test).
    bool accepts(std::string_view url) const override;
    /// Always true: list pages are built by scripts in the browser.
    bool needs_render() const override;
    /// Tradeable listings only ("display=2") in the requested order.
    std::string build_list_url(std::string_view url, ListSort sort) const override;
    /// The same site and list path (same_list_page); the query may differ.
    bool is_list_page(std::string_view final_url, std::string_view list_url) const override;
    /// One listing per row "a.newlists_goods_content" with a readable price.
    /// Fails only when a selector does not compile.
    Result<std::vector<Listing>> parse_listings(
        std::string_view html, std::string_view page_url) const override;
    /// The groups "div.lists_options" of the filter bar; never fails.
    std::vector<ListingOptionGroup> parse_site_options(std::string_view html) const override;
};

/// The program's one barotem adapter, shared and immutable.
const BarotemAdapter& barotem_adapter();

/// The origin of a page URL: the text up to, not including, the first '/'
/// after the first "://" (the whole URL when there is none).
std::string_view url_origin(std::string_view page_url);

} // namespace quorvel::adapters
