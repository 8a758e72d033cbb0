#pragma once
// List URLs: the sort order a watch asks for, its "orderby" value, and the
// query editor that writes parameters into list URLs.

#include "adapters/site_adapter.hpp"

#include <string>
#include <string_view>

namespace quorvel::records {
struct Watch;
} // namespace quorvel::records

namespace quorvel::adapters {

/// The value of the "orderby" query key for a sort order: "3", "2" or "1".
std::string_view orderby_value(ListSort sort);

/// `HighestPrice` for a buy-side watch; otherwise `Newest` when the watch has
/// no maximum price and does not ask for new lowest prices; else `LowestPrice`.
ListSort list_sort_for(const records::Watch& watch);

/// Sets, replaces or (with an empty value) removes one query parameter of a
/// URL. Only the first occurrence of the key is replaced; removal drops every
/// "key=" piece. Nothing is encoded or decoded, and the URL is not parsed
/// beyond its first '?' and its '&' separators (a fragment is plain text).
std::string set_query_param(std::string_view url, std::string_view key, std::string_view value);

} // namespace quorvel::adapters
