#include "app/ui/widget_probe.hpp"

#include <cstdlib>

namespace quorvel::app::ui {

// The test copy of the program writes its widget record to the file that
// QUORVEL_WIDGET_PROBE names, where the window tests read it.
std::optional<std::filesystem::path> widget_probe_output()
{
    const char* target = std::getenv("QUORVEL_WIDGET_PROBE");
    if (target == nullptr || *target == '\0')
        return std::nullopt;
    return std::filesystem::path(target);
}

} // namespace quorvel::app::ui
