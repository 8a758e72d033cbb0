#pragma once
// The system tray: an icon with a context menu, shown through the desktop's
// status-notifier host. Menu activations are queued and drained by the
// window's frame without blocking; everything runs on the main thread.

#include "core/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

/// An event of the tray icon itself (not of its menu).
enum class TrayIconEvent { Click, DoubleClick, PointerEnter, PointerMove, PointerLeave };

/// One entry of the tray menu: an item with its identifier and text, or a
/// separator (empty identifier).
struct TrayMenuEntry {
    std::string id;
    std::string text;
    bool separator = false;
};

/// The tray icon with its menu, as the window uses it. The system tray and
/// the test trays implement it.
class TrayPort {
public:
    virtual ~TrayPort() = default;
    /// Runs the tray's pending work (toolkit events); once per frame.
    virtual void pump() = 0;
    /// The identifier of the next activated menu item, if any.
    virtual std::optional<std::string> next_menu_event() = 0;
    /// The next event of the icon, if any.
    virtual std::optional<TrayIconEvent> next_icon_event() = 0;
    /// Replaces the text of the menu item `id`.
    virtual void set_item_text(std::string_view id, std::string_view text) = 0;
    /// True while a status-notifier host shows the icon. Without one the icon
    /// is invisible, and hiding the window would lose it.
    virtual bool host_connected() const = 0;
};

/// Builds the tray icon from an RGBA image (rows from the top, straight
/// alpha), a title (shown by hosts in place of a tooltip) and the menu.
/// `middle_click_id` names the item that a middle click on the icon
/// activates (the hosts report no primary clicks). A failure to make the
/// icon image is of kind ErrorKind::IconImage; one of the tray itself is
/// ErrorKind::Other.
Result<std::unique_ptr<TrayPort>> create_system_tray(std::string_view title,
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
    const std::vector<TrayMenuEntry>& menu, std::string_view middle_click_id);

} // namespace quorvel::platform
