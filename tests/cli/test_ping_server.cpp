// The test build of the usage ping sends it where the test says: to a
// server on 127.0.0.1 named by QUORVEL_TEST_PING_URL, over plain HTTP. This
// definition is linked ahead of the one in qv_update; the real program has
// no such variable.

#include "update/ping_server.hpp"

#include <cstdlib>

namespace quorvel::update {

std::string ping_server_url()
{
    const char* url = std::getenv("QUORVEL_TEST_PING_URL");
    return url ? url : "";
}

} // namespace quorvel::update
