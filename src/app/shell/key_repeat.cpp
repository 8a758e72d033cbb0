#include "app/shell/key_repeat.hpp"

#include <SDL.h>

#include <cfloat>
#include <mutex>

namespace quorvel::app::shell {

namespace {

struct Repeats {
    std::mutex lock;
    std::vector<int> keys;
};

Repeats& repeats()
{
    static Repeats pending;
    return pending;
}

int note_repeat(void*, SDL_Event* event)
{
    if (event->type != SDL_KEYDOWN || event->key.repeat == 0)
        return 0;
    // The toolkit's SDL back end indexes its keys by scan code.
    int key = event->key.keysym.scancode;
    if (key < 0 || key >= int(IM_ARRAYSIZE(ImGuiIO {}.KeysDown)))
        return 0;
    Repeats& pending = repeats();
    std::lock_guard guard(pending.lock);
    pending.keys.push_back(key);
    return 0;
}

} // namespace

void install_system_key_repeat(ImGuiIO& io)
{
    io.KeyRepeatDelay = FLT_MAX;
    {
        Repeats& pending = repeats();
        std::lock_guard guard(pending.lock);
        pending.keys.clear();
    }
    // Once per SDL run, however often the shell starts.
    SDL_DelEventWatch(note_repeat, nullptr);
    SDL_AddEventWatch(note_repeat, nullptr);
}

void restart_key_presses(ImGuiIO& io, const std::vector<int>& repeated)
{
    // The toolkit counts a key as pressed in the frame whose duration goes
    // from "up" (below zero) to zero.
    for (int key : repeated)
        if (io.KeysDown[key])
            io.KeysDownDuration[key] = -1.0f;
}

void apply_system_key_repeats(ImGuiIO& io)
{
    std::vector<int> repeated;
    {
        Repeats& pending = repeats();
        std::lock_guard guard(pending.lock);
        repeated.swap(pending.keys);
    }
    restart_key_presses(io, repeated);
}

} // namespace quorvel::app::shell
