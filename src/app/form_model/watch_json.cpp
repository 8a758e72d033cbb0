// The watch objects of cfg.json and the form that edits them: one converted
// into the other, the local ids of new watches, and lookups in the
// "watches" array. The checks of the form's texts are
// watch_form_validation.cpp.

#include "app/form_model/watch_json.hpp"

#include "adapters/list_url.hpp"
#include "app/form_model/url_query.hpp"
#include "app/form_model/watch_form_validation.hpp"
#include "core/siphash.hpp"
#include "core/text.hpp"
#include "records/enum_values.hpp"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::app::form_model {

using nlohmann::json;

// Splits by scanning for the next "," or line feed; e.g. " a, ,b\nc " gives "a", then an empty
// piece that is dropped, then "b", then "c" from the last piece once no cut is left.
std::vector<std::string> split_at_commas_and_line_feeds(std::string_view text)
{
    std::vector<std::string> pieces;
    while (true) {
        // When no cut is left, npos makes substr take the rest, so the last piece goes through the
        // same steps before the loop returns.
        std::size_t cut = text.find_first_of(",\n");
        std::string_view piece = trim_unicode_space(text.substr(0, cut));
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (cut == std::string_view::npos)
            return pieces;
        text.remove_prefix(cut + 1);
    }
}

namespace {

// Always an array, so an empty list is written as [] rather than null.
json string_array(const std::vector<std::string>& items)
{
    json array = json::array();
    for (const auto& item : items)
        array.push_back(item);
    return array;
}

} // namespace

// Builds the stored watch in steps: the URL with the form's choices applied, then the two
// validated numbers, then the object's fields; an error from a number check returns before any
// object is built.
Result<json> form_to_watch_json(std::string_view id, const WatchForm& form)
{
    std::string trimmed(trim_unicode_space(form.url));
    std::string url = trimmed;

    // Chosen filter options go into the URL only while they belong to it.
    if (trimmed == form.options_url && !form.option_choices.empty()) {
        // Choices are applied in the groups' page order and only for groups still loaded, so a
        // choice kept for a key with no loaded group is not written.
        for (const auto& group : form.option_groups) {
            auto chosen = form.option_choices.find(group.key);
            if (chosen != form.option_choices.end())
                url = adapters::set_query_param(url, group.key, chosen->second);
        }
    }
    // query_param finds only a non-empty value, so the side is written only when the URL already
    // holds a "sell" pair with a value; that pair is then set to "buy" or "sell" to match the
    // side.
    if (query_param(url, "sell"))
        url = adapters::set_query_param(url, "sell", form.buy_side ? "buy" : "sell");

    // The limit's error is found before the quantity's.
    json limit = nullptr;
    // An empty price text gives no value, which leaves the limit null in both bounds.
    if (std::optional<std::int64_t> value = TRY(validate_limit_price(form.limit_price)))
        limit = *value;
    json quantity = nullptr;
    // A disabled quantity is stored as null even when its text holds a number, and that text is
    // then not checked at all.
    if (form.quantity_enabled) {
        std::int64_t amount = TRY(validate_quantity(form.quantity));
        quantity = json::array({ records::cmp_op_to_value(form.quantity_op), amount });
    }

    json watch = json::object();
    watch["id"] = std::string(id);
    watch["direction"] = form.buy_side ? "high" : "low";
    watch["url"] = url;
    // The one limit goes to "max_price" on the sell side and to "min_price" on the buy side; the
    // other bound is always null.
    watch["criteria"] = json {
        { "max_price", form.buy_side ? json(nullptr) : limit },
        { "min_price", form.buy_side ? limit : json(nullptr) },
        { "quantity", quantity },
        { "include_keywords", string_array(split_at_commas_and_line_feeds(form.include_keywords)) },
        { "exclude_keywords", string_array(split_at_commas_and_line_feeds(form.exclude_keywords)) },
        { "exclude_sellers", string_array(split_at_commas_and_line_feeds(form.exclude_sellers)) },
        { "require_all_keywords", form.require_all_keywords },
        { "online_only", form.online_only },
    };
    watch["notify_new"] = form.notify_new;
    watch["notify_new_lowest"] = form.notify_new_lowest;
    watch["notify_sold"] = form.notify_sold;
    // A name that trims to nothing is left out of the object rather than stored empty.
    std::string_view name = trim_unicode_space(form.name);
    if (!name.empty())
        watch["name"] = std::string(name);
    return watch;
}

// The id depends only on the trimmed URL's bytes, so two watches of one URL get the same id here;
// unused_local_watch_id moves on to further rounds.
std::string local_watch_id(std::string_view trimmed_url)
{
    // The URL's bytes and a final 0xFF, so that no URL is a prefix of
    // another's hashed input.
    std::string input(trimmed_url);
    input += '\xff';
    return fmt::format("local-{:x}", siphash13_zero_key(input));
}

std::string local_watch_id(std::string_view trimmed_url, std::uint64_t round)
{
    // Round 0 delegates so its id is the same as the single-argument form's.
    if (round == 0)
        return local_watch_id(trimmed_url);
    // After the 0xFF that ends the URL, the round in decimal: no input of
    // another round or of round 0 equals it.
    std::string input(trimmed_url);
    input += '\xff';
    input += std::to_string(round);
    return fmt::format("local-{:x}", siphash13_zero_key(input));
}

