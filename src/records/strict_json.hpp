#pragma once
// A strict JSON document for the record readers. Unlike a plain parse, it keeps
// every member of an object, repeated keys included, and remembers whether a
// number was written as an integer, so readers can reject what a lenient parse
// would hide.

#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strict_json {

struct Member;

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
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string s;
    std::vector<Value> items;
    std::vector<Member> members; // in text order, repeated keys kept
};

struct Member {
    std::string key;
    Value value;
};

/// Values nested deeper than this are kept only as TooDeep placeholders,
/// which bounds the recursion of everything that walks a document.
inline constexpr int kMaxDepth = 64;

/// Parses one JSON value that fills the whole text, blanks, tabs, line feeds
/// and carriage returns around it aside. A byte-order mark fails.
Result<Value> parse(std::string_view text);

/// One JSON-pointer path step: "/" and the key with '~' and '/' escaped.
std::string pointer_append(std::string_view path, std::string_view key);
std::string pointer_append(std::string_view path, std::size_t index);

/// A human name of the value's kind, for error messages.
std::string_view kind_name(const Value& value);

} // namespace strict_json
