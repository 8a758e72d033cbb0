#pragma once
// The checks of the add-and-edit form's texts before they become a watch
// object: the URL, the limit price and the quantity amount. Each gives the
// value to store or the message the form shows.

#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::form_model {

/// The trimmed URL, or "URL을 입력하세요.", "지원하지 않는 거래소 URL입니다(바로템 등).",
/// "설정 경로를 찾을 수 없습니다." in that order of checks.
[[nodiscard]] Result<std::string> validate_form_url(bool has_config_path, std::string_view url);

/// The limit price of the form's text: every "," removed, then trimmed; none
/// when nothing is left, else a signed 64-bit decimal (an optional sign, then
/// digits only, in range), or the error "지정가는 숫자여야 합니다.".
[[nodiscard]] Result<std::optional<std::int64_t>> validate_limit_price(std::string_view text);

/// The quantity amount of the form's text, read like the limit price; an
/// empty text fails too: "수량은 숫자여야 합니다.".
[[nodiscard]] Result<std::int64_t> validate_quantity(std::string_view text);

} // namespace quorvel::app::form_model
