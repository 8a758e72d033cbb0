/*
 * Reads and writes the cfg.json records against fixed member tables. Each table becomes a
 * constexpr strict_json shape, and the top-level shape is passed to the parser. Each deserializer
 * opens its object against the member table and takes members one by one into a default-built
 * record, with errors tied to a JSON-pointer path. Each serializer writes every member in table
 * order to a JsonWriter and writes null for an absent optional; the full configuration uses the
 * pretty layout, while criteria on their own use the compact one.
 */
#include "records/config.hpp"

#include "records/json_writer.hpp"
#include "records/record_reader.hpp"

#include <array>

namespace quorvel::records {

using record::Member;
using strict_json::Value;

namespace {

// A quantity condition: [comparison, amount]; further items are counted only.
constexpr std::array<Member, 2> quantity_members { {
    { "comparison", true, &record::kEnumShape },
    { "amount", true, &record::kScalarShape },
} };
// The positional shape for the quantity pair; read_quantity checks the item count itself, skipped
// items included.
constexpr strict_json::Shape quantity_shape = record::record_shape(quantity_members);

// Listed in the same order in which MatchCriteria::serialize writes its keys.
constexpr std::array<Member, 8> criteria_members { {
    { "max_price", false, &record::kScalarShape },
    { "min_price", false, &record::kScalarShape },
    { "quantity", false, &quantity_shape },
    { "include_keywords", false, &record::kStringListShape },
    { "require_all_keywords", false, &record::kScalarShape },
    { "exclude_keywords", false, &record::kStringListShape },
    { "exclude_sellers", false, &record::kStringListShape },
    { "online_only", false, &record::kScalarShape },
} };
constexpr strict_json::Shape criteria_shape = record::record_shape(criteria_members);

constexpr std::array<Member, 3> policy_members { {
    { "quiet_start_hour", false, &record::kScalarShape },
    { "quiet_end_hour", false, &record::kScalarShape },
    { "min_interval_secs", false, &record::kScalarShape },
} };
constexpr strict_json::Shape policy_shape = record::record_shape(policy_members);

constexpr std::array<Member, 8> watch_members { {
    { "id", true, &record::kScalarShape },
    { "name", false, &record::kScalarShape },
    { "direction", false, &record::kEnumShape },
    { "url", true, &record::kScalarShape },
    { "criteria", false, &criteria_shape },
    { "notify_new", false, &record::kScalarShape },
    { "notify_new_lowest", false, &record::kScalarShape },
    { "notify_sold", false, &record::kScalarShape },
} };
constexpr strict_json::Shape watch_shape = record::record_shape(watch_members);
// The watches member is a list in which every item has watch_shape.
constexpr strict_json::Shape watches_shape = record::list_shape(&watch_shape);

// The top-level members; config_shape, built from them, is the shape handed to strict_json::parse.
constexpr std::array<Member, 8> config_members { {
    { "watches", true, &watches_shape },
    { "policy", false, &policy_shape },
    { "poll_min_secs", false, &record::kScalarShape },
    { "poll_max_secs", false, &record::kScalarShape },
    { "drop_window_secs", false, &record::kScalarShape },
    { "drop_pct", false, &record::kScalarShape },
    { "sound", false, &record::kEnumShape },
    { "font_size", false, &record::kEnumShape },
} };
constexpr strict_json::Shape config_shape = record::record_shape(config_members);

// A quantity condition: exactly [comparison name, amount].
Result<std::pair<CmpOp, std::int64_t>> read_quantity(const Value& value, std::string_view path)
{
    // Skipped items are counted with the kept ones, so [op, 3, 4] gives 2 + 1 = 3 and fails here
    // even though only two items were kept; a non-array value fails with the same message.
    if (value.kind != Value::Kind::Array || value.items().size() + value.skipped_items() != 2)
        return std::unexpected(
            record::error_at(path, "수량 조건은 [비교, 수량] 두 원소 배열이어야 합니다"));
    // Each item's path is built by appending its index to path, so a bad amount is reported at
    // path/1.
    CmpOp op
        = TRY(record::read_enum<CmpOp>(value.items()[0], strict_json::pointer_append(path, 0)));
    std::int64_t amount
        = TRY(record::read_i64(value.items()[1], strict_json::pointer_append(path, 1)));
    return std::pair { op, amount };
}

// An empty list is still written as an empty array, never as null, unlike the optional members.
void write_string_list(JsonWriter& out, const std::vector<std::string>& list)
{
    out.begin_array();
    for (const auto& item : list)
        out.string(item);
    out.end_array();
}

// Calls `write` with the contained value, or writes null, so every optional key still appears in
// the output.
template <class T, class F>
void write_optional(JsonWriter& out, const std::optional<T>& value, F write)
{
    if (value)
        write(*value);
    else
        out.null();
}

} // namespace

Result<MatchCriteria> MatchCriteria::deserialize(const Value& value, std::string_view path)
{
    // record::open is given the member table and the record's name; each take then reads one
    // member with the given reader into the default-built record.
    auto fields = TRY(record::open(value, criteria_members, path, "MatchCriteria"));
    MatchCriteria c;
    TRY_VOID(fields.take("max_price", c.max_price, record::optional_of(record::read_i64)));
    TRY_VOID(fields.take("min_price", c.min_price, record::optional_of(record::read_i64)));
    // optional_of wraps read_quantity just as it wraps read_i64 for the prices, which yields the
    // member's optional pair type.
    TRY_VOID(fields.take("quantity", c.quantity, record::optional_of(read_quantity)));
    TRY_VOID(fields.take("include_keywords", c.include_keywords, record::read_string_list));
    TRY_VOID(fields.take("require_all_keywords", c.require_all_keywords, record::read_bool));
    TRY_VOID(fields.take("exclude_keywords", c.exclude_keywords, record::read_string_list));
    TRY_VOID(fields.take("exclude_sellers", c.exclude_sellers, record::read_string_list));
    TRY_VOID(fields.take("online_only", c.online_only, record::read_bool));
    return c;
}

Result<NotifyPolicy> NotifyPolicy::deserialize(const Value& value, std::string_view path)
{
    auto fields = TRY(record::open(value, policy_members, path, "NotifyPolicy"));
    NotifyPolicy p;
    TRY_VOID(
        fields.take("quiet_start_hour", p.quiet_start_hour, record::optional_of(record::read_u8)));
    TRY_VOID(fields.take("quiet_end_hour", p.quiet_end_hour, record::optional_of(record::read_u8)));
    TRY_VOID(fields.take("min_interval_secs", p.min_interval_secs, record::read_u64));
    return p;
}

Result<Watch> Watch::deserialize(const Value& value, std::string_view path)
{
    auto fields = TRY(record::open(value, watch_members, path, "Watch"));
    Watch w;
    TRY_VOID(fields.take("id", w.id, record::read_string));
    TRY_VOID(fields.take("name", w.name, record::optional_of(record::read_string)));
    TRY_VOID(fields.take("direction", w.direction, record::read_enum<WatchDirection>));
    TRY_VOID(fields.take("url", w.url, record::read_string));
    // The nested criteria are read by MatchCriteria::deserialize under this watch's path.
    TRY_VOID(fields.take("criteria", w.criteria, MatchCriteria::deserialize));
    TRY_VOID(fields.take("notify_new", w.notify_new, record::read_bool));
    TRY_VOID(fields.take("notify_new_lowest", w.notify_new_lowest, record::read_bool));
    TRY_VOID(fields.take("notify_sold", w.notify_sold, record::read_bool));
    return w;
}

// Reads each item with Watch::deserialize at path/i, so one failing watch fails the whole list;
// reserve sizes the vector once from the item count.
static Result<std::vector<Watch>> read_watches(const Value& value, std::string_view path)
{
    if (value.kind != Value::Kind::Array)
        return std::unexpected(record::error_at(path, "watches는 배열이어야 합니다"));
    std::vector<Watch> watches;
    watches.reserve(value.items().size());
    for (std::size_t i = 0; i < value.items().size(); ++i)
        watches.push_back(
            TRY(Watch::deserialize(value.items()[i], strict_json::pointer_append(path, i))));
    return watches;
}

Result<WatcherConfig> WatcherConfig::deserialize(std::string_view text)
{
    // The whole text is parsed against config_shape before any member is read, and members are
    // then opened at the root path.
    Value root = TRY(strict_json::parse(text, &config_shape));
    auto fields = TRY(record::open(root, config_members, "", "WatcherConfig"));
    WatcherConfig c;
    TRY_VOID(fields.take("watches", c.watches, read_watches));
    TRY_VOID(fields.take("policy", c.policy, NotifyPolicy::deserialize));
    TRY_VOID(fields.take("poll_min_secs", c.poll_min_secs, record::read_u64));
    TRY_VOID(fields.take("poll_max_secs", c.poll_max_secs, record::read_u64));
    TRY_VOID(fields.take("drop_window_secs", c.drop_window_secs, record::read_i64));
    TRY_VOID(fields.take("drop_pct", c.drop_pct, record::read_f64));
    TRY_VOID(fields.take("sound", c.sound, record::read_enum<NotifySound>));
    TRY_VOID(fields.take("font_size", c.font_size, record::read_enum<FontSize>));
    return c;
}

void MatchCriteria::serialize(JsonWriter& out) const
{
    // Prices and the quantity amount are written through the signed integer writer.
    auto integer = [&](std::int64_t n) { out.integer(n); };
    out.begin_object();
    out.key("max_price");
    write_optional(out, max_price, integer);
    out.key("min_price");
    write_optional(out, min_price, integer);
    out.key("quantity");
    // The quantity is written back in its positional form, [enum name, amount], which is the form
    // read_quantity reads.
    write_optional(out, quantity, [&](const std::pair<CmpOp, std::int64_t>& q) {
        out.begin_array();
        out.string(enum_name(q.first));
        out.integer(q.second);
        out.end_array();
    });
    out.key("include_keywords");
    write_string_list(out, include_keywords);
    out.key("require_all_keywords");
    out.boolean(require_all_keywords);
    out.key("exclude_keywords");
    write_string_list(out, exclude_keywords);
    out.key("exclude_sellers");
    write_string_list(out, exclude_sellers);
    out.key("online_only");
    out.boolean(online_only);
    out.end_object();
}

std::string MatchCriteria::serialize() const
{
    // Compact layout, so equal criteria always give identical text for the fingerprint.
    JsonWriter out(JsonWriter::Layout::Compact);
    serialize(out);
    return out.take();
}

void NotifyPolicy::serialize(JsonWriter& out) const
{
    auto hour = [&](std::uint8_t h) { out.unsigned_integer(h); };
    out.begin_object();
    out.key("quiet_start_hour");
    write_optional(out, quiet_start_hour, hour);
    out.key("quiet_end_hour");
    write_optional(out, quiet_end_hour, hour);
    out.key("min_interval_secs");
    out.unsigned_integer(min_interval_secs);
    out.end_object();
}

void Watch::serialize(JsonWriter& out) const
{
    out.begin_object();
    out.key("id");
    out.string(id);
    out.key("name");
    // An absent name is written as null, not left out.
    write_optional(out, name, [&](const std::string& n) { out.string(n); });
    out.key("direction");
    out.string(enum_name(direction));
    out.key("url");
    out.string(url);
    out.key("criteria");
    // The criteria are written into this same writer, so they take the caller's layout rather than
    // the compact one of MatchCriteria::serialize().
    criteria.serialize(out);
    out.key("notify_new");
    out.boolean(notify_new);
    out.key("notify_new_lowest");
    out.boolean(notify_new_lowest);
    out.key("notify_sold");
    out.boolean(notify_sold);
    out.end_object();
}

std::string WatcherConfig::serialize() const
{
    // Pretty layout; the watches and the policy write into this same writer, so they share it.
    JsonWriter out(JsonWriter::Layout::Pretty);
    out.begin_object();
    out.key("watches");
    out.begin_array();
    for (const auto& watch : watches)
        watch.serialize(out);
    out.end_array();
    out.key("policy");
    policy.serialize(out);
    out.key("poll_min_secs");
    out.unsigned_integer(poll_min_secs);
    out.key("poll_max_secs");
    out.unsigned_integer(poll_max_secs);
    out.key("drop_window_secs");
    out.integer(drop_window_secs);
    out.key("drop_pct");
    // drop_pct goes through number(), the floating-point writer, while every other numeric member
    // uses an integer writer.
    out.number(drop_pct);
    out.key("sound");
    out.string(enum_name(sound));
    out.key("font_size");
    out.string(enum_name(font_size));
    out.end_object();
    return out.take();
}

} // namespace quorvel::records
