#pragma once
// Text rules that every subsystem shares, each under its own name: UTF-8
// decoding (validity, repair, character counts and padding), the two ways of
// trimming (ASCII blanks for the maker's files and manifests, Unicode white
// space for page text and what users type), and hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// ---------------------------------------------------------------------------
// UTF-8

/// One step of UTF-8 decoding at a position.
struct Utf8Char {
    /// The character, when `valid`.
    std::uint32_t code_point = 0;
    /// How many bytes the step covers: the whole character when `valid`,
    /// else the maximal ill-formed subsequence (at least one byte).
    std::size_t length = 1;
    bool valid = false;
};

/// Decodes the character that starts at byte `i` of `text` (`i` < size).
/// Overlongs, surrogates and values above U+10FFFF are ill-formed; the
/// allowed range of the second byte depends on the first, so an ill-formed
/// step covers the bytes that started a well-formed sequence before it broke
/// off, as browsers decode.
inline Utf8Char decode_utf8_char(std::string_view text, std::size_t i)
{
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return { c, 1, true };
    std::size_t len = 0;
    std::uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return {};
    }
    std::size_t k = 1;
    for (; k < len && i + k < text.size(); ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (cc < min || cc > max)
            break;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (k != len)
        return { 0, k, false };
    return { cp, len, true };
}

/// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
/// above U+10FFFF).
inline bool is_valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        Utf8Char step = decode_utf8_char(text, i);
        if (!step.valid)
            return false;
        i += step.length;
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
    for (std::size_t i = 0; i < bytes.size();) {
        Utf8Char step = decode_utf8_char(bytes, i);
        if (step.valid)
            out.append(bytes.substr(i, step.length));
        else
            out += kReplacement;
        i += step.length;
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

// ---------------------------------------------------------------------------
// Trimming and splitting

/// `text` without the ASCII blanks (space, tab, line feed, vertical tab, form
/// feed, carriage return) at both ends. The rule of the maker's files: update
/// manifests, signatures, digests, version notices and the usage-ping state.
inline std::string_view trim_ascii_space(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

/// True for the characters of the Unicode White_Space property.
constexpr bool is_unicode_space(std::uint32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F
        || cp == 0x205F || cp == 0x3000;
}

/// Length of the Unicode white-space character at byte `i`, or 0 when none
/// stands there.
inline std::size_t unicode_space_at(std::string_view text, std::size_t i)
{
    Utf8Char step = decode_utf8_char(text, i);
    return step.valid && is_unicode_space(step.code_point) ? step.length : 0;
}

/// `text` without the Unicode white space at both ends. The rule of page text
/// (pages put no-break and ideographic spaces around their values) and of
/// what users type into the window.
inline std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = unicode_space_at(text, begin);
        if (len == 0)
            break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // White space is at most three bytes long in UTF-8.
        std::size_t found = 0;
        for (std::size_t len = 1; len <= 3 && len <= end - begin; ++len) {
            if (unicode_space_at(text, end - len) == len) {
                found = len;
                break;
            }
        }
        if (found == 0)
            break;
        end -= found;
    }
    return text.substr(begin, end - begin);
}

/// The pieces of `text` between runs of Unicode white space (no empty pieces).
inline std::vector<std::string_view> split_unicode_space(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t piece_start = 0;
    while (i < text.size()) {
        std::size_t len = unicode_space_at(text, i);
        if (len != 0) {
            if (i > piece_start)
                pieces.push_back(text.substr(piece_start, i - piece_start));
            i += len;
            piece_start = i;
        } else {
            ++i;
        }
    }
    if (text.size() > piece_start)
        pieces.push_back(text.substr(piece_start));
    return pieces;
}

// ---------------------------------------------------------------------------
// Hexadecimal

/// The value of one hexadecimal digit (upper or lower case), -1 for any
/// other character.
constexpr int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

enum class HexCase { lower, upper };

/// Appends `byte` as two hexadecimal digits.
inline void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters)
{
    const char* digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

/// `bytes` as two lower-case hexadecimal digits each.
inline std::string to_hex_lower(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        append_hex_byte(out, b, HexCase::lower);
    return out;
}

/// The bytes that `text` spells as pairs of hexadecimal digits (either
/// case); none for an odd length or any other character. Nothing is trimmed.
inline std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hex_digit_value(text[i]);
        int low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

/// Every ASCII letter, digit, "-", ".", "_" and "~" stands for itself; every
/// other byte is written as "%" and two upper-case hexadecimal digits.
inline std::string percent_encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            append_hex_byte(out, c, HexCase::upper);
        }
    }
    return out;
}

} // namespace quorvel
