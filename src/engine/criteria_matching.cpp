#include "engine/criteria_matching.hpp"

#include <string_view>

namespace quorvel::engine {

std::vector<const Listing*> collect_matching(
    std::span<const Listing> listings, const records::MatchCriteria& criteria)
{
    std::vector<const Listing*> matched;
    for (const Listing& listing : listings) {
        if (criteria.matches(listing))
            matched.push_back(&listing);
    }
    return matched;
}

} // namespace quorvel::engine
