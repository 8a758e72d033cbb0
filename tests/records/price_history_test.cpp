// The price-history records and the history file: the strict reader in both
// forms, the compact writer, and the file's read and save.

#include "records/price_history.hpp"

#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::records {

using namespace test_support;

namespace {

// Arguments follow the aggregate's field order: points, all_time_low, sig, drop_armed,
// all_time_high, jump_armed. This is the same order the positional array form and the writer use.
PriceHistory history_with(std::vector<PricePoint> points, std::optional<std::int64_t> low,
    std::uint64_t sig, bool drop_armed, std::optional<std::int64_t> high, bool jump_armed)
{
    return PriceHistory { std::move(points), low, sig, drop_armed, high, jump_armed };
}

} // namespace

TEST(deserialize_price_histories, reads_each_form_and_discards_any_fault_whole)
{
    // A default PriceHistory has no points, null low and high, sig 0, and both flags true. Each
    // fixture differs from it in exactly one field.
    PriceHistory fresh;
    PriceHistory disarmed;
    disarmed.drop_armed = false;
    PriceHistory low_5000;
    low_5000.all_time_low = 5000;
    PriceHistory one_point;
    one_point.points = { { 1700000000, 980 } };

    // Cases cover both the object form and the positional array form. A positional history may
    // stop early, with the missing fields taking their defaults, but seven elements is too many.
    // Every failing case expects an empty map: one fault anywhere discards every watch, not just
    // the faulty one.
    struct Case {
        const char* name;
        std::string text;
        PriceHistories expected;
    } cases[] = {
        { "empty object", "{}", {} },
        { "empty history is new", R"({"w":{}})", { { "w", fresh } } },
        { "drop_armed false", R"({"w":{"drop_armed":false}})", { { "w", disarmed } } },
        { "null all-time value reads as absent", R"({"w":{"all_time_low":null}})",
            { { "w", fresh } } },
        { "unknown keys skipped",
            R"({"w":{"points":[{"ts":1700000000,"min_price":980,"x":[{}]}],"y":1}})",
            { { "w", one_point } } },
        { "short positional history", R"({"w":[[],5000]})", { { "w", low_5000 } } },
        { "positional point", R"({"w":[[[1700000000,980]]]})", { { "w", one_point } } },
        { "full positional history", R"({"w":[[],1,2,false,3,false]})",
            { { "w", history_with({}, 1, 2, false, 3, false) } } },
        { "largest sig", R"({"w":{"sig":18446744073709551615}})",
            { { "w", history_with({}, {}, 18446744073709551615u, true, {}, true) } } },
        { "later watch id wins", R"({"w":{"sig":1},"w":{"sig":2}})",
            { { "w", history_with({}, {}, 2, true, {}, true) } } },
        { "trailing blanks", "{\"w\":{}} \t\r\n", { { "w", fresh } } },

        { "point without min_price", R"({"w":{"points":[{"ts":1}]}})", {} },
        { "point without ts", R"({"w":{"points":[{"min_price":1}]}})", {} },
        { "positional point with one value", R"({"w":[[[1]]]})", {} },
        { "positional point with three values", R"({"w":[[[1,2,3]]]})", {} },
        { "positional history too long", R"({"w":[[],null,0,true,null,true,1]})", {} },
        { "fraction in sig", R"({"w":{"sig":1.5}})", {} },
        { "negative sig", R"({"w":{"sig":-1}})", {} },
        { "price beyond 64 bits", R"({"w":{"points":[{"ts":1,"min_price":9223372036854775808}]}})",
            {} },
        { "string price", R"({"w":{"all_time_low":"5000"}})", {} },
        { "repeated key in a history", R"({"w":{"sig":1,"sig":1}})", {} },
        { "repeated key in a point", R"({"w":{"points":[{"ts":1,"ts":1,"min_price":2}]}})", {} },
        { "one bad watch spoils the others", R"({"a":{},"b":{"drop_armed":1}})", {} },
        { "earlier entry of a repeated id is still checked", R"({"w":{"sig":-1},"w":{}})", {} },
        { "trailing text", R"({"w":{}}x)", {} },
        { "two values", R"({} {})", {} },
        { "byte-order mark", "\xEF\xBB\xBF{}", {} },
        { "top level array", "[]", {} },
        { "history not a record", R"({"w":5})", {} },
        { "empty text", "", {} },
        { "truncated", R"({"w":{"points":[{"ts":1,"min_p)", {} },
    };
    // Equality covers the whole map, so a partly read result also fails.
    for (const auto& c : cases)
        EXPECT_EQ(deserialize_price_histories(c.text), c.expected) << c.name;
}

