#pragma once
// What the poll and `check` share: the list URL of a watch and the order of
// listings by price.

#include "adapters/site_adapter.hpp"
#include "records/config.hpp"

#include <span>
#include <string>
#include <vector>

namespace quorvel::runtime {

/// The URL the watch's list page is requested at, in the watch's order.
std::string watch_list_url(const adapters::SiteAdapter& adapter, const records::Watch& watch);

/// Pointers to `listings` ordered by unit price, lowest first; equal prices
/// keep their order.
std::vector<const Listing*> sorted_by_price(std::span<const Listing* const> listings);

} // namespace quorvel::runtime
