#pragma once
// The program's real pieces, wired where it starts: the build's own maker
// settings, and the watch loop's services (the runtime itself knows neither
// the browser engine nor the desktop integration nor the update check).
// Both the console commands and the desktop start get them from here.

#include "runtime/loop_services.hpp"
#include "update/maker_settings.hpp"

namespace quorvel {

/// The build's settings: the update key QUORVEL_UPDATE_PUBLIC_KEY, and the
/// usage ping at "https://" QUORVEL_PING_SERVER and the ping path (none when
/// the build names no ping server).
update::MakerSettings built_in_maker_settings();

/// The real pieces: the headless browser engine, the desktop notifications
/// and the registration with the desktop (with the brand icon's files), the
/// hourly update check against `maker`'s key, the system clocks,
/// libsodium's random numbers and the thread's sleep.
runtime::LoopServices production_loop_services(const update::MakerSettings& maker);

} // namespace quorvel
