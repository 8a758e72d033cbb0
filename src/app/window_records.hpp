#pragma once
// The records several parts of the window share: the add-and-edit form, the
// message of a filter-option load, and the per-frame copy of the shared
// status. Plain values.

#include "core/listing.hpp"
#include "core/result.hpp"
#include "records/enums.hpp"
#include "runtime/shared_status.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The state of the add-and-edit form. A new form holds the initial values;
/// a reset is assignment of a new form (which also gives `option_choices` a
/// fresh table).
struct WatchForm {
    std::string name;
    /// As typed: may hold leading or trailing spaces.
    std::string url;
    /// Won; commas allowed.
    std::string limit_price;
    /// Units of 만; commas allowed.
    std::string quantity;
    /// Separated by commas or line breaks, as are the two below.
    std::string include_keywords;
    std::string exclude_keywords;
    /// Shown by no field: filled when a watch is loaded for editing and
    /// written back when it is saved.
    std::string exclude_sellers;
    /// The option groups loaded for `options_url`, in page order.
    std::vector<ListingOptionGroup> option_groups;
    /// The trimmed URL that the loaded, or loading, option groups belong to.
    std::string options_url;
    std::optional<std::string> options_error;
    /// Last edit of the URL field; cleared when the debounced load starts.
    std::optional<std::chrono::steady_clock::time_point> url_changed_at;
    /// Per option-group key, the chosen option value (possibly empty).
    std::unordered_map<std::string, std::string> option_choices;
    /// false: a sell list (direction "low"); true: a buy list ("high").
    bool buy_side = false;
    bool quantity_enabled = false;
    bool require_all_keywords = false;
    bool online_only = false;
    bool notify_new = true;
    bool notify_new_lowest = true;
    bool notify_sold = false;
    bool options_loading = false;
    CmpOp quantity_op = CmpOp::Gte;
};

/// The one message of a filter-option load: the page's option groups or an
/// error text, and the trimmed URL the load was started for.
struct OptionLoadResult {
    std::expected<std::vector<ListingOptionGroup>, std::string> result;
    std::string url;
};

/// The frame's private copy of the shared status fields the panels draw. A
/// new snapshot holds the empty values, taken too when the lock is poisoned.
struct StatusSnapshot {
    std::string config_path_text;
    std::vector<WatchRow> watch_rows;
    std::string status_text;
    std::string last_poll_text;
    std::vector<AlertRow> recent_alerts;
    bool running = false;
    FontSize font_size = FontSize::Normal;
    NotifySound sound = NotifySound::Default;
};

/// Calls `visit(name, value)` for each piece of the query of `url` that holds
/// an "=", in order, until `visit` returns false. The query is the part
/// between the first "?" and the next "?" (or the end); pieces are split at
/// "&" and at their first "="; nothing is percent-decoded.
template <class Visit>
void for_each_query_pair(std::string_view url, Visit&& visit)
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

/// Copies of the form's loaded option groups, in page order, without the
/// group keyed exactly "sell" (the side selector stands in for it).
inline std::vector<ListingOptionGroup> exchange_options_except_sell_next(const WatchForm& form)
{
    std::vector<ListingOptionGroup> groups;
    for (const auto& group : form.option_groups)
        if (group.key != "sell")
            groups.push_back(group);
    return groups;
}
