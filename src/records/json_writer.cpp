/*
 * Builds JSON text in one string, appending as each call arrives. Every value, container and key
 * call first runs before_value, which adds the comma and, in the pretty layout, the line break and
 * indent, except for a value right after a key. A stack of flags, one per open container, records
 * whether that container has had an item yet, so close knows whether to break the line before the
 * bracket. Callers must pair begin and end calls and give a key before each object member.
 */
#include "records/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quorvel::records {

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_json_double(std::string& out, double number)
{
    // JSON has no spelling for infinities or NaN.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // The same spelling as the JSON library that edits cfg.json as a
    // document (0.0001, 100000.0, 1e-05), so both writers agree.
    out += nlohmann::json(number).dump();
}

void JsonWriter::newline_and_indent(std::size_t depth)
{
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void JsonWriter::before_value()
{
    // A value after a key shares its line and takes no comma, because the key already did the
    // separating.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // The top-level value has no container, so nothing precedes it.
    if (has_items_.empty())
        return;
    if (has_items_.back())
        out_ += ',';
    has_items_.back() = true;
    if (layout_ == Layout::Pretty)
        newline_and_indent(has_items_.size());
}

void JsonWriter::key(std::string_view name)
{
    before_value();
    append_json_string(out_, name);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::open(char bracket)
{
    before_value();
    out_ += bracket;
    has_items_.push_back(false);
}

void JsonWriter::close(char bracket)
{
    bool had_items = has_items_.back();
    has_items_.pop_back();
    // An empty container closes right after its opening bracket, giving "[]" or "{}". Otherwise
    // the closing bracket goes on its own line at the parent's depth.
    if (had_items && layout_ == Layout::Pretty)
        newline_and_indent(has_items_.size());
    out_ += bracket;
}

void JsonWriter::string(std::string_view text)
{
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::integer(std::int64_t number)
{
    before_value();
    out_ += std::to_string(number);
}

void JsonWriter::unsigned_integer(std::uint64_t number)
{
    before_value();
    out_ += std::to_string(number);
}

void JsonWriter::number(double number)
{
    before_value();
    append_json_double(out_, number);
}

void JsonWriter::boolean(bool value)
{
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null()
{
    before_value();
    out_ += "null";
}

} // namespace quorvel::records
