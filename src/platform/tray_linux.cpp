// The tray through libayatana-appindicator on GTK 3. The indicator takes its
// icon as a file, so the image is written as a PNG into a private folder
// under $XDG_RUNTIME_DIR (else the temporary folder), removed with the tray.

#include "platform/tray.hpp"

#include "platform/folders.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>

namespace quorvel::platform {

namespace {

namespace fs = std::filesystem;

// A folder for each process, so two running instances never overwrite each other's icon: with
// XDG_RUNTIME_DIR=/run/user/1000 and pid 4321 it is /run/user/1000/quorvel-tray-4321.
fs::path icon_folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty or relative XDG_RUNTIME_DIR is passed over, so the folder never depends on the
    // working directory.
    fs::path base
        = runtime != nullptr && *runtime == '/' ? fs::path(runtime) : temporary_folder();
    return base / fmt::format("quorvel-tray-{}", ::getpid());
}

// Menu activations arrive as GTK signals during pump and wait in events_ until the window drains
// them; host connection changes only update connected_.
class AppIndicatorTray final : public TrayPort {
public:
    ~AppIndicatorTray() override
    {
        if (indicator_ != nullptr) {
            // The indicator is made passive before its reference is dropped.
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator_);
        }
        if (menu_ != nullptr)
            g_object_unref(menu_);
        // Lets GTK handle the work left by the released objects; skipped when GTK never started,
        // as after a failed create.
        if (gtk_ready_)
            pump();
        std::error_code ignored;
        // Errors are ignored: the folder may never have been made, as when the icon size was
        // wrong.
        fs::remove_all(folder_, ignored);
    }

    void pump() override
    {
        // Bounded, so a flood of toolkit events never stalls a frame.
        for (int i = 0; i < 64 && gtk_events_pending(); ++i)
            gtk_main_iteration_do(FALSE);
    }

    // First in, first out: ids come back in the order the items were activated.
    std::optional<std::string> next_menu_event() override
    {
        if (events_.empty())
            return std::nullopt;
        std::string id = std::move(events_.front());
        events_.pop_front();
        return id;
    }

    // The indicator reports no icon events, so there is never one.
    std::optional<TrayIconEvent> next_icon_event() override { return std::nullopt; }

    void set_item_text(std::string_view id, std::string_view text) override
    {
        // An unknown id changes nothing.
        auto it = items_.find(std::string(id));
        if (it != items_.end())
            gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), std::string(text).c_str());
    }

    bool host_connected() const override { return connected_; }

    // The icon is written before GTK starts, because the indicator is given its folder. On any
    // early return the partly built tray is destroyed, and its destructor frees what was made so
    // far and removes the folder.
    static Result<std::unique_ptr<TrayPort>> create(std::string_view title,
        std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
        const std::vector<TrayMenuEntry>& menu, std::string_view middle_click_id)
    {
        // The constructor is private, so make_unique cannot reach it.
        auto tray = std::unique_ptr<AppIndicatorTray>(new AppIndicatorTray());
        tray->folder_ = icon_folder();
        if (auto error = tray->write_icon(rgba, width, height))
            return fail(ErrorKind::IconImage, *error);
        // The program sets its locale itself (numbers stay in the C locale);
        // GTK would set every category from the environment.
        gtk_disable_setlocale();
        // gtk_init would end the process without a display.
        if (!gtk_init_check(nullptr, nullptr))
            return fail("GTK를 초기화할 수 없습니다");
        // Set only after a successful init, so the destructor never pumps an uninitialised GTK.
        tray->gtk_ready_ = true;

        tray->menu_ = gtk_menu_new();
        // Takes the menu's floating reference; the destructor's unref balances it.
        g_object_ref_sink(tray->menu_);
        for (const TrayMenuEntry& entry : menu) {
            GtkWidget* widget = entry.separator ? gtk_separator_menu_item_new()
                                                : gtk_menu_item_new_with_label(entry.text.c_str());
            if (!entry.separator) {
                // With duplicate ids the later widget wins here, although each widget keeps its
                // own id for activation.
                tray->items_[entry.id] = widget;
                // The id is copied onto the widget and freed with it, so on_activate does not
                // depend on the caller's menu vector.
                g_object_set_data_full(
                    G_OBJECT(widget), "quorvel-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(
                    widget, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), tray.get());
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
            gtk_widget_show(widget);
        }

        // Without a status-notifier host the indicator would fall back to a
        // GtkStatusIcon, whose set-up walks the icon theme's search path past
        // its end (seen as a crash under AddressSanitizer). The window handles
        // a missing host itself (it minimises instead of hiding), so the
        // fallback is switched off for the class.
        if (auto* indicator_class
            = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE))) {
            indicator_class->fallback = nullptr;
            indicator_class->unfallback = nullptr;
            g_type_class_unref(indicator_class);
        }
        // A named string keeps c_str valid for the call.
        std::string folder = tray->folder_.string();
        // The icon name matches quorvel-tray.png, which write_icon put in this folder.
        tray->indicator_ = app_indicator_new_with_path(
            "quorvel", "quorvel-tray", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str());
        if (tray->indicator_ == nullptr)
            return fail("표시기를 만들 수 없습니다");
        app_indicator_set_title(tray->indicator_, std::string(title).c_str());
        app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
        // An id naming no item, or naming a separator, leaves middle clicks without a target.
        if (auto it = tray->items_.find(std::string(middle_click_id)); it != tray->items_.end())
            app_indicator_set_secondary_activate_target(tray->indicator_, it->second);
        g_signal_connect(tray->indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
            G_CALLBACK(&AppIndicatorTray::on_connection), tray.get());
        app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
        // Lets GTK handle the work queued by setting up before create returns.
        tray->pump();
        return std::unique_ptr<TrayPort>(std::move(tray));
    }

