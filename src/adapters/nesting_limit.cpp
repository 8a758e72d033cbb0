#include "adapters/nesting_limit.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace html {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_void(std::string_view name)
{
    return one_of(name, { "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                            "source", "track", "wbr", "param", "keygen", "frame", "basefont", "bgsound" });
}

// Whether a start tag `name` ends an open element `open_name`, as a new list
// item ends the previous one or a new row ends the open cell and row.
bool implicitly_closes(std::string_view name, std::string_view open_name)
{
    if (name == "li" || name == "p" || name == "option")
        return open_name == name;
    if (name == "dt" || name == "dd")
        return open_name == "dt" || open_name == "dd";
    if (name == "td" || name == "th")
        return open_name == "td" || open_name == "th";
    if (name == "tr")
        return open_name == "td" || open_name == "th" || open_name == "tr";
    return false;
}

bool has_raw_text(std::string_view name)
{
    return one_of(name, { "script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                            "noframes", "plaintext" });
}

// Finds `needle` from `from`, ignoring ASCII case; npos when absent.
std::size_t find_ignoring_case(std::string_view haystack, std::string_view needle, std::size_t from)
{
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
        needle.begin(), needle.end(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    return it == haystack.end() ? std::string_view::npos
                                : static_cast<std::size_t>(it - haystack.begin());
}

} // namespace

std::size_t nesting_cut(std::string_view source, std::size_t max_depth)
{
    // Only the innermost open elements are searched for an end tag's match:
    // enough for real pages, and it keeps the scan linear.
    constexpr std::size_t kSearchedOpen = 8;
    std::vector<std::string> open;
    std::size_t i = 0;
    while ((i = source.find('<', i)) != std::string_view::npos) {
        const std::size_t tag_start = i;
        if (source.compare(i, 4, "<!--") == 0) {
            std::size_t end = source.find("-->", i + 4);
            if (end == std::string_view::npos)
                break;
            i = end + 3;
            continue;
        }
        bool end_tag = i + 1 < source.size() && source[i + 1] == '/';
        std::size_t name_start = i + (end_tag ? 2 : 1);
        if (name_start >= source.size() || !is_ascii_alpha(source[name_start])) {
            i = name_start;
            continue;
        }
        std::size_t name_end = name_start;
        std::string name;
        while (name_end < source.size() && source[name_end] != '>' && source[name_end] != '/'
            && source[name_end] != ' ' && source[name_end] != '\t' && source[name_end] != '\n'
            && source[name_end] != '\r' && source[name_end] != '\f') {
            name += ascii_lower(source[name_end]);
            ++name_end;
        }
        std::size_t tag_end = source.find('>', name_end);
        if (tag_end == std::string_view::npos)
            break;
        i = tag_end + 1;

        if (end_tag) {
            std::size_t searched = std::min(open.size(), kSearchedOpen);
            for (std::size_t k = 1; k <= searched; ++k) {
                if (open[open.size() - k] == name) {
                    open.resize(open.size() - k);
                    break;
                }
            }
            continue;
        }
        bool self_closing = tag_end > name_end && source[tag_end - 1] == '/';
        if (is_void(name) || self_closing)
            continue;
        if (has_raw_text(name)) {
            std::size_t close = find_ignoring_case(source, "</" + name, i);
            if (close == std::string_view::npos)
                break;
            i = close;
            continue;
        }
        while (!open.empty() && implicitly_closes(name, open.back()))
            open.pop_back();
        open.push_back(std::move(name));
        if (open.size() > max_depth)
            return tag_start;
    }
    return source.size();
}

} // namespace html
