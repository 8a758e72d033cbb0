#include "adapters/registry.hpp"
#include "cli/commands.hpp"
#include "core/console.hpp"

#include <fmt/format.h>

namespace quorvel::cli {

int run_which(std::span<const std::string> args)
{
    if (args.empty()) {
        print_err("usage: quorvel which <url>\n");
        return 2;
    }
    const std::string& url = args[0];
    // The answer goes to standard output also when no adapter serves the URL.
    if (const adapters::SiteAdapter* adapter = adapters::adapter_for_url(url))
        print_out("adapter: {} (needs_render={})\n", adapter->name(), adapter->needs_render());
    else
        print_out("지원하지 않는 사이트입니다: {}\n", url);
    return 0;
}

} // namespace quorvel::cli
