#pragma once
// Conversions between the configuration enumerations and generic JSON values,
// for code that edits cfg.json as a document.

#include "records/enums.hpp"

#include <nlohmann/json_fwd.hpp>

namespace quorvel::records {

nlohmann::json cmp_op_to_value(CmpOp op);
nlohmann::json notify_sound_to_value(NotifySound sound);
nlohmann::json font_size_to_value(FontSize size);

/// A string value holding a name, or an object with the name as its only key
/// and null as its value.
Result<WatchDirection> watch_direction_from_value(const nlohmann::json& value);
Result<CmpOp> cmp_op_from_value(const nlohmann::json& value);

} // namespace quorvel::records
