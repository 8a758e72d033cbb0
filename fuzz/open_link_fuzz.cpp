// Any bytes as an activation link: decoding must neither crash nor accept
// what it cannot give back, and every URL survives encoding unchanged.

#include "core/text.hpp"
#include "integration/activation.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = integration::parse_open_link(text)) {
        if (!is_valid_utf8(*url)
            || integration::parse_open_link(integration::make_open_link(*url)) != *url)
            std::abort();
    }
    // The bytes themselves as a URL: the link always has the prefix, and
    // decodes back to them exactly when they are valid UTF-8.
    std::string link = integration::make_open_link(text);
    if (!link.starts_with(integration::kOpenLinkPrefix))
        std::abort();
    auto back = integration::parse_open_link(link);
    if (is_valid_utf8(text) ? back != text : back.has_value())
        std::abort();
    return 0;
}
