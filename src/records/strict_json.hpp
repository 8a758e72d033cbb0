#pragma once
// A strict JSON document for the record readers. Unlike a plain parse, it keeps
// every member of an object, repeated keys included, and remembers whether a
// number was written as an integer, so readers can reject what a lenient parse
// would hide.

#include "core/result.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::records {

namespace strict_json {

struct Member;
struct Value;

/// What an array or an object holds. Kept apart from Value, so that a scalar
/// (most of a document's values) costs only its kind, number and string.
struct Contents {
    std::vector<Value> items;
    std::vector<Member> members; // in text order, repeated keys kept
    /// Items of an array read as a positional record beyond the record's
    /// members: counted, not kept.
    std::size_t skipped_items = 0;
    /// The items of an array read as a list of strings (Shape::Kind::Strings)
    /// while every item is a string; a deque grows without moving them.
    /// Made only for such a list: an empty deque already holds a block.
    std::unique_ptr<std::deque<std::string>> strings;
};

struct Value {
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Int,      // a negative integer, in `i`
        Uint,     // a non-negative integer, in `u`
        Float,    // written with a fraction or exponent, or too large for 64 bits
        String,
        Array,
        Object,
        TooDeep,  // nested deeper than any record reads; its content is dropped
    };

    Kind kind = Kind::Null;
    bool b = false;
    // The number; which member holds it is told by `kind`.
    union {
        std::int64_t i = 0;
        std::uint64_t u;
        double d;
    };
    std::string s;
    /// Set for arrays and objects with anything in them.
    std::unique_ptr<Contents> contents;

    const std::vector<Value>& items() const;
    const std::vector<Member>& members() const;
    std::size_t skipped_items() const;
    const std::deque<std::string>& strings() const;
    /// The contents, made when first written.
    Contents& fill();
};

struct Member {
    std::string key;
    Value value;
};

/// Values nested deeper than this are kept only as TooDeep placeholders,
/// which bounds the recursion of everything that walks a document.
inline constexpr int kMaxDepth = 64;

/// No value that a reader keeps may nest arrays and objects deeper than this
/// (the levels around it included): such a text fails. A value that no
/// reader reads is skipped unbuilt at any depth. The generic document of
/// records/json_document.hpp, which keeps every value, builds and writes it
/// without recursion and needs no such limit.
inline constexpr int kMaxNesting = 512;

struct Shape;

/// One member of a record: its key, whether it must be present, and the
/// shape of its value (nullptr: kept as written).
struct Field {
    std::string_view key;
    bool required = false;
    const Shape* shape = nullptr;
};

/// What a reader reads of a value, so that the parse builds only that and
/// skips the rest without building it.
struct Shape {
    enum class Kind : std::uint8_t {
        Record, // an object of `fields` (other keys skipped) or an array of their values in order
        List, // an array whose every item has the shape `element`
        Map, // an object whose every member value has the shape `element`
        Scalar, // a number, string, boolean or null; an array or object here is kept empty
        Strings, // a List of Scalar whose items are kept in Contents::strings while all are strings
    };
    Kind kind = Kind::Record;
    std::span<const Field> fields {};
    const Shape* element = nullptr;
};

/// Fails with "JSON 구문 오류(바이트 N): 중첩이 512단계를 넘습니다" at the first
/// bracket that opens a level beyond kMaxNesting; a text that is no JSON is
/// left to the parse to reject. Linear, and builds nothing.
Result<void> check_nesting(std::string_view text);

/// Parses one JSON value that fills the whole text, blanks, tabs, line feeds
/// and carriage returns around it aside. A byte-order mark fails, and so does
/// a kept value nested beyond kMaxNesting. With a shape, only what the shape
/// reads is kept: members a record does not name, and the items of a
/// positional record beyond its members, are checked for syntax and dropped
/// unbuilt, without recursion and at any depth.
Result<Value> parse(std::string_view text, const Shape* shape = nullptr);

/// One JSON-pointer path step: "/" and the key with '~' and '/' escaped.
std::string pointer_append(std::string_view path, std::string_view key);
std::string pointer_append(std::string_view path, std::size_t index);

/// A human name of the value's kind, for error messages.
std::string_view kind_name(const Value& value);

} // namespace strict_json

} // namespace quorvel::records
