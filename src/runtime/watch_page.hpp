#pragma once
// What the poll and `check` share: the list URL of a watch, whether a
// rendered page is that list page, and the order of listings by price.

#include "adapters/site_adapter.hpp"
#include "core/rendered_page.hpp"
#include "records/config.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::runtime {

/// The URL the watch's list page is requested at, in the watch's order.
std::string watch_list_url(const adapters::SiteAdapter& adapter, const records::Watch& watch);

/// Why a page with no listing at all is no market state: a marketplace's
/// list page that shows nothing is almost always a notice in its place.
inline constexpr std::string_view kNoListingsMessage = "매물 행이 없는 페이지";

/// Fails with "목록 페이지가 아님: {}" and the page's final address when the
/// server sent the browser to another page than the list page `list_url`
/// (a login page, another page of the site).
Result<void> check_list_page(
    const adapters::SiteAdapter& adapter, const RenderedPage& page, std::string_view list_url);

/// Pointers to `listings` ordered by unit price, lowest first; equal prices
/// keep their order.
std::vector<const Listing*> sorted_by_price(std::span<const Listing* const> listings);

} // namespace quorvel::runtime
