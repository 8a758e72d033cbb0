#pragma once
// Text from web pages (titles, extras, ids, seller names) printed on a
// terminal: control characters become visible escapes, so a page can neither
// drive the terminal (ESC, BEL sequences) nor forge a line of output (a
// newline inside an id).

#include <cstdio>
#include <string>
#include <string_view>

/// `text` with every C0 control, DEL and C1 control written as a visible
/// escape: "\n", "\r", "\t", "\x1b" for the C0 ones and DEL, "\u0085" for the
/// C1 ones (U+0080..U+009F). Everything else, invalid UTF-8 included, is
/// copied unchanged.
inline std::string console_safe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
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
