// The checks of the add-and-edit form's texts before they become a watch
// object.

#include "app/form_model/watch_form_validation.hpp"

#include "adapters/registry.hpp"
#include "core/text.hpp"

#include <limits>

namespace quorvel::app::form_model {

Result<std::string> validate_form_url(bool has_config_path, std::string_view url)
{
    std::string_view trimmed = trim_unicode_space(url);
    if (trimmed.empty())
        return fail("URL을 입력하세요.");
    if (adapters::adapter_for_url(trimmed) == nullptr)
        return fail("지원하지 않는 거래소 URL입니다(바로템 등).");
    if (!has_config_path)
        return fail("설정 경로를 찾을 수 없습니다.");
    return std::string(trimmed);
}

namespace {

// A signed 64-bit decimal: an optional sign, then digits only, in range.
std::optional<std::int64_t> parse_i64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate as a negative number, whose range is one larger.
    std::int64_t value = 0;
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        int digit = c - '0';
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The form's number texts: commas removed, then trimmed.
std::string without_commas_trimmed(std::string_view text)
{
    std::string without_commas;
    for (char c : text)
        if (c != ',')
            without_commas += c;
    return std::string(trim_unicode_space(without_commas));
}

} // namespace

Result<std::optional<std::int64_t>> validate_limit_price(std::string_view text)
{
    std::string number = without_commas_trimmed(text);
    if (number.empty())
        return std::optional<std::int64_t>();
    auto value = parse_i64(number);
    if (!value)
        return fail("지정가는 숫자여야 합니다.");
    return value;
}

Result<std::int64_t> validate_quantity(std::string_view text)
{
    auto amount = parse_i64(without_commas_trimmed(text));
    if (!amount)
        return fail("수량은 숫자여야 합니다.");
    return *amount;
}

} // namespace quorvel::app::form_model
