#pragma once
// The state of the add-and-edit form, as plain values: what the fields hold,
// the option groups loaded for its URL and the choices made among them.

#include "core/listing.hpp"
#include "records/enums.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel::app::form_model {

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
    records::CmpOp quantity_op = records::CmpOp::Gte;
    /// Grid rows the option combos have taken or are expected to take: the
    /// form keeps their place while they load and after a URL edit removes
    /// them, so the fields below never move under the pointer.
    std::size_t option_rows_held = 0;
};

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

} // namespace quorvel::app::form_model
