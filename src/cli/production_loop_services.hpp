#pragma once
// The watch loop's real pieces, wired where the program starts: the runtime
// itself knows neither the browser engine nor the desktop integration nor
// the update check.

#include "runtime/loop_services.hpp"

namespace quorvel::cli {

/// The real pieces: the headless browser engine, the desktop notifications
/// and the registration with the desktop (with the brand icon's files), the
/// hourly update check, the system clocks,
/// libsodium's random numbers and the thread's sleep.
runtime::LoopServices production_loop_services();

} // namespace quorvel::cli
