#include "app/ui/widget_probe.hpp"

namespace quorvel::app::ui {

// The program writes no widget record: only a test copy of it does.
std::optional<std::filesystem::path> widget_probe_output()
{
    return std::nullopt;
}

} // namespace quorvel::app::ui
