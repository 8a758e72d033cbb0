#include "adapters/list_url.hpp"
#include "runtime/watch_page.hpp"

#include <algorithm>

namespace quorvel::runtime {

std::string watch_list_url(const adapters::SiteAdapter& adapter, const records::Watch& watch)
{
    return adapter.build_list_url(watch.url, adapters::list_sort_for(watch));
}

std::vector<const Listing*> sorted_by_price(std::span<const Listing* const> listings)
{
    std::vector<const Listing*> sorted(listings.begin(), listings.end());
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const Listing* a, const Listing* b) { return a->unit_price < b->unit_price; });
    return sorted;
}

} // namespace quorvel::runtime
