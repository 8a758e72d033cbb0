/*
 * Converts configuration enums to JSON string values by their lower-case names, and reads two of
 * them back. A read accepts either a bare name string or an object with that name as its only key
 * and null as its value, and both readers share one template.
 */
#include "records/enum_values.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::records {

nlohmann::json cmp_op_to_value(CmpOp op) { return std::string(enum_name(op)); }
nlohmann::json notify_sound_to_value(NotifySound sound) { return std::string(enum_name(sound)); }
nlohmann::json font_size_to_value(FontSize size) { return std::string(enum_name(size)); }

template <class E>
static Result<E> enum_from_value(const nlohmann::json& value)
{
    if (value.is_string())
        return enum_from_name<E>(value.get_ref<const std::string&>());
    // For example {"low": null} gives WatchDirection::Low, while {"low": 1} fails naming "low".
    // Both {} and an object with two keys fail before any name is looked up.
    if (value.is_object()) {
        if (value.size() != 1)
            return fail("키가 하나인 객체가 필요합니다");
        auto member = value.begin();
        if (!member.value().is_null())
            return fail(fmt::format("\"{}\"의 값은 null이어야 합니다", member.key()));
        return enum_from_name<E>(member.key());
    }
    return fail("문자열 또는 객체가 필요합니다");
}

Result<WatchDirection> watch_direction_from_value(const nlohmann::json& value)
{
    return enum_from_value<WatchDirection>(value);
}

Result<CmpOp> cmp_op_from_value(const nlohmann::json& value)
{
    return enum_from_value<CmpOp>(value);
}

} // namespace quorvel::records
