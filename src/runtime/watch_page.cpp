/*
 * Builds a watch's list URL through the site adapter with the watch's sort order, rejects a
 * rendered page whose final address the adapter does not take as that list page, and orders
 * listing pointers by unit price.
 */
#include "adapters/list_url.hpp"
#include "runtime/watch_page.hpp"

#include <algorithm>

namespace quorvel::runtime {

std::string watch_list_url(const adapters::SiteAdapter& adapter, const records::Watch& watch)
{
    return adapter.build_list_url(watch.url, adapters::list_sort_for(watch));
}

Result<void> check_list_page(
    const adapters::SiteAdapter& adapter, const RenderedPage& page, std::string_view list_url)
{
    if (!adapter.is_list_page(page.final_url, list_url))
        return fail_fmt("목록 페이지가 아님: {}", page.final_url);
    return {};
}

std::vector<const Listing*> sorted_by_price(std::span<const Listing* const> listings)
{
    std::vector<const Listing*> sorted(listings.begin(), listings.end());
    // stable_sort keeps listings of equal price in their page order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const Listing* a, const Listing* b) { return a->unit_price < b->unit_price; });
    return sorted;
}

} // namespace quorvel::runtime
