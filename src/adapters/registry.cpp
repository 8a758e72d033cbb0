/*
 * Hands a URL to the barotem adapter when that adapter accepts it; otherwise no adapter serves it.
 */
#include "adapters/registry.hpp"

#include "adapters/barotem.hpp"

namespace quorvel::adapters {

const SiteAdapter* adapter_for_url(std::string_view url)
{
    const SiteAdapter& barotem = barotem_adapter();
    if (barotem.accepts(url))
        return &barotem;
    return nullptr;
}

} // namespace quorvel::adapters
