#pragma once
// The price history of a watch: the best matching price of each poll with its
// time, the all-time low and high, the watch's fingerprint and the arming of
// the drop and jump detection. Also the history file, which maps every watch
// id to its history. Members are declared in the order of the written form and
// of the positional (array) form.

#include "records/strict_json.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::records {

class JsonWriter;

struct PricePoint {
    /// Time of the poll, Unix seconds (UTC).
    std::int64_t ts = 0;
    /// The best matching unit price of that poll: the lowest for a sell-side
    /// watch, the highest for a buy-side watch.
    std::int64_t min_price = 0;

    static Result<PricePoint> deserialize(const strict_json::Value& value, std::string_view path);
    void serialize(JsonWriter& out) const;

    bool operator==(const PricePoint&) const = default;
};

struct PriceHistory {
    /// Most points a history keeps; a push (engine/price_events.hpp) beyond
    /// it drops the oldest.
    static constexpr std::size_t kMaxPoints = 2000;

    /// One point per poll with a match, oldest first.
    std::vector<PricePoint> points;
    /// Lowest price ever pushed for a sell-side watch.
    std::optional<std::int64_t> all_time_low;
    /// Fingerprint of the watch's settings, set by the watch loop.
    std::uint64_t sig = 0;
    /// Whether a price drop may be reported.
    bool drop_armed = true;
    /// Highest price ever pushed for a buy-side watch.
    std::optional<std::int64_t> all_time_high;
    /// Whether a price jump may be reported.
    bool jump_armed = true;

    static Result<PriceHistory> deserialize(const strict_json::Value& value, std::string_view path);
    void serialize(JsonWriter& out) const;

    bool operator==(const PriceHistory&) const = default;
};

/// Watch id to that watch's history: the content of the history file.
using PriceHistories = std::map<std::string, PriceHistory>;

/// The history file that belongs to a configuration file: its path's text
/// with ".history.json" appended.
std::filesystem::path history_path(const std::filesystem::path& config_path);

/// The lock file beside a history file: its path's text with ".lock"
/// appended. The one watch loop that writes the history file holds a lock
/// on it; the history file itself is replaced by a rename at every save, so
/// a lock on it would not last.
std::filesystem::path history_lock_path(const std::filesystem::path& history_file);

/// Reads the text of a history file. Any fault anywhere (syntax, trailing
/// text, a wrong type, a missing or repeated key inside a record) gives the
/// empty map: a damaged file is discarded whole. When a watch id occurs twice
/// at the top level, the later entry wins.
PriceHistories deserialize_price_histories(std::string_view text);

/// The compact text of the history file: no whitespace at all, every field of
/// every record in declared order, absent values as null.
std::string serialize_price_histories(const PriceHistories& histories);

/// Reads the history file. A missing file gives the empty map; anything else
/// that keeps it from being read (an entry that is not a regular file, a
/// read error, any fault of its text) is an error saying why.
Result<PriceHistories> load_price_history_file(const std::filesystem::path& path);

/// Moves a history file that could not be read out of the way of the next
/// save, to a name beside it that says so:
/// "<history file>.unreadable-<unix_time>", with "-2", "-3", … appended when
/// that name is taken. Nothing is replaced or deleted. The new path, or
/// nullopt when nothing is at `path` any more.
Result<std::optional<std::filesystem::path>> set_aside_unreadable_history(
    const std::filesystem::path& path, std::int64_t unix_time);

/// Replaces the history file with the compact text of `histories`, through a
/// temporary file in the same folder, so the old file survives a crash or a
/// full disk during the write. A failure is ignored: the next save tries again.
void write_price_history_file(const std::filesystem::path& path, const PriceHistories& histories);

} // namespace quorvel::records
