#pragma once
// Text from web pages (titles, extras, ids, seller names) printed on a
// terminal: control characters become visible escapes, so a page can neither
// drive the terminal (ESC, BEL sequences) nor forge a line of output (a
// newline inside an id).

#include "core/text.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

/// The code point of the format character that starts `text` at `i`, with
/// its length in bytes; 0 when there is none. These are the bidirectional
/// formatting characters (U+061C, U+200E, U+200F, U+202A..U+202E,
/// U+2066..U+2069), the line and paragraph separators (U+2028, U+2029), the
/// zero-width space, non-joiner and joiner (U+200B..U+200D), the word joiner
/// (U+2060) and the zero-width no-break space (U+FEFF).
inline std::pair<char32_t, std::size_t> format_char_at(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (byte(0) == 0xD8 && byte(1) == 0x9C)
        return { 0x061C, 2 };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return { 0xFEFF, 3 };
    if (byte(0) != 0xE2 || byte(1) < 0x80 || byte(1) > 0x81 || byte(2) < 0x80 || byte(2) > 0xBF)
        return { 0, 0 };
    const char32_t point = 0x2000 + ((byte(1) & 0x3F) << 6) + (byte(2) & 0x3F);
    const bool format = (point >= 0x200B && point <= 0x200F) || point == 0x2028 || point == 0x2029
        || (point >= 0x202A && point <= 0x202E) || point == 0x2060
        || (point >= 0x2066 && point <= 0x2069);
    return format ? std::pair<char32_t, std::size_t> { point, 3 }
                  : std::pair<char32_t, std::size_t> { 0, 0 };
}

/// `text` with every C0 control, DEL and C1 control written as a visible
/// escape: "\n", "\r", "\t", "\x1b" for the C0 ones and DEL, "\u0085" for the
/// C1 ones (U+0080..U+009F). The format characters of format_char_at are
/// escaped the same way ("\u202e"): an override or isolate in a title would
/// otherwise reorder the rest of its line on the terminal, prices included,
/// the marks (U+200E, U+200F, U+061C) move neutral text such as digits, a
/// line or paragraph separator breaks a line in two on some terminals, and
/// the zero-width ones hide text or make two titles look alike.
/// Everything else, invalid UTF-8 included, is copied unchanged.
inline std::string console_safe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (auto [point, length] = format_char_at(text, i); length > 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(point));
            out += buf;
            i += length - 1;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else if (c == 0xC2 && i + 1 < text.size()
            && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            out += buf;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

/// `text` as valid UTF-8 (ill-formed bytes become U+FFFD) without C0
/// controls other than line feed and tab, without DEL and C1 controls
/// (U+0080..U+009F) and without the noncharacters U+FFFE and U+FFFF: what
/// is left can be stored, drawn, and written into an XML document.
inline std::string without_control_chars(std::string_view text)
{
    const std::string valid = to_valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        auto c = static_cast<unsigned char>(valid[i]);
        auto next = [&](std::size_t k) {
            return i + k < valid.size() ? static_cast<unsigned char>(valid[i + k]) : 0;
        };
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            continue;
        if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            ++i;
            continue;
        }
        if (c == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace quorvel