// Output is compact, with no spaces. Every field is written, including nulls and defaults, in the
// aggregate's order. Negative prices such as -5 are written as they are.
TEST(serialize_price_histories, writes_compact_objects_with_every_field_in_order)
{
    PriceHistories histories {
        { "a", history_with({ { 1700000000, 980 }, { 1700000060, -5 } }, 900, 7, false, {}, true) },
        { "b", PriceHistory {} },
    };
    EXPECT_EQ(serialize_price_histories(histories),
        R"({"a":{"points":[{"ts":1700000000,"min_price":980},{"ts":1700000060,"min_price":-5}],)"
        R"("all_time_low":900,"sig":7,"drop_armed":false,"all_time_high":null,"jump_armed":true},)"
        R"("b":{"points":[],"all_time_low":null,"sig":0,"drop_armed":true,"all_time_high":null,)"
        R"("jump_armed":true}})");
    // An empty map writes the bare "{}".
    EXPECT_EQ(serialize_price_histories({}), "{}");
}

TEST(serialize_price_histories, reads_back_the_same_records_whatever_the_key_order)
{
    // The second id has non-ASCII text, a quote and a newline, all of which must be escaped and
    // read back. The largest uint64 sig and the largest int64 price must also survive the round
    // trip.
    PriceHistories histories {
        { "local-1f",
            history_with(
                { { 1, 1000 }, { 2, 900 } }, 900, 18446744073709551615u, false, {}, true) },
        { "매물 \"2\"\n",
            history_with({ { 3, 9223372036854775807 } }, {}, 0, true, 9223372036854775807, false) },
    };
    EXPECT_EQ(deserialize_price_histories(serialize_price_histories(histories)), histories);

    // The same two records with the ids and the keys of each record reversed.
    std::string reversed
        = R"({"local-1f":{"jump_armed":true,"all_time_high":null,"drop_armed":false,)"
          R"("sig":18446744073709551615,"all_time_low":900,)"
          R"("points":[{"min_price":1000,"ts":1},{"min_price":900,"ts":2}]}})";
    // The reader matches keys by name, so reversed key order and reversed point fields give the
    // same record.
    EXPECT_EQ(deserialize_price_histories(reversed).at("local-1f"), histories.at("local-1f"));
}

TEST(history_path, appends_the_suffix_to_the_configuration_path)
{
    // The suffix ".history.json" is appended to the whole path, keeping any extension already
    // there.
    EXPECT_EQ(history_path("/data/fennlow/cfg.json"), "/data/fennlow/cfg.json.history.json");
    EXPECT_EQ(history_path("my.cfg"), "my.cfg.history.json");
}