private:
    AppIndicatorTray() = default;

    // A message on failure; nullopt once the PNG is saved.
    std::optional<std::string> write_icon(
        std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
    {
        // The pixbuf reads height rows of width*4 bytes, so a 16x16 icon needs exactly 1024 bytes;
        // anything else would read outside the span.
        if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4)
            return "아이콘 크기가 맞지 않습니다";
        std::error_code ec;
        fs::create_directories(folder_, ec);
        if (ec)
            return ec.message();
        // Owner only, rwx------.
        fs::permissions(folder_, fs::perms::owner_all, ec);
        // The pixbuf wraps the caller's bytes without copying them and has no destroy function, so
        // it must not outlive the span; it is released right after saving.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(const_cast<guchar*>(rgba.data()),
            GDK_COLORSPACE_RGB, TRUE, 8, int(width), int(height), int(width * 4), nullptr, nullptr);
        if (pixbuf == nullptr)
            return "이미지를 만들 수 없습니다";
        GError* error = nullptr;
        std::string file = (folder_ / "quorvel-tray.png").string();
        gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        if (!saved) {
            // Copied out before the GError is freed.
            std::string message = error != nullptr ? error->message : "PNG 저장 실패";
            if (error != nullptr)
                g_error_free(error);
            return message;
        }
        return std::nullopt;
    }

    // Only queues the item's id; the window acts on it when it drains the queue.
    static void on_activate(GtkMenuItem* item, gpointer self)
    {
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quorvel-id"));
        if (id != nullptr)
            static_cast<AppIndicatorTray*>(self)->events_.emplace_back(id);
    }

    // The indicator calls this when a host appears or goes; host_connected stays false until the
    // first call.
    static void on_connection(AppIndicator*, gboolean connected, gpointer self)
    {
        static_cast<AppIndicatorTray*>(self)->connected_ = connected != FALSE;
    }

    fs::path folder_;
    GtkWidget* menu_ = nullptr;
    AppIndicator* indicator_ = nullptr;
    // Item ids to their widgets, for set_item_text and the middle-click target; separators are
    // left out.
    std::map<std::string, GtkWidget*> items_;
    std::deque<std::string> events_;
    bool connected_ = false;
    bool gtk_ready_ = false;
};

} // namespace

Result<std::unique_ptr<TrayPort>> create_system_tray(std::string_view title,
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    const std::vector<TrayMenuEntry>& menu, std::string_view middle_click_id)
{
    return AppIndicatorTray::create(title, rgba, width, height, menu, middle_click_id);
}

} // namespace quorvel::platform
