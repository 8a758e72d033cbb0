// The configuration reader on arbitrary bytes: it must never crash, and what
// it accepts must survive a write and a second read unchanged.

#include "records/config.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = records::WatcherConfig::deserialize(text);
    if (!config)
        return 0;
    auto again = records::WatcherConfig::deserialize(config->serialize());
    if (!again || !(*again == *config)) {
        // NaN never reads from JSON, so equality must hold.
        std::abort();
    }
    for (const auto& watch : config->watches) {
        if (watch.criteria.serialize().find_first_of("\n") != std::string::npos)
            std::abort(); // the compact text never holds a raw line break
    }
    return 0;
}
