// Any bytes as a page for the nesting guard, at a small depth limit so that
// cuts happen: the ranges must lie in the page, in order and without overlap,
// and the page without them must parse.

#include "adapters/html.hpp"
#include "adapters/nesting_limit.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view source(reinterpret_cast<const char*>(data), size);
    std::size_t max_depth = size == 0 ? 0 : data[0] % 16;
    auto cuts = adapters::html::nesting_cuts(source, max_depth);
    std::size_t after_last = 0;
    for (const auto& cut : cuts) {
        if (cut.begin < after_last || cut.begin >= cut.end || cut.end > source.size())
            std::abort();
        after_last = cut.end;
    }
    std::string kept = adapters::html::without_ranges(source, cuts);
    if (!adapters::html::Document::parse(kept))
        std::abort();
    return 0;
}
