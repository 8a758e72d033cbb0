// The whole program with the tests' settings: the test key, a usage ping
// sent where QUORVEL_TEST_PING_URL says (a server on 127.0.0.1, over plain
// HTTP), the largest release download QUORVEL_TEST_DOWNLOAD_LIMIT says (in
// bytes; else the build's), so that a test of the size limit downloads no
// more than it needs, and the widget record written to the file that
// QUORVEL_WIDGET_PROBE names, where the window tests read it.

#include "program.hpp"

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    quorvel::ProgramSettings settings;
    quorvel::update::MakerSettings& maker = settings.maker;
    maker.update_public_key = QUORVEL_TEST_PUBLIC_KEY;
    if (const char* url = std::getenv("QUORVEL_TEST_PING_URL"))
        maker.ping_url = url;
    if (const char* limit = std::getenv("QUORVEL_TEST_DOWNLOAD_LIMIT")) {
        char* end = nullptr;
        unsigned long long bytes = std::strtoull(limit, &end, 10);
        if (*limit != '\0' && *end == '\0' && bytes > 0)
            maker.download_limit = static_cast<std::size_t>(bytes);
    }
    if (const char* record = std::getenv("QUORVEL_WIDGET_PROBE"); record && *record != '\0')
        settings.widget_record = std::filesystem::path(record);
    return quorvel::program_main(argc, argv, settings);
}
