/*
 * Defines the barotem row patterns and uses AMOUNT_RE to read every quantity in a title.
 */
#include "adapters/barotem_patterns.hpp"

#include "adapters/amount.hpp"

namespace quorvel::adapters {

constinit const Regex UNIT_PRICE_RE { "(?:천만|백만|십만|억|만)당\\s*([0-9,]+)\\s*원" };
constinit const Regex WON_RE { "([0-9,]+)\\s*원" };
constinit const Regex AMOUNT_RE { "[0-9,]*억[0-9,]*만|[0-9,]+만|[0-9,]+억" };

std::vector<std::int64_t> title_amounts(std::string_view text)
{
    std::vector<std::int64_t> amounts;
    for (const RegexMatch& match : AMOUNT_RE.find_all(text)) {
        auto amount = parse_eok_man_amount(match.group(0));
        // Zero amounts such as "0만" are left out, as are failed conversions; "3억" gives 30000.
        if (amount && *amount > 0)
            amounts.push_back(*amount);
    }
    return amounts;
}

} // namespace quorvel::adapters
