#pragma once
// The small window shown instead of the main window when Chrome is not
// installed: it says so, offers Chrome's download page and ends the program.

#include "app/shell/app_services.hpp"
#include "app/shell/window_shell.hpp"

#include <memory>

namespace quorvel::app::shell {

/// Window options of the browser-needed window: "토링이 — Chrome 필요",
/// 480 × 220, not resizable, the toolkit's own icon.
WindowOptions chrome_needed_window_options();

class ChromeNeededApp final : public ShellApp {
public:
    explicit ChromeNeededApp(AppServices services)
        : services_(std::move(services))
    { }
    void update(Frame& frame) override;

private:
    AppServices services_;
};

/// Installs the fonts and the theme, then makes the application.
std::unique_ptr<ChromeNeededApp> create_chrome_needed_app(const AppServices& services);

} // namespace quorvel::app::shell