TEST(price_history_file, saves_and_reads_back_and_replaces_a_damaged_file)
{
    TempDir dir;
    auto path = dir / "cfg.json.history.json";
    // A missing file is a success with an empty map, which differs from a damaged one.
    auto missing = load_price_history_file(path);
    ASSERT_OK(missing);
    EXPECT_TRUE(missing->empty());

    write_file(path, R"({"w":{"points":[{"ts":1}]}})");
    // A file whose point lacks min_price reads as an error, not as empty histories.
    EXPECT_FALSE(load_price_history_file(path).has_value()); // damaged

    PriceHistories histories { { "w", history_with({ { 5, 1200 } }, 1200, 3, true, {}, true) } };
    write_price_history_file(path, histories);
    auto saved = load_price_history_file(path);
    ASSERT_OK(saved);
    EXPECT_EQ(*saved, histories);
    // The file holds exactly the serializer's text, without a trailing newline.
    EXPECT_EQ(read_file(path), serialize_price_histories(histories)); // no trailing newline

    // Nothing but the file itself is left in the folder.
    std::size_t entries = 0;
    // No other file remains in the folder after the save.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(price_history_file, a_failed_save_is_silent)
{
    TempDir dir;
    // The folder does not exist: nothing is written, nothing is thrown.
    write_price_history_file(dir / "missing" / "h.json", { { "w", PriceHistory {} } });
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // A folder in the file's place stays as it is.
    std::filesystem::create_directory(dir / "taken");
    // A directory at the target path is neither replaced nor written into.
    write_price_history_file(dir / "taken", { { "w", PriceHistory {} } });
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken"));
    // Loading a directory is an error naming the path as not a regular file.
    EXPECT_ERROR(load_price_history_file(dir / "taken"), "일반 파일이 아닙니다(폴더)");
}

// A well-formed value that no record reads is skipped at any depth, here
// inside one watch's history and inside one of its points: the other
// records of the file are not lost to it.
TEST(deserialize_price_histories, skips_unknown_values_at_any_depth)
{
    // 100000 levels is far past the 512-level nesting limit on kept values. The unknown "note" and
    // "junk" members are skipped by counting brackets, so "a" keeps its point and low, and "b" is
    // still read.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string text = R"({"a":{"points":[{"ts":1,"min_price":900,"note":)" + deep
        + R"(}],"all_time_low":900,"junk":)" + deep + R"(},"b":{"sig":7}})";
    PriceHistories histories = deserialize_price_histories(text);
    ASSERT_EQ(histories.size(), 2u);
    EXPECT_EQ(histories.at("a").points, (std::vector<PricePoint> { { 1, 900 } }));
    EXPECT_EQ(histories.at("a").all_time_low, 900);
    EXPECT_EQ(histories.at("b").sig, 7u);
}

// The loop's read tells a missing file (no stored histories) from one that
// is there and cannot be read, and says why; a FIFO fails at once.
TEST(load_price_history_file, tells_a_missing_file_from_an_unreadable_one)
{
    TempDir dir;
    const auto path = dir / "cfg.json.history.json";
    auto missing = load_price_history_file(path);
    ASSERT_OK(missing);
    EXPECT_TRUE(missing->empty());
    // A dangling symlink reads as a missing file, not as an error.
    std::filesystem::create_symlink(dir / "elsewhere.json", dir / "link.json");
    ASSERT_OK(load_price_history_file(dir / "link.json")); // its target is made at the first save

    write_file(path, R"({"w":{"points":[{"ts":1}]}})");
    // A record-level fault names the missing field in the error.
    EXPECT_ERROR_THAT(load_price_history_file(path), testing::HasSubstr("min_price"));
    write_file(path, R"({"w":{"sig":1})");
    // Text cut short fails during parsing, with the syntax-error prefix.
    EXPECT_ERROR_STARTS_WITH(load_price_history_file(path), "JSON 구문 오류");

    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The load runs on another thread so that a blocking open of the FIFO cannot hang the test
    // itself.
    auto reading = std::async(std::launch::async, [&] { return load_price_history_file(path); });
    // The future returned by std::async waits in its destructor. So if the read is stuck, the test
    // briefly opens the FIFO for writing to release the blocked open, and only then reports the
    // failure.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes ends the blocked open with an
        // empty read.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        reading.wait();
        FAIL() << "the read blocked";
    }
    EXPECT_ERROR(reading.get(), "일반 파일이 아닙니다(FIFO)");
}

TEST(set_aside_unreadable_history, moves_the_file_to_a_free_name_that_says_so)
{
    TempDir dir;
    const auto path = dir / "cfg.json.history.json";
    write_file(path, "{damaged");
    write_file(dir / "cfg.json.history.json.unreadable-1700000000", "earlier");
    // The damaged file moves to "<path>.unreadable-<time>". Because that name is taken, "-2" is
    // appended. The earlier file is left as it was, and the original path no longer exists.
    auto kept = set_aside_unreadable_history(path, 1700000000);
    ASSERT_OK(kept);
    ASSERT_TRUE(kept->has_value());
    EXPECT_EQ(**kept, dir / "cfg.json.history.json.unreadable-1700000000-2");
    EXPECT_EQ(read_file(**kept), "{damaged");
    EXPECT_EQ(read_file(dir / "cfg.json.history.json.unreadable-1700000000"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace quorvel::records
