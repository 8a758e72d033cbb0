#pragma once
// Writes JSON text in the system's two layouts: pretty (two-blank indent, one
// member or element per line, "[]" for an empty array) and compact (no
// whitespace at all). Strings keep their UTF-8 bytes; only the quotation mark,
// the reverse solidus and control characters are escaped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::records {

class JsonWriter {
public:
    enum class Layout { Pretty, Compact };

    explicit JsonWriter(Layout layout) : layout_(layout) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    /// The key of the next member of the current object.
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void unsigned_integer(std::uint64_t number);
    /// The shortest text that reads back to the same value, always with a
    /// decimal point or exponent (1 is written 1.0).
    void number(double number);
    void boolean(bool value);
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    Layout layout_;
    std::string out_;
    std::vector<bool> has_items_; // one entry per open container
    bool after_key_ = false;

    void open(char bracket);
    void close(char bracket);
    void before_value();
    void newline_and_indent(std::size_t depth);
};

/// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);
/// Appends the shortest round-trip text of `number` as nlohmann's `dump`
/// writes it (0.0001, 100000.0, 1e-05); null for infinities and NaN.
void append_json_double(std::string& out, double number);

} // namespace quorvel::records
