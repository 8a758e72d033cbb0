/*
 * Keeps per-watch runtime state matched to the configured watches. A fingerprint of each watch's
 * URL, criteria and notify flags lives in its history's sig; reconcile_states moves states of
 * removed ids back into the stored histories, builds states for new ids from them, and resets a
 * state whose fingerprint changed.
 */
#include "runtime/watch_state.hpp"

#include "core/console_text.hpp"
#include "core/siphash.hpp"

#include <fmt/format.h>

#include <set>

namespace quorvel::runtime {

std::uint64_t watch_fingerprint(const records::Watch& watch)
{
    std::string bytes = watch.url;
    // The 0xff byte separates fields, so text moved between URL and criteria gives different
    // bytes.
    bytes += '\xff';
    bytes += watch.criteria.serialize();
    bytes += '\xff';
    bytes += watch.notify_new ? '\x01' : '\x00';
    bytes += watch.notify_new_lowest ? '\x01' : '\x00';
    bytes += watch.notify_sold ? '\x01' : '\x00';
    return siphash13_zero_key(bytes);
}

WatchState new_watch_state(const records::Watch& watch, StoredHistories& stored)
{
    WatchState state;
    // The stored history is moved out and erased, so no second state can take it; its sig is then
    // replaced by the current fingerprint.
    if (auto found = stored.find(watch.id); found != stored.end()) {
        state.history = std::move(found->second);
        stored.erase(found);
    }
    state.history.sig = watch_fingerprint(watch);
    return state;
}

void reset_watch_state(WatchState& state)
{
    state.memory = engine::WatchMemory {};
    state.last_notified.reset();
    state.baseline = true;
}

void reconcile_states(
    WatchStates& states, StoredHistories& stored, std::span<const records::Watch> watches)
{
    std::set<std::string> ids;
    for (const records::Watch& watch : watches)
        ids.insert(watch.id);
    for (auto it = states.begin(); it != states.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        // A removed watch's history is kept under its id, so adding the id back restores it; an
        // older stored entry is overwritten.
        stored.insert_or_assign(it->first, std::move(it->second.history));
        it = states.erase(it);
    }
    for (const records::Watch& watch : watches) {
        std::uint64_t fingerprint = watch_fingerprint(watch);
        auto found = states.find(watch.id);
        if (found == states.end()) {
            states.emplace(watch.id, new_watch_state(watch, stored));
            continue;
        }
        // A changed fingerprint resets memory and notification state but keeps the history points.
        if (found->second.history.sig == fingerprint)
            continue;
        reset_watch_state(found->second);
        found->second.history.sig = fingerprint;
    }
}

std::vector<std::string> duplicate_watch_ids(std::span<const records::Watch> watches)
{
    std::set<std::string_view> seen;
    std::set<std::string_view> named;
    std::vector<std::string> repeated;
    for (const records::Watch& watch : watches) {
        // The second insert succeeds only on an id's first repeat, so an id seen three times is
        // listed once.
        if (!seen.insert(watch.id).second && named.insert(watch.id).second)
            repeated.push_back(watch.id);
    }
    return repeated;
}

std::string duplicate_ids_line(std::span<const std::string> ids)
{
    std::string names;
    for (const std::string& id : ids) {
        if (!names.empty())
            names += ", ";
        names += console_safe(id);
    }
    return fmt::format("[watcher] 감시 id 중복: {} — 같은 id의 감시는 상태를 함께 씁니다. id를 "
                       "서로 다르게 고치세요",
        names);
}

} // namespace quorvel::runtime
