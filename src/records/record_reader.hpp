#pragma once
// Shared rules of the record readers: a record is a JSON object (keys in any
// order, unknown keys skipped, a repeated known key rejected) or a positional
// array of its members' values in declared order.

#include "records/enums.hpp"
#include "records/strict_json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::records {

namespace record {

using strict_json::Value;

/// A declared member of a record; its shape tells the parse what to build.
using Member = strict_json::Field;

/// The shape of a record with the given members, for strict_json::parse.
constexpr strict_json::Shape record_shape(std::span<const Member> members)
{
    return strict_json::Shape { strict_json::Shape::Kind::Record, members, nullptr };
}

/// A value read as one number, string, boolean or null.
inline constexpr strict_json::Shape kScalarShape { strict_json::Shape::Kind::Scalar, {}, nullptr };
/// An enumeration (read_enum): a name, or an object of names to null.
inline constexpr strict_json::Shape kEnumShape { strict_json::Shape::Kind::Map, {}, &kScalarShape };
/// A list of strings (read_string_list), kept as plain strings while every
/// item is one.
inline constexpr strict_json::Shape kStringListShape { strict_json::Shape::Kind::Strings, {},
    &kScalarShape };

/// The shape of a list (or, with `Kind::Map`, a map) of `element`.
constexpr strict_json::Shape list_shape(const strict_json::Shape* element,
    strict_json::Shape::Kind kind = strict_json::Shape::Kind::List)
{
    return strict_json::Shape { kind, {}, element };
}

/// The members found in one record: for each declared member, its value (or
/// nullptr when absent) and the JSON pointer of that value.
struct Fields {
    std::span<const Member> members;
    std::vector<const Value*> values;
    std::vector<std::string> paths;

    /// Assigns `target` from the member `key` through `read` when the record
    /// has that member; leaves it as it is otherwise.
    template <class T, class F>
    Result<void> take(std::string_view key, T& target, F read) const
    {
        std::size_t index = index_of(key);
        if (const Value* value = values[index])
            target = TRY(read(*value, paths[index]));
        return {};
    }

    /// The position of the declared member `key`. Asking for a key the record
    /// does not declare is a fault of the reader itself and aborts.
    std::size_t index_of(std::string_view key) const;
};

/// Opens `value` as the record `record_name` with the given members.
Result<Fields> open(const Value& value, std::span<const Member> members, std::string_view path,
    std::string_view record_name);

/// An error located at a JSON pointer.
Error error_at(std::string_view path, std::string_view what);

Result<std::string> read_string(const Value& value, std::string_view path);
Result<bool> read_bool(const Value& value, std::string_view path);
Result<std::uint64_t> read_u64(const Value& value, std::string_view path);
Result<std::int64_t> read_i64(const Value& value, std::string_view path);
Result<std::uint8_t> read_u8(const Value& value, std::string_view path);
/// Any JSON number, integers included.
Result<double> read_f64(const Value& value, std::string_view path);
Result<std::vector<std::string>> read_string_list(const Value& value, std::string_view path);

/// An enumeration: its name as a string, or an object whose only member has
/// the name as its key and null as its value.
template <class E>
Result<E> read_enum(const Value& value, std::string_view path)
{
    std::string_view name;
    if (value.kind == Value::Kind::String) {
        name = value.s;
    } else if (value.kind == Value::Kind::Object && value.members().size() == 1
        && value.members()[0].value.kind == Value::Kind::Null) {
        name = value.members()[0].key;
    } else {
        return std::unexpected(error_at(path,
            fmt::format("열거값은 문자열 또는 {{\"이름\": null}} 객체여야 합니다({} 발견)",
                strict_json::kind_name(value))));
    }
    auto variant = enum_from_name<E>(name);
    if (!variant)
        return std::unexpected(error_at(path, variant.error().message()));
    return *variant;
}

/// Null reads as absent; anything else by `read`.
template <class F>
auto read_optional(const Value& value, std::string_view path, F read)
    -> Result<std::optional<typename decltype(read(value, path))::value_type>>
{
    using T = typename decltype(read(value, path))::value_type;
    if (value.kind == Value::Kind::Null)
        return std::optional<T> {};
    auto inner = read(value, path);
    if (!inner)
        return std::unexpected(std::move(inner).error());
    return std::optional<T> { std::move(*inner) };
}

/// `read` made into a reader of an optional value (null reads as absent).
template <class F>
auto optional_of(F read)
{
    return [read](const Value& value, std::string_view path) { return read_optional(value, path, read); };
}

} // namespace record

} // namespace quorvel::records
