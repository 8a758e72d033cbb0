#pragma once
// The records of cfg.json: WatcherConfig with its NotifyPolicy, Watches and
// their MatchCriteria. Members are declared in the order of the written form
// and of the positional (array) form.

#include "records/enums.hpp"
#include "records/strict_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::records {

class JsonWriter;

struct MatchCriteria {
    std::optional<std::int64_t> max_price;
    std::optional<std::int64_t> min_price;
    /// The comparison and an amount in units of 만 (10,000).
    std::optional<std::pair<CmpOp, std::int64_t>> quantity;
    std::vector<std::string> include_keywords;
    bool require_all_keywords = false;
    std::vector<std::string> exclude_keywords;
    std::vector<std::string> exclude_sellers;
    bool online_only = false;

    static Result<MatchCriteria> deserialize(const strict_json::Value& value, std::string_view path);
    /// The compact text (no whitespace) from which a watch's fingerprint is made.
    std::string serialize() const;
    void serialize(JsonWriter& out) const;

    bool operator==(const MatchCriteria&) const = default;
};

struct NotifyPolicy {
    std::optional<std::uint8_t> quiet_start_hour;
    std::optional<std::uint8_t> quiet_end_hour;
    std::uint64_t min_interval_secs = 0;

    static Result<NotifyPolicy> deserialize(const strict_json::Value& value, std::string_view path);
    void serialize(JsonWriter& out) const;

    bool operator==(const NotifyPolicy&) const = default;
};

struct Watch {
    std::string id;
    std::optional<std::string> name;
    WatchDirection direction = WatchDirection::Low;
    std::string url;
    MatchCriteria criteria;
    bool notify_new = true;
    bool notify_new_lowest = false;
    bool notify_sold = false;

    static Result<Watch> deserialize(const strict_json::Value& value, std::string_view path);
    void serialize(JsonWriter& out) const;

    bool operator==(const Watch&) const = default;
};

struct WatcherConfig {
    std::vector<Watch> watches;
    NotifyPolicy policy;
    std::uint64_t poll_min_secs = 5;
    std::uint64_t poll_max_secs = 15;
    std::int64_t drop_window_secs = 3600;
    double drop_pct = 0.1;
    NotifySound sound = NotifySound::Default;
    FontSize font_size = FontSize::Normal;

    /// Reads the whole configuration text; any fault anywhere fails the read.
    static Result<WatcherConfig> deserialize(std::string_view text);
    /// The pretty layout, with no line break after the final "}".
    std::string serialize() const;

    bool operator==(const WatcherConfig&) const = default;
};

} // namespace quorvel::records
