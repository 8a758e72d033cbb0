// Whether one listing passes a watch's criteria, and which listings of a page
// do.

#include "engine/criteria_matching.hpp"

#include <string_view>

namespace quorvel::engine {

using records::CmpOp;
using records::MatchCriteria;

namespace {

// Containment is a plain byte substring test: case-sensitive, no trimming,
// no normalisation.
bool contains(std::string_view text, std::string_view entry)
{
    return text.find(entry) != std::string_view::npos;
}

bool contains_any(std::string_view text, const std::vector<std::string>& entries)
{
    for (const auto& entry : entries) {
        // Empty entries are skipped because an empty substring is found in every text, which would
        // exclude every listing.
        if (!entry.empty() && contains(text, entry))
            return true;
    }
    return false;
}

// Lte passes when the smallest amount offered is at most n, Gte when the largest is at least n,
// and Eq when n lies between them. For example, with min 5 and max 10, Eq 7 and Gte 8 pass but Lte
// 4 fails. A listing without a minimum fails every operator.
bool quantity_passes(CmpOp op, std::int64_t n, const Listing& listing)
{
    const auto& lo = listing.quantity_min;
    // Without a maximum, the minimum is the only amount on offer.
    const auto& hi = listing.quantity_max ? listing.quantity_max : listing.quantity_min;
    switch (op) {
    case CmpOp::Lte:
        return lo && *lo <= n;
    case CmpOp::Eq:
        return lo && hi && *lo <= n && n <= *hi;
    case CmpOp::Gte:
        return hi && *hi >= n;
    }
    return false;
}

// With require_all_keywords every non-empty entry must appear in the title; otherwise one
// appearing entry is enough. An empty list passes either way.
bool keywords_pass(const MatchCriteria& criteria, std::string_view title)
{
    if (criteria.require_all_keywords) {
        for (const auto& entry : criteria.include_keywords) {
            if (!entry.empty() && !contains(title, entry))
                return false;
        }
        return true;
    }
    bool any_entry = false;
    for (const auto& entry : criteria.include_keywords) {
        if (entry.empty())
            continue;
        if (contains(title, entry))
            return true;
        any_entry = true;
    }
    // A list of nothing but empty entries asks for nothing.
    return !any_entry;
}

} // namespace

bool matches(const MatchCriteria& criteria, const Listing& listing)
{
    if (criteria.max_price && listing.unit_price > *criteria.max_price)
        return false;
    if (criteria.min_price && listing.unit_price < *criteria.min_price)
        return false;
    if (criteria.quantity
        && !quantity_passes(criteria.quantity->first, criteria.quantity->second, listing))
        return false;
    // Only an online state equal to true passes, so a listing whose state is anything else is
    // dropped.
    if (criteria.online_only && listing.online != true)
        return false;
    // A listing without a seller is never excluded by seller entries.
    if (listing.seller && contains_any(*listing.seller, criteria.exclude_sellers))
        return false;
    if (contains_any(listing.title, criteria.exclude_keywords))
        return false;
    return keywords_pass(criteria, listing.title);
}

// The pointers point into `listings`, in its order, and stay valid only while that storage lives.
std::vector<const Listing*> collect_matching(
    std::span<const Listing> listings, const MatchCriteria& criteria)
{
    std::vector<const Listing*> matched;
    for (const Listing& listing : listings) {
        if (matches(criteria, listing))
            matched.push_back(&listing);
    }
    return matched;
}

} // namespace quorvel::engine
