#pragma once
// The price and amount patterns of barotem list rows.

#include "adapters/regex.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel::adapters {

/// A per-unit price such as "만당 1,250원"; group 1 is the won number. The
/// unit word before 당 is matched but not used.
extern const Regex UNIT_PRICE_RE;
/// A won amount such as "13,000 원"; group 1 is the number.
extern const Regex WON_RE;
/// A quantity such as "1억5000만", "5,000만" or "3억"; the whole match.
extern const Regex AMOUNT_RE;

/// Every amount of `AMOUNT_RE` in the text, left to right, in units of 만;
/// amounts that do not convert or are not above 0 are left out.
std::vector<std::int64_t> title_amounts(std::string_view text);

} // namespace quorvel::adapters
