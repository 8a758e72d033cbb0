#pragma once
// Small UTF-8 helpers: validity and character counts (for fields whose width
// is measured in characters, not bytes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
/// above U+10FFFF).
inline bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > text.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)
            || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

/// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD: one
/// replacement for each maximal subsequence that starts a well-formed
/// sequence but is cut short, and one for every other bad byte, as browsers
/// decode. Well-formed text comes back unchanged.
inline std::string to_valid_utf8(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The allowed range of the second byte depends on the first, which
        // rules out overlongs, surrogates and values above U+10FFFF.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len && i + k < bytes.size(); ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
            if (cc < min || cc > max)
                break;
        }
        if (k == len)
            out.append(bytes.substr(i, len));
        else
            out += kReplacement;
        i += k;
    }
    return out;
}

/// The number of characters: bytes that do not continue a UTF-8 sequence.
inline std::size_t utf8_char_count(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

/// `text` followed by blanks up to `width` characters (left-aligned field).
inline std::string pad_right(std::string_view text, std::size_t width)
{
    std::string out(text);
    for (std::size_t n = utf8_char_count(text); n < width; ++n)
        out += ' ';
    return out;
}

/// Blanks up to `width` characters followed by `text` (right-aligned field).
inline std::string pad_left(std::string_view text, std::size_t width)
{
    std::size_t n = utf8_char_count(text);
    std::string out(n < width ? width - n : 0, ' ');
    out += text;
    return out;
}
