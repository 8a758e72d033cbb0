/*
 * Helpers the record deserializers use to turn a parsed strict_json value into typed fields, with
 * error messages that name the location. open matches a record's object members or array items to
 * its declared members in one pass, checking duplicates, count and required keys. It returns a
 * Fields holding one value pointer and one path per member, and scalar readers then check each
 * value's kind and range. The pointers in Fields point into the parsed Value, which must outlive
 * them.
 */
#include "records/record_reader.hpp"

#include <cstdlib>
#include <limits>

namespace quorvel::records {

namespace record {

Error error_at(std::string_view path, std::string_view what)
{
    // The location follows the message in parentheses, so every reader's error names where it
    // happened.
    return Error(fmt::format("{} (위치 \"{}\")", what, path));
}

static Error wrong_kind(const Value& value, std::string_view path, std::string_view expected)
{
    return error_at(path, fmt::format("{}이(가) 필요합니다({} 발견)", expected,
        strict_json::kind_name(value)));
}

std::size_t Fields::index_of(std::string_view key) const
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].key == key)
            return i;
    }
    // A key missing from the members can only come from the calling code, never from the file, so
    // no error is returned.
    std::abort();
}

Result<Fields> open(const Value& value, std::span<const Member> members, std::string_view path,
    std::string_view record_name)
{
    Fields fields;
    fields.members = members;
    fields.values.assign(members.size(), nullptr);
    fields.paths.resize(members.size());

    if (value.kind == Value::Kind::Object) {
        // Keys that match no member are passed over, so unknown keys are accepted.
        for (const auto& [key, member_value] : value.members()) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].key != key)
                    continue;
                // A key that appears twice fails even when both values are equal.
                if (fields.values[i])
                    return std::unexpected(error_at(path, fmt::format("키 \"{}\" 중복", key)));
                fields.values[i] = &member_value;
                fields.paths[i] = strict_json::pointer_append(path, key);
                break;
            }
        }
        // Required keys are checked only after every member is seen, so their order in the file
        // does not matter.
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].required && !fields.values[i])
                return std::unexpected(
                    error_at(path, fmt::format("필수 키 \"{}\" 없음", members[i].key)));
        }
        return fields;
    }

    if (value.kind == Value::Kind::Array) {
        // Items the parse skipped unbuilt also count toward the length, so a record with 2 members
        // refuses 3 values whether or not the third was built.
        std::size_t count = value.items().size() + value.skipped_items();
        if (count > members.size())
            return std::unexpected(error_at(path,
                fmt::format("{} 레코드의 값은 최대 {}개입니다({}개 발견)", record_name,
                    members.size(), count)));
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Trailing members may be left out. With the six history members, [[], null] fills
            // points and all_time_low and leaves the other four absent.
            if (i < value.items().size()) {
                fields.values[i] = &value.items()[i];
                fields.paths[i] = strict_json::pointer_append(path, i);
            } else if (members[i].required) {
                return std::unexpected(error_at(path,
                    fmt::format("{} 레코드({}개 값)의 필수 값 \"{}\" 없음", record_name,
                        members.size(), members[i].key)));
            }
        }
        return fields;
    }

    return std::unexpected(wrong_kind(value, path, fmt::format("{} 레코드(객체 또는 배열)", record_name)));
}

Result<std::string> read_string(const Value& value, std::string_view path)
{
    if (value.kind != Value::Kind::String)
        return std::unexpected(wrong_kind(value, path, "문자열"));
    return value.s;
}

Result<bool> read_bool(const Value& value, std::string_view path)
{
    if (value.kind != Value::Kind::Bool)
        return std::unexpected(wrong_kind(value, path, "true 또는 false"));
    return value.b;
}

Result<std::uint64_t> read_u64(const Value& value, std::string_view path)
{
    if (value.kind == Value::Kind::Uint)
        return value.u;
    // An Int is refused with a message about the sign rather than about the kind.
    if (value.kind == Value::Kind::Int)
        return std::unexpected(error_at(path, "음수가 아닌 정수가 필요합니다"));
    return std::unexpected(wrong_kind(value, path, "정수"));
}

Result<std::int64_t> read_i64(const Value& value, std::string_view path)
{
    if (value.kind == Value::Kind::Int)
        return value.i;
    if (value.kind == Value::Kind::Uint) {
        // For example 2^63 arrives as Uint and is refused, while 2^63 − 1 passes.
        if (value.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(error_at(path, "정수가 64비트 범위를 벗어납니다"));
        return static_cast<std::int64_t>(value.u);
    }
    return std::unexpected(wrong_kind(value, path, "정수"));
}

Result<std::uint8_t> read_u8(const Value& value, std::string_view path)
{
    if (value.kind == Value::Kind::Uint && value.u <= 255)
        return static_cast<std::uint8_t>(value.u);
    // For example 300 gets the range message and a string gets the kind message.
    if (value.kind == Value::Kind::Uint || value.kind == Value::Kind::Int)
        return std::unexpected(error_at(path, "0부터 255까지의 정수가 필요합니다"));
    return std::unexpected(wrong_kind(value, path, "정수"));
}

Result<double> read_f64(const Value& value, std::string_view path)
{
    switch (value.kind) {
    case Value::Kind::Float:
        return value.d;
    // Integers are accepted where a number is wanted; beyond 2^53 they round to the nearest
    // double.
    case Value::Kind::Int:
        return static_cast<double>(value.i);
    case Value::Kind::Uint:
        return static_cast<double>(value.u);
    default:
        return std::unexpected(wrong_kind(value, path, "숫자"));
    }
}

Result<std::vector<std::string>> read_string_list(const Value& value, std::string_view path)
{
    if (value.kind != Value::Kind::Array)
        return std::unexpected(wrong_kind(value, path, "문자열 배열"));
    const auto& strings = value.strings();
    // When strings() holds the array's text it is copied directly. Otherwise each item goes
    // through read_string, whose error names that item's index.
    if (!strings.empty())
        return std::vector<std::string>(strings.begin(), strings.end());
    const auto& items = value.items();
    std::vector<std::string> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        out.push_back(TRY(read_string(items[i], strict_json::pointer_append(path, i))));
    return out;
}

} // namespace record

} // namespace quorvel::records
