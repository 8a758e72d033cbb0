/*
 * Reads decimal numbers and Korean 억/만 amounts out of page text. Each number goes through
 * read_decimal: parse_digits_i64 hands it every digit of a text, amount_before_unit hands it the
 * digit run that ends at a unit found by its UTF-8 bytes, and parse_eok_man_amount combines the 억
 * and 만 runs of a comma-free copy.
 */
#include "adapters/amount.hpp"

namespace quorvel::adapters {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// Reads a run of ASCII digits; absent when it is empty or exceeds int64.
std::optional<std::int64_t> read_decimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t value = 0;
    for (char c : digits) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so value * 10 + digit never passes INT64_MAX.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<std::int64_t>(value);
}

// Yields the UTF-8 bytes that text.find needs; 만 and 억 take the three-byte branch.
std::string utf8_of(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

std::optional<std::int64_t> parse_digits_i64(std::string_view text)
{
    std::string digits;
    // Digits are taken across any gap: "a1b2" gives 12.
    for (char c : text) {
        if (is_digit(c))
            digits += c;
    }
    return read_decimal(digits);
}

std::optional<std::int64_t> amount_before_unit(std::string_view text, char32_t unit)
{
    std::size_t at = text.find(utf8_of(unit));
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t begin = at;
    // A unit with no digit right before it leaves an empty run, and so no value.
    while (begin > 0 && is_digit(text[begin - 1]))
        --begin;
    return read_decimal(text.substr(begin, at - begin));
}

std::optional<std::int64_t> parse_eok_man_amount(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (char c : text) {
        if (c != ',')
            plain += c;
    }
    auto eok = amount_before_unit(plain, U'억');
    auto man = amount_before_unit(plain, U'만');
    // "1억5000만" goes on to 1 * 10000 + 5000 = 15000; "3억" alone goes on to 30000, a missing 만
    // counting as 0.
    if (!eok)
        return man;
    // Huge 억 numbers wrap around (two's complement) instead of overflowing.
    std::uint64_t sum
        = static_cast<std::uint64_t>(*eok) * 10000u + static_cast<std::uint64_t>(man.value_or(0));
    return static_cast<std::int64_t>(sum);
}

std::string leading_digits(std::string_view text)
{
    std::size_t n = 0;
    // "12abc" gives "12".
    while (n < text.size() && is_digit(text[n]))
        ++n;
    return std::string(text.substr(0, n));
}

} // namespace quorvel::adapters
