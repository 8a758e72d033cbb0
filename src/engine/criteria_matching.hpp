#pragma once
// Which listings of a page satisfy a watch's criteria: the test of one
// listing, and the filter of a page's listings with it.

#include "core/listing.hpp"
#include "records/config.hpp"

#include <span>
#include <vector>

namespace quorvel::engine {

/// Whether `listing` passes every test of `criteria`, in this order: maximum
/// and minimum price, quantity, online only, excluded sellers, excluded
/// keywords, included keywords. Keywords are plain byte substrings of the
/// title.
bool matches(const records::MatchCriteria& criteria, const Listing& listing);

/// The listings that `criteria` accepts, as pointers into `listings` (never
/// null), in input order. Listings sharing an id stay separate entries.
std::vector<const Listing*> collect_matching(
    std::span<const Listing> listings, const records::MatchCriteria& criteria);

} // namespace quorvel::engine
