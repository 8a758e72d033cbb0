#include "cli/listing_line.hpp"

#include "core/console_text.hpp"
#include "core/text.hpp"

#include <fmt/format.h>

namespace quorvel::cli {

static std::string check_quantity_text(const Listing& listing)
{
    if (!listing.quantity_min)
        return "-";
    if (listing.quantity_max && *listing.quantity_max != *listing.quantity_min)
        return fmt::format("{}~{}만", *listing.quantity_min, *listing.quantity_max);
    return fmt::format("{}만", *listing.quantity_min);
}

std::string format_listing_line(const Listing& listing)
{
    // fmt would count a Hangul syllable as two columns; the fields count
    // characters, so they are padded here.
    return fmt::format("{}원  {} [{}]  {}", pad_left(fmt::format("{}", listing.unit_price), 6),
        pad_right(check_quantity_text(listing), 10),
        listing.extra ? console_safe(*listing.extra) : std::string("-"),
        console_safe(listing.title));
}

} // namespace quorvel::cli
