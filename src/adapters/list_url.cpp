#include "adapters/list_url.hpp"

#include "records/config.hpp"

#include <array>

namespace quorvel::adapters {

std::string_view orderby_value(ListSort sort)
{
    static constexpr std::array<std::string_view, 3> values { "3", "2", "1" };
    return values[static_cast<std::size_t>(sort)];
}

ListSort list_sort_for(const records::Watch& watch)
{
    if (watch.direction == records::WatchDirection::High)
        return ListSort::HighestPrice;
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
    result += url.find('?') == std::string_view::npos ? '?' : '&';
    result += key;
    result += '=';
    result += value;
    return result;
}

} // namespace quorvel::adapters
