/*
 * Implements the URL side of the barotem adapter: it recognizes the site by its domain, builds the
 * URLs to poll and hands out one shared instance, while url_origin gives the base that listing
 * links are built on.
 */
#include "adapters/barotem.hpp"
#include "adapters/list_url.hpp"

#include "build_config.hpp"

namespace quorvel::adapters {

std::string_view BarotemAdapter::name() const
{
    return "barotem";
}

bool BarotemAdapter::accepts(std::string_view url) const
{
    return url.find(kSiteDomain) != std::string_view::npos;
}

bool BarotemAdapter::needs_render() const
{
    return true;
}

std::string BarotemAdapter::build_list_url(std::string_view url, ListSort sort) const
{
    // display is set before orderby, and each call replaces only the first existing occurrence of
    // its key.
    std::string with_display = set_query_param(url, "display", "2");
    return set_query_param(with_display, "orderby", orderby_value(sort));
}

bool BarotemAdapter::is_list_page(std::string_view final_url, std::string_view list_url) const
{
    return same_list_page(final_url, list_url);
}

const BarotemAdapter& barotem_adapter()
{
    static const BarotemAdapter adapter;
    return adapter;
}

std::string_view url_origin(std::string_view page_url)
{
    std::size_t scheme_end = page_url.find("://");
    if (scheme_end == std::string_view::npos)
        return page_url;
    std::size_t slash = page_url.find('/', scheme_end + 3);
    if (slash == std::string_view::npos)
        return page_url;
    return page_url.substr(0, slash);
}

} // namespace quorvel::adapters
