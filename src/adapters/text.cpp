#include "adapters/text.hpp"

#include "core/utf8.hpp"

#include <cstdint>

namespace {

/// Decodes the well-formed UTF-8 sequence at `i`; returns its length, or 0
/// when the bytes there do not form one.
std::size_t decode_at(std::string_view text, std::size_t i, std::uint32_t& cp)
{
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF
        || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

/// The White_Space property of Unicode.
bool is_space_code_point(std::uint32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F
        || cp == 0x205F || cp == 0x3000;
}

/// Length of the white-space character at `i`, or 0 when none stands there.
std::size_t space_at(std::string_view text, std::size_t i)
{
    std::uint32_t cp = 0;
    std::size_t len = decode_at(text, i, cp);
    return len != 0 && is_space_code_point(cp) ? len : 0;
}

/// Length of the white-space character that ends at `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end)
{
    // White space is at most three bytes long in UTF-8.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        if (space_at(text, end - len) == len)
            return len;
    }
    return 0;
}

} // namespace

std::string_view trim_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = space_at(text, begin);
        if (len == 0)
            break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t len = space_before(text, end);
        if (len == 0)
            break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_space(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t piece_start = 0;
    while (i < text.size()) {
        std::size_t len = space_at(text, i);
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
