/*
 * Reads and writes the history file, a JSON object mapping each watch id to a history record, each
 * of which holds an array of point records. The shapes tell the strict parse what to build.
 * record::open then matches each record's members by key or by position, and each field is taken
 * through a reader function. Writing is compact and emits every field in declared order, so the
 * output lines up with the positional form. Loading tells a missing file from an unreadable one,
 * and saving ignores failure.
 */
#include "records/price_history.hpp"

#include "platform/user_file.hpp"
#include "records/json_writer.hpp"
#include "records/record_reader.hpp"

#include <array>

namespace quorvel::records {

using record::Member;
using strict_json::Value;

namespace {

// Both point fields are required, in object or positional form: [1000, 500] reads as ts 1000,
// min_price 500.
constexpr std::array<Member, 2> point_members { {
    { "ts", true, &record::kScalarShape },
    { "min_price", true, &record::kScalarShape },
} };
constexpr strict_json::Shape point_shape = record::record_shape(point_members);
constexpr strict_json::Shape points_shape = record::list_shape(&point_shape);

// The shape requires no history field, so record::open accepts a history with any of them absent.
constexpr std::array<Member, 6> history_members { {
    { "points", false, &points_shape },
    { "all_time_low", false, &record::kScalarShape },
    { "sig", false, &record::kScalarShape },
    { "drop_armed", false, &record::kScalarShape },
    { "all_time_high", false, &record::kScalarShape },
    { "jump_armed", false, &record::kScalarShape },
} };
constexpr strict_json::Shape history_shape = record::record_shape(history_members);
// The file: watch id → history.
constexpr strict_json::Shape histories_shape
    = record::list_shape(&history_shape, strict_json::Shape::Kind::Map);

Result<std::vector<PricePoint>> read_points(const Value& value, std::string_view path)
{
    if (value.kind != Value::Kind::Array)
        return std::unexpected(record::error_at(path, "points는 배열이어야 합니다"));
    std::vector<PricePoint> points;
    points.reserve(value.items().size());
    // Each point's error path extends this path by its index, for example 2 for the third point.
    for (std::size_t i = 0; i < value.items().size(); ++i)
        points.push_back(
            TRY(PricePoint::deserialize(value.items()[i], strict_json::pointer_append(path, i))));
    return points;
}

void write_optional_i64(JsonWriter& out, const std::optional<std::int64_t>& value)
{
    if (value)
        out.integer(*value);
    else
        out.null();
}

Result<PriceHistories> read_histories(std::string_view text)
{
    Value root = TRY(strict_json::parse(text, &histories_shape));
    // A top-level array or scalar is refused here with a message about the history file.
    if (root.kind != Value::Kind::Object)
        return std::unexpected(record::error_at("", "가격 이력 파일은 객체여야 합니다"));
    PriceHistories histories;
    for (const auto& [id, value] : root.members()) {
        // A watch id given twice is not a fault of a record: the later wins.
        histories.insert_or_assign(
            id, TRY(PriceHistory::deserialize(value, strict_json::pointer_append("", id))));
    }
    return histories;
}

} // namespace

Result<PricePoint> PricePoint::deserialize(const Value& value, std::string_view path)
{
    auto fields = TRY(record::open(value, point_members, path, "PricePoint"));
    PricePoint p;
    TRY_VOID(fields.take("ts", p.ts, record::read_i64));
    TRY_VOID(fields.take("min_price", p.min_price, record::read_i64));
    return p;
}

void PricePoint::serialize(JsonWriter& out) const
{
    out.begin_object();
    out.key("ts");
    out.integer(ts);
    out.key("min_price");
    out.integer(min_price);
    out.end_object();
}

Result<PriceHistory> PriceHistory::deserialize(const Value& value, std::string_view path)
{
    auto fields = TRY(record::open(value, history_members, path, "PriceHistory"));
    PriceHistory h;
    TRY_VOID(fields.take("points", h.points, read_points));
    // optional_of lets the null that write_optional_i64 writes for an absent value read back.
    TRY_VOID(fields.take("all_time_low", h.all_time_low, record::optional_of(record::read_i64)));
    TRY_VOID(fields.take("sig", h.sig, record::read_u64));
    TRY_VOID(fields.take("drop_armed", h.drop_armed, record::read_bool));
    TRY_VOID(fields.take("all_time_high", h.all_time_high, record::optional_of(record::read_i64)));
    TRY_VOID(fields.take("jump_armed", h.jump_armed, record::read_bool));
    return h;
}

void PriceHistory::serialize(JsonWriter& out) const
{
    out.begin_object();
    out.key("points");
    out.begin_array();
    for (const auto& point : points)
        point.serialize(out);
    out.end_array();
    out.key("all_time_low");
    write_optional_i64(out, all_time_low);
    out.key("sig");
    // sig is unsigned and may exceed the int64 range, so it is written with unsigned_integer and
    // read back with read_u64.
    out.unsigned_integer(sig);
    out.key("drop_armed");
    out.boolean(drop_armed);
    out.key("all_time_high");
    write_optional_i64(out, all_time_high);
    out.key("jump_armed");
    out.boolean(jump_armed);
    out.end_object();
}

std::filesystem::path history_path(const std::filesystem::path& config_path)
{
    std::filesystem::path path = config_path;
    // The suffix extends the path's text rather than adding a component: cfg.json becomes
    // cfg.json.history.json.
    path += ".history.json";
    return path;
}

std::filesystem::path history_lock_path(const std::filesystem::path& history_file)
{
    std::filesystem::path path = history_file;
    path += ".lock";
    return path;
}

PriceHistories deserialize_price_histories(std::string_view text)
{
    // The error is dropped here, so a damaged file reads exactly like an empty one.
    // load_price_history_file keeps the reason instead.
    auto histories = read_histories(text);
    if (!histories)
        return {};
    return std::move(*histories);
}

std::string serialize_price_histories(const PriceHistories& histories)
{
    JsonWriter out(JsonWriter::Layout::Compact);
    out.begin_object();
    // std::map iterates in ascending id order, so the same histories always give the same text.
    for (const auto& [id, history] : histories) {
        out.key(id);
        history.serialize(out);
    }
    out.end_object();
    return out.take();
}

Result<PriceHistories> load_price_history_file(const std::filesystem::path& path)
{
    // A link to a file not made yet counts as missing: the first save
    // creates its target.
    std::error_code ec;
    // status follows a link to its target, so a dangling link reports not_found. Other failures
    // give a different type and fall through to the read, which reports them.
    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
        return PriceHistories {};
    // The read is capped at kMaxPageBytes.
    std::string text = TRY(platform::read_user_file(path, kMaxPageBytes));
    return read_histories(text);
}

Result<std::optional<std::filesystem::path>> set_aside_unreadable_history(
    const std::filesystem::path& path, std::int64_t unix_time)
{
    // With unix_time 1000 the suffix is ".unreadable-1000".
    return platform::move_aside(path, fmt::format(".unreadable-{}", unix_time));
}

void write_price_history_file(const std::filesystem::path& path, const PriceHistories& histories)
{
    // Not being able to save is not worth a message: the in-memory histories
    // stay as they are and the next save tries again.
    auto written = platform::replace_user_file(path, serialize_price_histories(histories));
    (void)written;
}

} // namespace quorvel::records
