#include "update/ping_server.hpp"

#include "build_config.hpp"
#include "update/usage_ping.hpp"

#include <fmt/format.h>

namespace quorvel::update {

std::string ping_server_url()
{
    // A build without a ping server sends nothing.
    if (kPingServerHost.empty())
        return {};
    return fmt::format("https://{}{}", kPingServerHost, kPingPath);
}

} // namespace quorvel::update
