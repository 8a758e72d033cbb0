#pragma once

#include "core/listing.hpp"

#include <string>

namespace quorvel::cli {

/// One listing as `check` prints it: the unit price right-aligned in six
/// characters, "원", the quantity text left-aligned in ten, the extra text in
/// brackets ("-" without one) and the title. Widths count characters; page
/// texts are made safe for a terminal.
std::string format_listing_line(const Listing& listing);

} // namespace quorvel::cli
