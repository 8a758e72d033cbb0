// The watch loop services of the window and of `watch`: registering the
// program with the desktop installs the brand icon's files, which the
// URL-scheme entry names.

#include "production_wiring.hpp"
#include "integration/brand_icon.hpp"
#include "support/isolated_home.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvel::cli {

namespace fs = std::filesystem;
using namespace test_support;

TEST(production_loop_services, registering_installs_the_brand_icon_at_every_size)
{
    IsolatedHome home;
    production_loop_services(built_in_maker_settings()).register_app_identity();
    for (std::uint32_t side : { 32u, 48u, 64u, 128u }) {
        SCOPED_TRACE(side);
        fs::path png = home / "data" / "icons" / "hicolor"
            / (std::to_string(side) + "x" + std::to_string(side)) / "apps" / "Kelvask.Quorvel.png";
        ASSERT_TRUE(fs::is_regular_file(png));
        std::vector<std::uint8_t> want = integration::brand_icon_rgba(side).rgba;
        EXPECT_EQ(run_process({ "convert", png.string(), "-depth", "8", "rgba:-" }).out,
            std::string(want.begin(), want.end()));
    }
    std::string entry = read_file(home / "data" / "applications" / "Kelvask.Quorvel.desktop");
    EXPECT_NE(entry.find("\nIcon=Kelvask.Quorvel\n"), std::string::npos) << entry;
}

} // namespace quorvel::cli
