#pragma once
// The window's editing of cfg.json works on the file as a generic JSON
// document: it is read whole by the watch loop's rules, changed, and written
// back whole with every object's keys sorted, so keys no record defines
// survive, at any depth.

#include "core/result.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace quorvel::app::form_model {

/// Reads and parses the configuration file by the watch loop's rules (a
/// file the loop reads is read here). Errors: "설정 읽기 실패: {}",
/// "설정 파싱 실패: {}".
[[nodiscard]] Result<nlohmann::json> read_config_value(std::string_view path);

/// Writes the document in pretty form (two-space indentation, sorted keys, no
/// final line break) through the atomic writer: a symlinked file keeps its
/// link and the file keeps its mode. Errors: "저장 직렬화 실패: {}",
/// "설정 쓰기 실패: {}". The folder is not created.
[[nodiscard]] Result<void> write_config_value(
    std::string_view path, const nlohmann::json& document);

} // namespace quorvel::app::form_model
