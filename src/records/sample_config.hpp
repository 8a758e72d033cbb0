#pragma once

#include "records/config.hpp"

namespace quorvel::records {

/// The built-in configuration a new user starts from: every setting at its
/// default and one example watch on the marketplace.
WatcherConfig sample_config();

/// One line describing a watch's criteria and its alert switches.
std::string watch_summary(const Watch& watch);

} // namespace quorvel::records
