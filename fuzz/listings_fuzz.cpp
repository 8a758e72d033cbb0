// Any bytes as a rendered list page: the listing extraction must neither
// crash nor hang, and every listing must keep the record's invariants.

#include "adapters/barotem.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view html(reinterpret_cast<const char*>(data), size);
    auto listings
        = adapters::barotem_adapter().parse_listings(html, "https://host.example/product/lists/1");
    if (!listings)
        std::abort(); // the selectors are constant and valid
    for (const Listing& listing : *listings) {
        if (listing.id.empty() || listing.seller)
            std::abort();
        if (listing.url && *listing.url != "https://host.example/product/view/" + listing.id)
            std::abort();
    }
    return 0;
}
