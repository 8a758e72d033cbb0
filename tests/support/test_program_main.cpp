// The whole program with the tests' maker settings: the test key, a usage
// ping sent where QUORVEL_TEST_PING_URL says (a server on 127.0.0.1, over
// plain HTTP), and the largest release download QUORVEL_TEST_DOWNLOAD_LIMIT
// says (in bytes; else the build's), so that a test of the size limit
// downloads no more than it needs.

#include "program.hpp"

#include <cstdlib>

int main(int argc, char** argv)
{
    quorvel::update::MakerSettings settings;
    settings.update_public_key = QUORVEL_TEST_PUBLIC_KEY;
    if (const char* url = std::getenv("QUORVEL_TEST_PING_URL"))
        settings.ping_url = url;
    if (const char* limit = std::getenv("QUORVEL_TEST_DOWNLOAD_LIMIT")) {
        char* end = nullptr;
        unsigned long long bytes = std::strtoull(limit, &end, 10);
        if (*limit != '\0' && *end == '\0' && bytes > 0)
            settings.download_limit = static_cast<std::size_t>(bytes);
    }
    return quorvel::program_main(argc, argv, settings);
}
