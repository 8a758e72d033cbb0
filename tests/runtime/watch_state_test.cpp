/*
 * Checks the watch state functions: the fingerprint that decides whether a watch's state still
 * fits it, new_watch_state taking a stored history out of the map, reconcile_states keeping,
 * resetting, parking or restoring states as the watch list changes, reset_watch_state, and the
 * duplicate-id report. The helpers build a watch with a max price of 1100 and a bare listing.
 * `use` puts a state into a polled condition, so a reset can be told apart from a kept state by
 * baseline, memory and last_notified.
 */
#include "runtime/watch_state.hpp"

#include "core/siphash.hpp"

#include "support/watch_builder.hpp"

#include <gtest/gtest.h>

namespace quorvel::runtime {

namespace {

// Every watch built here has max price 1100, so two watches differ only by id and url unless a
// test edits them.
records::Watch watch(std::string id, std::string url = "http://127.0.0.1/list?x=barotem.com")
{
    return test_support::WatchBuilder(std::move(id), std::move(url)).max_price(1100);
}

Listing listing(std::string id, std::int64_t price)
{
    Listing l;
    l.id = std::move(id);
    l.title = "item";
    l.unit_price = price;
    return l;
}

} // namespace

TEST(watch_fingerprint, hashes_url_criteria_and_switches_with_separators)
{
    records::Watch w = watch("a", "http://h/?x=barotem.com");
    w.notify_new = true;
    w.notify_new_lowest = false;
    w.notify_sold = true;
    // The expected hash input is the url, a 0xff byte, the criteria as JSON with the fields in
    // this order, another 0xff, then one byte per switch in the order notify_new,
    // notify_new_lowest, notify_sold. So true, false, true gives 01 00 01. The explicit length 3
    // is needed because the zero byte would end a plain C string.
    const std::string bytes = std::string("http://h/?x=barotem.com") + "\xff"
        + R"({"max_price":1100,"min_price":null,"quantity":null,"include_keywords":[],)"
          R"("require_all_keywords":false,"exclude_keywords":[],"exclude_sellers":[],"online_only":false})"
        + "\xff" + std::string("\x01\x00\x01", 3);
    EXPECT_EQ(watch_fingerprint(w), siphash13_zero_key(bytes));
}

TEST(watch_fingerprint, changes_with_url_criteria_and_switches_only)
{
    const records::Watch base = watch("a");
    struct Edit {
        const char* what;
        void (*apply)(records::Watch&);
        bool changes;
    };
    const Edit edits[] = {
        { "url", [](records::Watch& w) { w.url += "&opt1=2"; }, true },
        { "max price", [](records::Watch& w) { w.criteria.max_price = 1200; }, true },
        { "keyword", [](records::Watch& w) { w.criteria.include_keywords.push_back("급처"); },
            true },
        { "notify_new", [](records::Watch& w) { w.notify_new = !w.notify_new; }, true },
        { "notify_new_lowest",
            [](records::Watch& w) { w.notify_new_lowest = !w.notify_new_lowest; }, true },
        { "notify_sold", [](records::Watch& w) { w.notify_sold = !w.notify_sold; }, true },
        { "id", [](records::Watch& w) { w.id = "other"; }, false },
        { "name", [](records::Watch& w) { w.name = "새 이름"; }, false },
        { "direction", [](records::Watch& w) { w.direction = records::WatchDirection::High; },
            false },
    };
    // Each edit is applied to a fresh copy of base. Only url, criteria and the three switches may
    // move the fingerprint; id, name and direction must leave it equal.
    for (const auto& e : edits) {
        records::Watch edited = base;
        e.apply(edited);
        EXPECT_EQ(watch_fingerprint(edited) != watch_fingerprint(base), e.changes) << e.what;
    }
}

TEST(new_watch_state, takes_the_stored_history_and_overwrites_its_sig)
{
    records::Watch w = watch("a");
    StoredHistories stored;
    stored["a"].points.push_back(records::PricePoint { 100, 900 });
    stored["a"].all_time_low = 900;
    stored["a"].sig = 12345;
    stored["b"].sig = 1;
    // new_watch_state moves the stored entry for the watch's id out of the map and keeps its
    // points and all-time low. It replaces the old sig 12345 with the current fingerprint, and
    // leaves entries of other ids ("b") in place.
    WatchState state = new_watch_state(w, stored);
    EXPECT_TRUE(state.baseline);
    EXPECT_FALSE(state.last_notified.has_value());
    EXPECT_EQ(state.history.points.size(), 1u);
    EXPECT_EQ(state.history.all_time_low, 900);
    EXPECT_EQ(state.history.sig, watch_fingerprint(w));
    EXPECT_FALSE(stored.contains("a"));
    EXPECT_TRUE(stored.contains("b"));

    // For an id with no stored entry the history starts empty but still carries the fingerprint.
    WatchState fresh = new_watch_state(watch("c"), stored);
    EXPECT_TRUE(fresh.history.points.empty());
    EXPECT_EQ(fresh.history.sig, watch_fingerprint(watch("c")));
}

// A state that has seen a poll: memory, a toast time, a history point.
static void use(WatchState& state)
{
    state.memory.best = 1000;
    state.memory.seen_ids.insert("x");
    state.memory.previous_matches.emplace("x", listing("x", 1000));
    state.last_notified = 500;
    // Clearing baseline and setting a toast time make a later reset visible, because a reset sets
    // baseline again and clears last_notified.
    state.baseline = false;
    state.history.points.push_back(records::PricePoint { 400, 1000 });
    state.history.all_time_low = 1000;
}

TEST(reconcile_states, a_changed_watch_is_reset_and_keeps_its_history)
{
    WatchStates states;
    StoredHistories stored;
    std::vector<records::Watch> watches { watch("a") };
    // The first reconcile creates the state for "a" from an empty store.
    reconcile_states(states, stored, watches);
    use(states.at("a"));

    // Only the name and the direction: nothing resets.
    watches[0].name = "이름";
    // Name and direction are outside the fingerprint, so the next reconcile keeps memory, the
    // toast time and the cleared baseline.
    watches[0].direction = records::WatchDirection::High;
    reconcile_states(states, stored, watches);
    EXPECT_FALSE(states.at("a").baseline);
    EXPECT_EQ(states.at("a").memory.best, 1000);
    EXPECT_EQ(states.at("a").last_notified, 500);

    // A new max price changes the fingerprint. The state is reset, but its one history point and
    // its low of 1000 survive with the sig updated.
    watches[0].criteria.max_price = 2000;
    reconcile_states(states, stored, watches);
    const WatchState& reset = states.at("a");
    EXPECT_TRUE(reset.baseline);
    EXPECT_EQ(reset.memory, engine::WatchMemory {});
    EXPECT_FALSE(reset.last_notified.has_value());
    EXPECT_EQ(reset.history.points.size(), 1u);
    EXPECT_EQ(reset.history.all_time_low, 1000);
    EXPECT_EQ(reset.history.sig, watch_fingerprint(watches[0]));
}

TEST(reconcile_states, a_removed_watch_brought_back_continues_its_history)
{
    WatchStates states;
    StoredHistories stored;
    reconcile_states(states, stored, std::vector<records::Watch> { watch("a"), watch("b") });
    use(states.at("a"));

    // A watch gone from the list has its history moved back into stored instead of being dropped.
    reconcile_states(states, stored, std::vector<records::Watch> { watch("b") });
    EXPECT_FALSE(states.contains("a"));
    ASSERT_TRUE(stored.contains("a"));
    EXPECT_EQ(stored.at("a").points.size(), 1u);

    // Listing the watch again takes that history out of stored. The state starts in baseline, as a
    // new one would.
    reconcile_states(states, stored, std::vector<records::Watch> { watch("b"), watch("a") });
    EXPECT_FALSE(stored.contains("a"));
    EXPECT_EQ(states.at("a").history.points.size(), 1u);
    EXPECT_TRUE(states.at("a").baseline);
}

TEST(reconcile_states, two_watches_with_one_id_share_a_state_reset_at_each_load)
{
    WatchStates states;
    StoredHistories stored;
    // Same id, different urls, so two fingerprints for one shared state. Each reconcile finds a
    // sig that differs from one of them and resets, and it ends holding the sig of the last watch
    // in the list.
    std::vector<records::Watch> watches { watch("a"),
        watch("a", "http://127.0.0.1/other?x=barotem.com") };
    reconcile_states(states, stored, watches);
    EXPECT_EQ(states.size(), 1u);
    for (int load = 0; load < 2; ++load) {
        use(states.at("a"));
        reconcile_states(states, stored, watches);
        EXPECT_TRUE(states.at("a").baseline) << "load " << load;
        EXPECT_EQ(states.at("a").history.sig, watch_fingerprint(watches[1]));
    }
}

TEST(reset_watch_state, keeps_history_and_arming)
{
    WatchState state;
    use(state);
    // drop_armed is set false to show that reset_watch_state leaves it as it is rather than
    // restoring a default.
    state.history.drop_armed = false;
    reset_watch_state(state);
    EXPECT_TRUE(state.baseline);
    EXPECT_EQ(state.memory, engine::WatchMemory {});
    EXPECT_FALSE(state.last_notified.has_value());
    EXPECT_EQ(state.history.points.size(), 1u);
    EXPECT_FALSE(state.history.drop_armed);
}

TEST(duplicate_watch_ids, names_each_repeated_id_once_in_the_order_of_its_first_repeat)
{
    struct Case {
        std::vector<std::string> ids;
        std::vector<std::string> repeated;
    } cases[] = {
        { {}, {} },
        { { "a", "b", "c" }, {} },
        { { "a", "b", "a" }, { "a" } },
        { { "b", "a", "a", "b", "a", "b" }, { "a", "b" } },
        { { "", "" }, { "" } },
    };
    for (const auto& c : cases) {
        std::vector<records::Watch> watches;
        for (const auto& id : c.ids)
            watches.push_back(watch(id));
        EXPECT_EQ(duplicate_watch_ids(watches), c.repeated) << testing::PrintToString(c.ids);
    }
}

TEST(duplicate_ids_line, lists_the_ids_terminal_safe_in_one_line)
{
    // The second id carries an escape sequence, a bell and a newline. The line must keep the
    // readable text but lose the newline and the escape byte, so it stays one terminal line.
    std::vector<std::string> ids { "local-1f", "evil\x1b]0;x\x07\nid" };
    std::string line = duplicate_ids_line(ids);
    EXPECT_TRUE(line.starts_with("[watcher] 감시 id 중복: local-1f, evil")) << line;
    EXPECT_TRUE(line.ends_with(" — 같은 id의 감시는 상태를 함께 씁니다. id를 서로 다르게 고치세요"))
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

} // namespace quorvel::runtime
