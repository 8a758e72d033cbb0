#pragma once
// What the program's entry gives the whole program: the maker's settings
// (update key, usage ping, download limit) and the window's widget record.

#include "update/maker_settings.hpp"

#include <filesystem>
#include <optional>

namespace quorvel {

struct ProgramSettings {
    update::MakerSettings maker;
    /// The file to which the window writes where its widgets were drawn each
    /// time that changes, for the window tests of a built program. The
    /// program itself names none and writes nothing.
    std::optional<std::filesystem::path> widget_record;
};

} // namespace quorvel
