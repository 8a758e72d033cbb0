/*
 * Draws the settings rows at the top of the settings section with Dear ImGui. Each row function
 * runs once per frame. The two combos list the fixed value-and-label tables below. A pick is
 * written into one key of the configuration document by reading it, changing it and writing it
 * back. The pick is also held in an override, so it stays on screen until the snapshot reports the
 * same value, and then the override is dropped. Autostart and the desktop shortcut go through the
 * panel callbacks and report their outcome in `status_message`. The header lines up three text
 * sizes on one shared baseline.
 */
#include "app/panels/settings_panel.hpp"

#include "app/form_model/config_document.hpp"
#include "app/ui/text.hpp"
#include "app/ui/widget_probe.hpp"
#include "build_config.hpp"
#include "records/enum_values.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace quorvel::app::panels {

using namespace ui;

namespace {

// Each sound value paired with its combo label, in the order the combo lists them; `sound_label`
// and `choice_combo` both read this table.
constexpr std::array<std::pair<records::NotifySound, std::string_view>, 6> kSoundChoices { {
    { records::NotifySound::Default, "기본" },
    { records::NotifySound::Im, "메신저" },
    { records::NotifySound::Mail, "메일" },
    { records::NotifySound::Reminder, "리마인더" },
    { records::NotifySound::Sms, "문자" },
    { records::NotifySound::Silent, "무음" },
} };

// The text sizes from smallest to largest, each with its combo label, in combo order.
constexpr std::array<std::pair<records::FontSize, std::string_view>, 4> kFontChoices { {
    { records::FontSize::Small, "작게" },
    { records::FontSize::Normal, "보통" },
    { records::FontSize::Large, "크게" },
    { records::FontSize::XLarge, "더 크게" },
} };

// Rows whose widgets are at least 26 high, as the combo boxes beside their
// captions need.
class MinRowHeight {
public:
    // Frame height is the font size plus twice the vertical padding, so the padding is raised to
    // half the shortfall. For example, with height 26 and a 14-point font, padding.y becomes at
    // least 6, giving a 26-high frame. A larger existing padding is kept.
    explicit MinRowHeight(float height)
    {
        ImVec2 padding = ImGui::GetStyle().FramePadding;
        padding.y = std::max(padding.y, (height - ImGui::GetFontSize()) / 2.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
    }
    // Popped when the object leaves scope, so every widget drawn in the enclosing row function
    // keeps the raised padding.
    ~MinRowHeight() { ImGui::PopStyleVar(); }
};

// How far below the top of a line of the current font its baseline lies.
float baseline_depth()
{
    ImFont* font = ImGui::GetFont();
    // Ascent is measured at the size the font was baked at, so it is scaled to the current size.
    // For example, a font baked at 16 with ascent 13, drawn at 12, gives 9.75.
    return font->Ascent * ImGui::GetFontSize() / font->FontSize;
}

// A combo of `choices` showing `shown`; the clicked choice, if any.
template <class E, std::size_t N>
std::optional<E> choice_combo(
    const char* id, const std::array<std::pair<E, std::string_view>, N>& choices, E shown)
{
    std::optional<E> picked;
    std::string shown_label;
    float width = 0.0f;
    // The width is that of the widest label, so the combo keeps one width whatever it shows. If
    // `shown` is not in the table, the shown label stays empty.
    for (const auto& [value, label] : choices) {
        if (value == shown)
            shown_label = label;
        width = std::max(width, combo_width({ label }));
    }
    if (begin_combo(id, shown_label.c_str(), width)) {
        for (const auto& [value, label] : choices) {
            // Copied into a std::string because Selectable needs a null-terminated label, which a
            // string_view does not promise.
            std::string text(label);
            // A click on the choice already shown is still returned; the pick functions ignore it.
            if (ImGui::Selectable(text.c_str(), value == shown))
                picked = value;
        }
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace

std::string_view sound_label(records::NotifySound sound)
{
    // Linear search over the table; a value with no entry gives an empty view.
    for (const auto& [value, label] : kSoundChoices)
        if (value == sound)
            return label;
    return {};
}

std::string_view font_size_label(records::FontSize size)
{
    for (const auto& [value, label] : kFontChoices)
        if (value == size)
            return label;
    return {};
}

Result<void> write_config_setting(
    std::string_view config_path, const char* key, const nlohmann::json& value)
{
    // Fails before any read when no path is known.
    if (config_path.empty())
        return fail("설정 경로를 찾을 수 없습니다.");
    // TRY hands a read error back unchanged. The whole document is read, so keys other than `key`
    // survive the write.
    nlohmann::json document = TRY(form_model::read_config_value(config_path));
    if (!document.is_object())
        return fail("설정 형식이 올바르지 않습니다.");
    // operator[] adds the key if absent or replaces its value; every other member stays as read.
    document[key] = value;
    return form_model::write_config_value(config_path, document);
}

void pick_sound(std::optional<records::NotifySound>& sound_override, runtime::ControlFlags& flags,
    std::string& status_message, std::string_view config_path, records::NotifySound shown,
    records::NotifySound picked)
{
    // Picking the choice already shown writes nothing and raises no flag.
    if (picked == shown)
        return;
    sound_override = picked;
    // The override shows the pick meanwhile; a failed write says why the
    // file keeps the old value.
    if (auto written
        = write_config_setting(config_path, "sound", records::notify_sound_to_value(picked));
        !written)
        status_message = written.error().message();
    // Raised also when nothing was written: the loop rereads the file.
    flags.config_changed.store(true);
}

void pick_font_size(std::optional<records::FontSize>& font_override, runtime::ControlFlags& flags,
    std::string& status_message, std::string_view config_path, records::FontSize shown,
    records::FontSize picked)
{
    if (picked == shown)
        return;
    // Same order as `pick_sound`: set the override first, then write, then raise the flag whether
    // or not the write worked.
    font_override = picked;
    if (auto written
        = write_config_setting(config_path, "font_size", records::font_size_to_value(picked));
        !written)
        status_message = written.error().message();
    flags.config_changed.store(true);
}

void clear_reported_overrides(std::optional<records::NotifySound>& sound_override,
    std::optional<records::FontSize>& font_override, const StatusSnapshot& snapshot)
{
    // An empty override compares unequal to any value, so only a set override equal to the
    // reported value is reset. One that differs stays until the loop reports it.
    if (sound_override == snapshot.sound)
        sound_override.reset();
    if (font_override == snapshot.font_size)
        font_override.reset();
}

void toggle_autostart(bool& autostart_on, std::string& status_message,
    const form_model::PanelCallbacks& callbacks, bool enable)
{
    // A missing callback is treated as a failed call.
    Result<void> done = callbacks.set_autostart ? callbacks.set_autostart(enable) : fail("");
    if (!done) {
        status_message = fmt::format("자동 실행 설정 실패: {}", done.error().message());
        return;
    }
    // The state changes only on success. The checkbox copies `autostart_on` each frame, so after a
    // failure it shows the old state again.
    autostart_on = enable;
    status_message = enable ? "시작 시 자동 실행을 켰습니다." : "시작 시 자동 실행을 껐습니다.";
}

void make_desktop_shortcut(std::string& status_message, const form_model::PanelCallbacks& callbacks)
{
    Result<void> done
        = callbacks.create_desktop_shortcut ? callbacks.create_desktop_shortcut() : fail("");
    // Either outcome replaces whatever message was there before.
    status_message = done ? std::string("바탕화면에 바로가기를 만들었습니다.")
                          : fmt::format("바로가기 생성 실패: {}", done.error().message());
}

void settings_header(bool& settings_open)
{
    // The heading, the small "열림" and the button's label have three sizes;
    // each is moved down from the row's top so that all three stand on the
    // deepest of their baselines.
    constexpr float kHeadingSize = 15.0f;
    // The same size that `small_text` draws at, so the measured depth matches the drawn text.
    const float small_size = body_text_size() * kSmallTextScale;
    float heading_depth = 0.0f;
    float small_depth = 0.0f;
    {
        ScopedTextSize heading(kHeadingSize);
        heading_depth = baseline_depth();
    }
    {
        ScopedTextSize small(small_size);
        small_depth = baseline_depth();
    }
    // The button label is drawn in the current font, below the button's top padding.
    const float button_depth = theme::kButtonPadding.y + baseline_depth();
    // For example, depths of 12, 8 and 4 + 11 = 15 give a baseline of 15. The heading is then
    // moved down 3 and the small text 7, so all three line up with the button's label.
    const float baseline = std::max({ heading_depth, small_depth, button_depth });

    ImGui::BeginGroup();
    const float top = ImGui::GetCursorPosY();
    {
        ScopedTextSize heading(kHeadingSize);
        ImGui::SetCursorPosY(top + baseline - heading_depth);
        colored_text("설정", ui::theme::kAmber.vec());
        probe_item("설정 제목");
    }
    ImGui::SameLine();
    ImGui::SetCursorPosY(top + baseline - small_depth);
    small_text("열림", rgb(150, 150, 150));
    probe_item("설정 열림");
    ImGui::SameLine();
    // "닫기" at the right end of the row.
    const char* close = "닫기";
    float width = button_width(close);
    float right = ImGui::GetWindowContentRegionMax().x;
    // Moved to the right end only when there is room there; otherwise the button stays right after
    // the small text rather than overlapping it.
    if (ImGui::GetCursorPosX() < right - width)
        ImGui::SetCursorPosX(right - width);
    ImGui::SetCursorPosY(top + baseline - button_depth);
    // Both colours stay pushed through the probe and are popped together after it.
    ImGui::PushStyleColor(ImGuiCol_Text, ui::theme::kOnAmber.vec());
    ImGui::PushStyleColor(ImGuiCol_Button, ui::theme::kAmber.vec());
    if (button(close))
        settings_open = false;
    probe_item("설정 닫기");
    ImGui::PopStyleColor(2);
    // The row is as tall as the lowest of its parts.
    ImGui::EndGroup();
}

void sound_font_settings(const form_model::PanelContext& context, const StatusSnapshot& snapshot)
{
    const form_model::PanelContext& fields = context;
    // Lives to the end of the function, so both combos and the preview button share the raised row
    // height.
    MinRowHeight row(26.0f);

    caption("알림음:");
    ImGui::SameLine();
    // A set override wins, so the combo shows the pick at once, before the loop has reread the
    // file.
    records::NotifySound shown_sound = fields.sound_override.value_or(snapshot.sound);
    if (auto picked = choice_combo("##notify_sound", kSoundChoices, shown_sound))
        pick_sound(fields.sound_override, context.flags, fields.status_message,
            snapshot.config_path_text, shown_sound, *picked);
    // The same rule as `clear_reported_overrides`: once the snapshot reports the picked value, the
    // override is no longer needed.
    if (fields.sound_override == snapshot.sound)
        fields.sound_override.reset();
    ImGui::SameLine();
    // Plays the same value the combo shows; with no `preview_sound` callback the click does
    // nothing.
    if (button("듣기") && context.callbacks.preview_sound)
        context.callbacks.preview_sound(fields.sound_override.value_or(snapshot.sound));
    hover_text("선택한 알림음 미리듣기");

    // A gap 10 wider than usual separates the sound group from the text-size group.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 10.0f);
    caption("글자:");
    ImGui::SameLine();
    records::FontSize shown_size = fields.font_override.value_or(snapshot.font_size);
    if (auto picked = choice_combo("##alert_font", kFontChoices, shown_size))
        pick_font_size(fields.font_override, context.flags, fields.status_message,
            snapshot.config_path_text, shown_size, *picked);
    if (fields.font_override == snapshot.font_size)
        fields.font_override.reset();
}

void startup_and_shortcut_settings(const form_model::PanelContext& context)
{
    const form_model::PanelContext& fields = context;
    MinRowHeight row(26.0f);
    caption("실행:");
    ImGui::SameLine();
    // A copy, so the Checkbox's flip reaches `autostart_on` only through `toggle_autostart`, and
    // only when the toggle succeeds.
    bool checked = fields.autostart_on;
    if (ImGui::Checkbox(kAutostartLabel, &checked))
        toggle_autostart(fields.autostart_on, fields.status_message, context.callbacks, checked);
    hover_text(kAutostartHover);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 8.0f);
    if (button("바탕화면 바로가기"))
        make_desktop_shortcut(fields.status_message, context.callbacks);
    hover_text("바탕화면에 토링이 바로가기를 만듭니다");
}

void site_search_link(const form_model::PanelContext& context)
{
    // Opens `kMarketHomePage` through the context's `open_url`.
    if (button("바로템 검색 열기"))
        context.open_url(std::string(kMarketHomePage));
    ImGui::SameLine();
    small_wrapped_text("바로템에서 필터 후 주소창 URL을 복사해 붙여넣으세요.", rgb(165, 165, 165));
}

} // namespace quorvel::app::panels
