#pragma once
// The watch objects of cfg.json and the add-and-edit form: the form turned
// into a watch object and back, the ids of new watches, and lookups in the
// "watches" array.

#include "app/form_model/watch_form_state.hpp"
#include "core/result.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app::form_model {

/// The pieces of a form text split at "," and line feeds, each trimmed of
/// white space, empty pieces dropped, in order.
std::vector<std::string> split_at_commas_and_line_feeds(std::string_view text);

/// The watch object the form describes. Errors: those of
/// validate_limit_price, then of validate_quantity (watch_form_validation.hpp).
[[nodiscard]] Result<nlohmann::json> form_to_watch_json(std::string_view id, const WatchForm& form);

/// "local-" and the SipHash-1-3 digest (zero keys) of the trimmed URL's bytes
/// followed by the byte 0xFF, in lowercase hexadecimal.
std::string local_watch_id(std::string_view trimmed_url);

/// The id of a further round: round 0 is local_watch_id(trimmed_url); round
/// n > 0 hashes the URL's bytes, the byte 0xFF and n in decimal the same way.
std::string local_watch_id(std::string_view trimmed_url, std::uint64_t round);

/// The id of the first round, counting from 0, that no element of `watches`
/// holds: a new watch never shares an id with one the file already has.
std::string unused_local_watch_id(std::string_view trimmed_url, const nlohmann::json& watches);

/// Whether `object` is an object whose `key` is a string equal to `value`.
bool holds_string(const nlohmann::json& object, const char* key, std::string_view value);

/// The first element of `watches` whose "id" is a string equal to `id`, or
/// nullptr (also when `watches` is no array).
const nlohmann::json* find_watch_by_id(const nlohmann::json& watches, std::string_view id);
nlohmann::json* find_watch_by_id(nlohmann::json& watches, std::string_view id);

/// The string elements of `criteria`[key] joined with ", "; other elements
/// are skipped; empty when the criteria or the array is missing.
std::string join_json_strings(const nlohmann::json* criteria, std::string_view key);

/// Removes, keeping the order of the rest, every element whose "url" is a
/// string equal to `url`.
void remove_watch_by_url(nlohmann::json& watches, std::string_view url);

/// The form for editing a stored watch object (the edit load): side first,
/// then the limit from "max_price" or "min_price", the quantity, the option
/// choices from the URL's query, names, keywords and switches.
WatchForm watch_json_to_form(const nlohmann::json& watch);

} // namespace quorvel::app::form_model
