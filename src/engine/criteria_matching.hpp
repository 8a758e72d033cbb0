#pragma once
// Which listings of a page satisfy a watch's criteria. The test of one listing
// is MatchCriteria::matches, a member of the criteria record.

#include "core/listing.hpp"
#include "records/config.hpp"

#include <span>
#include <vector>

namespace quorvel::engine {

/// The listings that `criteria` accepts, as pointers into `listings` (never
/// null), in input order. Listings sharing an id stay separate entries.
std::vector<const Listing*> collect_matching(
    std::span<const Listing> listings, const records::MatchCriteria& criteria);

} // namespace quorvel::engine
