#pragma once
// What the watch loop and the window share: one status record behind a
// poisonable lock, and four atomic flags. The loop writes the status; the
// window copies it every frame. The window sets the flags; the loop reads or
// takes them.

#include "core/poison_lock.hpp"
#include "records/enums.hpp"
#include "records/update_manifest.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::runtime {

/// A watch whose polls have failed since its last good one.
struct WatchFailure {
    /// Local time ("%H:%M:%S") of the first failed poll of the streak.
    std::string since_text;
    /// Failed polls in a row.
    std::uint64_t count = 0;
    /// The cause of the latest failure, as the console shows it
    /// ("렌더 실패: {}").
    std::string cause;

    bool operator==(const WatchFailure&) const = default;
};

/// One configured watch as the window's watch list shows it.
struct WatchRow {
    std::string id;
    std::string url;
    /// The watch's one-line summary (watch_summary).
    std::string summary;
    std::optional<std::string> name;
    /// Set while the watch's polls fail, until one of them reads its list.
    std::optional<WatchFailure> failure = std::nullopt;

    bool operator==(const WatchRow&) const = default;
};

/// One alert as the window's list of recent alerts shows it.
struct AlertRow {
    /// Local wall-clock time of the poll, "%H:%M:%S".
    std::string time_text;
    std::string kind_label;
    /// "{}원", plain decimal.
    std::string price_text;
    std::string quantity_text;
    std::string title;
    std::optional<std::string> extra;
    std::optional<std::string> url;
    bool is_price_alert = false;

    bool operator==(const AlertRow&) const = default;
};

/// The most recent alert rows the status keeps.
inline constexpr std::size_t kRecentAlertLimit = 50;

struct SharedStatus {
    std::string config_path_text;
    std::vector<WatchRow> watch_rows;
    std::string status_text;
    std::string last_poll_text;
    /// Newest first, at most kRecentAlertLimit.
    std::vector<AlertRow> recent_alerts;
    /// Configured URL of the watch whose poll began last, and when (Unix seconds).
    std::optional<std::pair<std::string, std::int64_t>> polling;
    /// The newer release found by the loop's hourly update check.
    std::optional<records::UpdateManifest> update;
    /// True while the loop runs and is not paused.
    bool running = false;
    records::FontSize font_size = records::FontSize::Normal;
    records::NotifySound sound = records::NotifySound::Default;
};

/// The status record as the loop and the window hold it: shared, locked,
/// poisoned for good when a holder leaves by an exception.
using SharedStatusHandle = std::shared_ptr<PoisonLock<SharedStatus>>;

/// The four flags, all false at creation. `quit` ends the loop; `paused` is
/// toggled by the window only; `config_changed` and `check_now` are taken by
/// the loop with an exchange.
struct ControlFlags {
    std::atomic<bool> quit { false };
    std::atomic<bool> paused { false };
    std::atomic<bool> config_changed { false };
    std::atomic<bool> check_now { false };
};

using ControlFlagsHandle = std::shared_ptr<ControlFlags>;

/// A new status record with its creation values, and four false flags.
inline std::pair<SharedStatusHandle, ControlFlagsHandle> make_shared_state()
{
    return { std::make_shared<PoisonLock<SharedStatus>>(), std::make_shared<ControlFlags>() };
}

} // namespace quorvel::runtime
