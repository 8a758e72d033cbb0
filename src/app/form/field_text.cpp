#include "app/form/field_text.hpp"

#include "core/text.hpp"

#include <SDL.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quorvel::app::form {

namespace {

struct StandIns {
    std::mutex lock;
    std::unordered_map<char32_t, char32_t> by_character;
    // Index: stand-in − kFirstStandIn.
    std::vector<char32_t> characters;
};

StandIns& stand_ins()
{
    static StandIns table;
    return table;
}

bool needs_stand_in(char32_t c)
{
    return c > 0xFFFF || (c >= kFirstStandIn && c <= kLastStandIn);
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Rewrites each well-formed character of `text` with `map`; ill-formed
// bytes pass unchanged.
template <class Map> std::string rewrite(std::string_view text, Map&& map)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Utf8Char step = decode_utf8_char(text, i);
        if (step.valid)
            append_utf8(out, map(char32_t(step.code_point)));
        else
            out.append(text.substr(i, step.length));
        i += step.length;
    }
    return out;
}

// Whether `text` may hold a character that `to_field_text` changes: a
// four-byte sequence, or a three-byte one in U+E000..U+F8FF (lead bytes
// 0xEE and 0xEF). Most texts hold neither and are taken as they are.
bool may_need_stand_ins(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xEE && byte != 0xFF)
            return true;
    }
    return false;
}

const char* (*toolkit_get_clipboard)(void*) = nullptr;
void (*toolkit_set_clipboard)(void*, const char*) = nullptr;

const char* get_clipboard(void* user_data)
{
    // The toolkit copies the text before it asks again.
    static std::string held;
    const char* text
        = toolkit_get_clipboard != nullptr ? toolkit_get_clipboard(user_data) : nullptr;
    if (text == nullptr)
        return nullptr;
    held = to_field_text(text);
    return held.c_str();
}

void set_clipboard(void* user_data, const char* text)
{
    if (toolkit_set_clipboard != nullptr)
        toolkit_set_clipboard(user_data, from_field_text(text != nullptr ? text : "").c_str());
}

// Typed text that holds characters needing stand-ins. The toolkit drops
// private-use characters as they are typed (some systems send them for
// special keys), so such text does not go through its input queue: the
// active field inserts it itself (`insert_typed_field_text`). Text typed
// after it in the same frame follows it there, in order.
struct PendingTyped {
    std::mutex lock;
    std::string text;
    // The toolkit's frame count when the text arrived: the frame after it
    // takes it; a frame later nobody is typing into a field, and it goes,
    // as the toolkit's own queue is emptied at the end of each frame.
    int frame = 0;
};

PendingTyped& pending_typed()
{
    static PendingTyped pending;
    return pending;
}

int frame_count()
{
    return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : 0;
}

// Keeps typed text for the active field when it holds characters that need
// stand-ins, or when earlier text waits there; false when the toolkit's own
// queue may take it as it is.
bool keep_typed_for_the_field(std::string_view typed)
{
    PendingTyped& pending = pending_typed();
    std::lock_guard guard(pending.lock);
    int now = frame_count();
    if (pending.frame < now - 1)
        pending.text.clear();
    std::string translated = to_field_text(typed);
    if (pending.text.empty() && translated == typed)
        return false;
    pending.text += translated;
    pending.frame = now;
    return true;
}

int translate_text_event(void*, SDL_Event* event)
{
    if (event->type != SDL_TEXTINPUT)
        return 0;
    if (keep_typed_for_the_field(event->text.text))
        event->text.text[0] = '\0';
    return 0;
}

} // namespace

void add_typed_text(std::string_view text)
{
    if (!keep_typed_for_the_field(text))
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
}

int insert_typed_field_text(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways)
        return 0;
    std::string text;
    {
        PendingTyped& pending = pending_typed();
        std::lock_guard guard(pending.lock);
        if (pending.text.empty())
            return 0;
        if (pending.frame >= frame_count() - 1)
            text = std::move(pending.text);
        pending.text.clear();
    }
    if (text.empty())
        return 0;
    // As typing does: the selection is replaced.
    if (data->HasSelection()) {
        int from = std::min(data->SelectionStart, data->SelectionEnd);
        int to = std::max(data->SelectionStart, data->SelectionEnd);
        data->DeleteChars(from, to - from);
        data->CursorPos = from;
    }
    data->InsertChars(data->CursorPos, text.data(), text.data() + text.size());
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
    return 0;
}

std::string to_field_text(std::string_view text)
{
    if (!may_need_stand_ins(text))
        return std::string(text);
    StandIns& table = stand_ins();
    std::lock_guard guard(table.lock);
    return rewrite(text, [&table](char32_t c) -> char32_t {
        if (!needs_stand_in(c))
            return c;
        if (auto found = table.by_character.find(c); found != table.by_character.end())
            return found->second;
        std::size_t next = table.characters.size();
        // FIXME: past 6,400 different characters a run has no stand-in
        // left; the toolkit then shows and keeps U+FFFD for the next ones.
        if (next > std::size_t(kLastStandIn - kFirstStandIn))
            return 0xFFFD;
        char32_t stand_in = kFirstStandIn + char32_t(next);
        table.characters.push_back(c);
        table.by_character.emplace(c, stand_in);
        return stand_in;
    });
}

std::string from_field_text(std::string_view text)
{
    if (!may_need_stand_ins(text))
        return std::string(text);
    StandIns& table = stand_ins();
    std::lock_guard guard(table.lock);
    return rewrite(text, [&table](char32_t c) -> char32_t {
        if (c < kFirstStandIn || c > kLastStandIn)
            return c;
        std::size_t index = c - kFirstStandIn;
        return index < table.characters.size() ? table.characters[index] : c;
    });
}

void install_field_text_translation(ImGuiIO& io)
{
    if (io.GetClipboardTextFn != get_clipboard) {
        toolkit_get_clipboard = io.GetClipboardTextFn;
        io.GetClipboardTextFn = get_clipboard;
    }
    if (io.SetClipboardTextFn != set_clipboard) {
        toolkit_set_clipboard = io.SetClipboardTextFn;
        io.SetClipboardTextFn = set_clipboard;
    }
    // Once per SDL run, however often the shell starts.
    SDL_DelEventWatch(translate_text_event, nullptr);
    SDL_AddEventWatch(translate_text_event, nullptr);
}

} // namespace quorvel::app::form
