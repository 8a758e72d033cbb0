/*
 * Builds theme sound paths by appending ".oga" to an event name, and starts paplay on a file
 * without waiting, mapping a failed start to ticket 0.
 */
#include "platform/sound.hpp"

#include "platform/commands.hpp"

namespace quorvel::platform {

std::filesystem::path sound_theme_file(std::string_view event_name)
{
    std::filesystem::path file(kSoundThemeFolder);
    file /= std::string(event_name) + ".oga";
    return file;
}

ChildTicket play_sound_file(const std::filesystem::path& file)
{
    auto started = start_command({ "paplay", { file.string() } });
    return started ? *started : 0;
}

} // namespace quorvel::platform