std::string unused_local_watch_id(std::string_view trimmed_url, const json& watches)
{
    // Tries rounds 0, 1, 2, … and returns the first id absent from `watches`; e.g. when round 0's
    // id is taken and round 1's is not, round 1's id is returned.
    for (std::uint64_t round = 0;; ++round) {
        std::string id = local_watch_id(trimmed_url, round);
        if (find_watch_by_id(watches, id) == nullptr)
            return id;
    }
}

const json* find_watch_by_id(const json& watches, std::string_view id)
{
    // A missing or malformed watches value counts as holding no watches.
    if (!watches.is_array())
        return nullptr;
    for (const auto& watch : watches) {
        auto it = watch.find("id");
        // Non-object elements and ids that are not strings are skipped, not matched.
        if (watch.is_object() && it != watch.end() && it->is_string()
            && it->get_ref<const std::string&>() == id)
            return &watch;
    }
    return nullptr;
}

json* find_watch_by_id(json& watches, std::string_view id)
{
    // Reuses the const search; the element found belongs to the non-const `watches`, so the caller
    // may change it through the result.
    return const_cast<json*>(find_watch_by_id(static_cast<const json&>(watches), id));
}

bool holds_string(const json& object, const char* key, std::string_view value)
{
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

namespace {

const json* member(const json* object, std::string_view key)
{
    // A null pointer or a non-object yields nullptr, so lookups can be chained through a missing
    // "criteria" without further checks.
    if (object == nullptr || !object->is_object())
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

bool bool_or(const json* object, std::string_view key, bool fallback)
{
    const json* value = member(object, key);
    // Only a JSON boolean counts; e.g. 1 or "true" gives the fallback.
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

std::string string_or_empty(const json* object, std::string_view key)
{
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// An integer in the signed 64-bit range as decimal text, else empty.
std::string integer_text(const json* value)
{
    if (value == nullptr)
        return {};
    // Signed integers are written as they are; unsigned ones only up to 9223372036854775807, so
    // 9223372036854775808 gives empty text, as do floats, strings and null.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return std::to_string(value->get<std::int64_t>());
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::to_string(u);
    }
    return {};
}

} // namespace

std::string join_json_strings(const json* criteria, std::string_view key)
{
    const json* array = member(criteria, key);
    std::string joined;
    if (array == nullptr || !array->is_array())
        return joined;
    for (const auto& item : *array) {
        // Non-string items are skipped without adding a separator, so ["a", 3, "b"] joins to "a,
        // b".
        if (!item.is_string())
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += item.get_ref<const std::string&>();
    }
    return joined;
}

void remove_watch_by_url(json& watches, std::string_view url)
{
    if (!watches.is_array())
        return;
    // Kept elements are moved into a fresh array that then replaces the old one; elements without
    // a string "url" are always kept.
    json kept = json::array();
    for (auto& watch : watches)
        if (!holds_string(watch, "url", url))
            kept.push_back(std::move(watch));
    watches = std::move(kept);
}

WatchForm watch_json_to_form(const json& watch)
{
    WatchForm form;
    const json* criteria = member(&watch, "criteria");
    form.url = string_or_empty(&watch, "url");

    // The URL's "sell" value decides the side before "direction" is read; only when it is absent
    // or neither "buy" nor "sell" does the stored direction count, and an unreadable direction
    // gives the sell side.
    auto sell = query_param(form.url, "sell");
    if (sell == "buy") {
        form.buy_side = true;
    } else if (sell == "sell") {
        form.buy_side = false;
    } else if (const json* direction = member(&watch, "direction")) {
        auto read = records::watch_direction_from_value(*direction);
        form.buy_side = read && *read == records::WatchDirection::High;
    }

    // The limit is read from the bound that form_to_watch_json writes for this side.
    form.limit_price = integer_text(member(criteria, form.buy_side ? "min_price" : "max_price"));

    const json* quantity = member(criteria, "quantity");
    // Only a two-element array enables the quantity; an unreadable operator falls back to Gte, and
    // a non-integer amount leaves the text empty.
    if (quantity != nullptr && quantity->is_array() && quantity->size() == 2) {
        form.quantity_enabled = true;
        auto op = records::cmp_op_from_value((*quantity)[0]);
        form.quantity_op = op ? *op : records::CmpOp::Gte;
        form.quantity = integer_text(&(*quantity)[1]);
    }

    // Every named, valued pair of the query becomes a choice; a later pair
    // of the same name wins.
    for_each_query_pair(form.url, [&](std::string_view name, std::string_view value) {
        // Pairs with an empty name or value are skipped, and "sell" is stored like any other key.
        if (!name.empty() && !value.empty())
            form.option_choices[std::string(name)] = std::string(value);
        return true;
    });

    form.name = string_or_empty(&watch, "name");
    form.include_keywords = join_json_strings(criteria, "include_keywords");
    form.exclude_keywords = join_json_strings(criteria, "exclude_keywords");
    form.exclude_sellers = join_json_strings(criteria, "exclude_sellers");
    form.require_all_keywords = bool_or(criteria, "require_all_keywords", false);
    form.online_only = bool_or(criteria, "online_only", false);
    // Absent or non-boolean switches take these fallbacks in place of the form's initial values.
    form.notify_new = bool_or(&watch, "notify_new", true);
    form.notify_new_lowest = bool_or(&watch, "notify_new_lowest", false);
    form.notify_sold = bool_or(&watch, "notify_sold", false);
    return form;
}

} // namespace quorvel::app::form_model
