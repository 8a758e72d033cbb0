// The whole program with the tests' maker settings: the test key, and a
// usage ping sent where QUORVEL_TEST_PING_URL says (a server on 127.0.0.1,
// over plain HTTP).

#include "program.hpp"

#include <cstdlib>

int main(int argc, char** argv)
{
    quorvel::update::MakerSettings settings;
    settings.update_public_key = QUORVEL_TEST_PUBLIC_KEY;
    if (const char* url = std::getenv("QUORVEL_TEST_PING_URL"))
        settings.ping_url = url;
    return quorvel::program_main(argc, argv, settings);
}
