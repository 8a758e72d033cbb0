#pragma once
// Amounts written the Korean way, shared by all adapters: digit runs with
// thousands separators and the large-number units 억 (100,000,000) and
// 만 (10,000). Quantities come out in units of 만: 1억 is 10000.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::adapters {

/// The ASCII digits of `text` (everything else dropped) read as one decimal
/// number; absent when there is no digit or the number exceeds int64.
std::optional<std::int64_t> parse_digits_i64(std::string_view text);

/// The run of ASCII digits that ends right before the first `unit` character;
/// absent when the unit is missing, not preceded by a digit, or the number
/// exceeds int64.
std::optional<std::int64_t> amount_before_unit(std::string_view text, char32_t unit);

/// An amount such as "1억5000만" or "5,000만" in units of 만: the 억 number
/// times 10000 plus the 만 number, each taken before the first of its unit in
/// the comma-free text. Absent when neither applies. Overflow wraps around.
std::optional<std::int64_t> parse_eok_man_amount(std::string_view text);

/// The ASCII digits at the start of `text` (empty when it starts otherwise).
std::string leading_digits(std::string_view text);

} // namespace quorvel::adapters
