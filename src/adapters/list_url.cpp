/*
 * Maps a watch to the sort order of its list and that order's "orderby" value, edits one query
 * parameter of a URL by plain string search, and tells whether two URLs name the same list page.
 * set_query_param either hands an empty value to remove_query_param, replaces the value after the
 * first "?key=" or "&key=", or appends the pair. same_list_page reduces each URL to a PageAddress
 * through page_address, which uses ascii_lower and percent_decoded, and compares the fields. No
 * state is shared between calls.
 */
#include "adapters/list_url.hpp"

#include "records/config.hpp"

#include <array>
#include <optional>

namespace quorvel::adapters {

std::string_view orderby_value(ListSort sort)
{
    // Indexed by the enumerator's value: the first enumerator of ListSort maps to "3", the second
    // to "2", the third to "1".
    static constexpr std::array<std::string_view, 3> values { "3", "2", "1" };
    return values[static_cast<std::size_t>(sort)];
}

ListSort list_sort_for(const records::Watch& watch)
{
    if (watch.direction == records::WatchDirection::High)
        return ListSort::HighestPrice;
    // A High watch returns before this test, so it gets HighestPrice even with a maximum price
    // set.
    if (!watch.criteria.max_price && !watch.notify_new_lowest)
        return ListSort::Newest;
    return ListSort::LowestPrice;
}

static std::string remove_query_param(std::string_view url, std::string_view key)
{
    std::size_t question = url.find('?');
    if (question == std::string_view::npos)
        return std::string(url);
    std::string_view base = url.substr(0, question);
    std::string_view query = url.substr(question + 1);

    std::string kept;
    bool any_kept = false;
    // Every piece between '&' separators counts, empty ones included.
    for (std::size_t start = 0;;) {
        std::size_t amp = query.find('&', start);
        std::string_view piece
            = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        // A piece is dropped only when "key=" starts it: with key "page", "page=2" and "page=" go,
        // while "page" and "pages=1" stay.
        bool drop = piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=';
        if (!drop) {
            if (any_kept)
                kept += '&';
            kept += piece;
            any_kept = true;
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }

    std::string result(base);
    // When every piece was dropped, the '?' goes too: "a?page=2" without "page" becomes "a".
    if (any_kept) {
        result += '?';
        result += kept;
    }
    return result;
}

std::string set_query_param(std::string_view url, std::string_view key, std::string_view value)
{
    if (value.empty())
        return remove_query_param(url, key);

    // The needle carries its separator, so key "page" does not match inside "xpage=". With
    // "a?sort=1&page=2", "?page=" is absent and "&page=" is found. The value then runs to the
    // URL's end, which gives "a?sort=1&page=3".
    for (char separator : { '?', '&' }) {
        std::string needle;
        needle += separator;
        needle += key;
        needle += '=';
        std::size_t found = url.find(needle);
        if (found == std::string_view::npos)
            continue;
        std::size_t region = found + needle.size();
        std::size_t region_end = url.find('&', region);
        if (region_end == std::string_view::npos)
            region_end = url.size();
        std::string result(url.substr(0, region));
        result += value;
        result += url.substr(region_end);
        return result;
    }

    std::string result(url);
    // '?' starts a new query and '&' extends one: "a" becomes "a?page=3", while "a?x=1" becomes
    // "a?x=1&page=3".
    result += url.find('?') == std::string_view::npos ? '?' : '&';
    result += key;
    result += '=';
    result += value;
    return result;
}

namespace {

// What of a URL tells which page it is.
struct PageAddress {
    std::string host;
    std::string port;
    std::string path;
};

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The browser percent-encodes what the address bar shows decoded (Hangul,
// blanks): both forms name one path.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only '%' followed by two hex digits is decoded, so "%20" gives a blank. A lone '%' or
        // "%zz" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0
            && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<PageAddress> page_address(std::string_view url)
{
    std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::nullopt;
    std::string scheme;
    for (char c : url.substr(0, scheme_end))
        scheme += ascii_lower(c);
    std::string_view rest = url.substr(scheme_end + 3);
    std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view after
        = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // User information runs up to the last '@' of the authority and is dropped with it.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    PageAddress address;
    // A port follows the last ':' outside an IPv6 literal's brackets.
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.rfind(']');
    // In "[::1]" the last ':' lies before ']', so there is no port. In "Example.com:443" the port
    // is "443", and it is cleared below for https.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        address.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    if ((scheme == "http" && address.port == "80") || (scheme == "https" && address.port == "443"))
        address.port.clear();
    for (char c : authority)
        address.host += ascii_lower(c);
    if (address.host.starts_with("www."))
        address.host.erase(0, 4);

    std::string_view path = after.substr(0, after.find_first_of("?#"));
    address.path = percent_decoded(path);
    // Every trailing '/' goes, so "/list/" matches "/list", and "" matches "/".
    while (!address.path.empty() && address.path.back() == '/')
        address.path.pop_back();
    return address;
}

} // namespace

bool same_list_page(std::string_view address, std::string_view list_url)
{
    auto found = page_address(address);
    auto asked = page_address(list_url);
    // A URL without "://" gives no address, so the comparison fails whichever side it is on.
    return found && asked && found->host == asked->host && found->port == asked->port
        && found->path == asked->path;
}

} // namespace quorvel::adapters
