#include "adapters/registry.hpp"
#include "cli/commands.hpp"
#include "core/console.hpp"
#include "core/console_text.hpp"
#include "core/text.hpp"
#include "platform/user_file.hpp"

#include <fmt/format.h>

namespace quorvel::cli {

namespace {

/// The quantity column: "min~max만" whenever both are present (also when
/// equal), "min만" with only a minimum, "-" without a minimum.
std::string quantity_text(const Listing& listing)
{
    if (!listing.quantity_min)
        return "-";
    if (listing.quantity_max)
        return fmt::format("{}~{}만", *listing.quantity_min, *listing.quantity_max);
    return fmt::format("{}만", *listing.quantity_min);
}

std::string_view online_mark(const Listing& listing)
{
    if (!listing.online)
        return " ";
    return *listing.online ? "[on]" : "⚫";
}

constexpr std::size_t kShownListings = 15;

} // namespace

int run_parse_file(std::span<const std::string> args)
{
    if (args.size() < 2) {
        print_err("usage: quorvel parse-file <url> <html파일>\n");
        return 2;
    }
    const std::string& url = args[0];
    const adapters::SiteAdapter* adapter = adapters::adapter_for_url(url);
    if (!adapter) {
        print_err("지원하지 않는 사이트: {}\n", url);
        return 1;
    }

    // The page is any file the user names, a pipe included (not one of the
    // program's own files): it is read as it comes.
    auto html = platform::read_named_file(args[1], kMaxPageBytes);
    if (html && !is_valid_utf8(*html))
        html = fail("stream did not contain valid UTF-8");
    if (!html) {
        print_err("read html file: {}\n", html.error().message());
        return 1;
    }

    auto listings = adapter->parse_listings(*html, url);
    if (!listings) {
        print_err("파싱 실패: {}\n", listings.error().message());
        return 1;
    }

    print_out("[{}] 매물 {}개 파싱\n", adapter->name(), listings->size());
    for (std::size_t i = 0; i < listings->size() && i < kShownListings; ++i) {
        const Listing& listing = (*listings)[i];
        // Widths count characters: titles and quantities are Korean text.
        // Page text is shown with its control characters escaped: a title
        // must not drive the terminal, nor an id forge a line.
        print_out("  - {}원  수량 {} {} {}  (id={})\n",
            pad_left(std::to_string(listing.unit_price), 8), pad_right(quantity_text(listing), 12),
            online_mark(listing), console_safe(listing.title), console_safe(listing.id));
    }
    if (listings->size() > kShownListings)
        print_out("\n  ... 외 {}개\n", listings->size() - kShownListings);
    return 0;
}

} // namespace quorvel::cli
