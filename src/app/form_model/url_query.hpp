#pragma once
// Reading the query of a list URL as the form does: the pairs between the
// first "?" and the next, nothing percent-decoded.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app::form_model {

/// Calls `visit(name, value)` for each piece of the query of `url` that holds
/// an "=", in order, until `visit` returns false. The query is the part
/// between the first "?" and the next "?" (or the end); pieces are split at
/// "&" and at their first "="; nothing is percent-decoded.
template <class Visit> void for_each_query_pair(std::string_view url, Visit&& visit)
{
    auto start = url.find('?');
    if (start == std::string_view::npos)
        return;
    std::string_view query = url.substr(start + 1);
    query = query.substr(0, query.find('?'));
    while (true) {
        auto amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        auto eq = piece.find('=');
        if (eq != std::string_view::npos && !visit(piece.substr(0, eq), piece.substr(eq + 1)))
            return;
        if (amp == std::string_view::npos)
            return;
        query.remove_prefix(amp + 1);
    }
}

/// The value of the first query pair of `url` named `key` whose value is not
/// empty (see for_each_query_pair); nullopt when there is none.
inline std::optional<std::string> query_param(std::string_view url, std::string_view key)
{
    std::optional<std::string> found;
    for_each_query_pair(url, [&](std::string_view name, std::string_view value) {
        if (name == key && !value.empty()) {
            found = std::string(value);
            return false;
        }
        return true;
    });
    return found;
}

} // namespace quorvel::app::form_model
