#pragma once

#include <string>

namespace quorvel::update {

/// The address the daily usage ping goes to, without its query: "https://",
/// the build setting QUORVEL_PING_SERVER and the ping path; empty when the
/// build names no ping server. It is defined alone in its own source file so
/// that a test build can link a definition of its own in its place.
std::string ping_server_url();

} // namespace quorvel::update
