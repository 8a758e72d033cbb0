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

/// Whether `address`, where a rendered page finally came from, is the page
/// `list_url` asked for, though maybe with another query: the same site
/// (host and port; the scheme, a "www." prefix of the host and the case of
/// the host may differ, and a port that is its scheme's default counts as
/// none) and the same path (compared after percent-decoding, a trailing
/// '/' aside). Query and fragment do not count. User information before
/// the host is ignored. An address without "://" is never the page.
bool same_list_page(std::string_view address, std::string_view list_url);

} // namespace quorvel::adapters
