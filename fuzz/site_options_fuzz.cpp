// Any bytes as a rendered list page: the filter-option extraction must
// neither crash nor hang, and keep keys, titles, labels and lists non-empty.

#include "adapters/barotem.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view html(reinterpret_cast<const char*>(data), size);
    for (const ListingOptionGroup& group : adapters::barotem_adapter().parse_site_options(html)) {
        if (group.key.empty() || group.title.empty() || group.options.empty())
            std::abort();
        for (const ListingOption& option : group.options) {
            if (option.label.empty())
                std::abort();
        }
    }
    return 0;
}
