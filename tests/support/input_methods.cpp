#include "support/input_methods.hpp"

#include "support/expect_error.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace quorvel {

namespace test_support {

namespace fs = std::filesystem;

namespace {

fs::path config_home()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return xdg != nullptr ? fs::path(xdg) : fs::path(std::getenv("HOME")) / ".config";
}

// The bus address file an input method writes for clients on this display.
bool address_file_written()
{
    std::error_code error;
    fs::path folder = config_home() / "ibus" / "bus";
    return fs::is_directory(folder, error) && !fs::is_empty(folder, error);
}

// ibus-daemon reads its settings and ibus-hangul's through dconf.
bool write_ibus_settings(bool forwarding)
{
    for (auto [key, value] : {
             std::pair { "/org/freedesktop/ibus/engine/hangul/initial-input-mode", "'hangul'" },
             std::pair { "/org/freedesktop/ibus/engine/hangul/hangul-keyboard", "'2'" },
             std::pair { "/org/freedesktop/ibus/engine/hangul/use-event-forwarding",
                 forwarding ? "true" : "false" },
             std::pair { "/org/freedesktop/ibus/general/preload-engines", "['hangul']" },
         }) {
        auto result = run_process({ "dconf", "write", key, value });
        if (result.exit_code != 0) {
            ADD_FAILURE() << "dconf write " << key << ": " << result.err;
            return false;
        }
    }
    return true;
}

// One group with the keyboard and Hangul, Hangul active in every new field.
void write_fcitx5_settings()
{
    fs::path folder = config_home() / "fcitx5";
    fs::create_directories(folder);
    write_file(folder / "profile",
        "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=hangul\n\n"
        "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
        "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
        "[GroupOrder]\n0=Default\n");
    write_file(folder / "config", "[Behavior]\nActiveByDefault=True\nShareInputState=All\n");
}

} // namespace

std::string to_string(HangulInputMethod method)
{
    switch (method) {
    case HangulInputMethod::ibus:
        return "ibus";
    case HangulInputMethod::ibus_without_forwarding:
        return "ibus_without_forwarding";
    case HangulInputMethod::fcitx5_portal:
        return "fcitx5_portal";
    case HangulInputMethod::fcitx5:
        break;
    }
    return "fcitx5";
}

HangulInputMethodDaemon::HangulInputMethodDaemon(HangulInputMethod method)
{
    Result<platform::ChildProcess> started = fail("not started");
    const bool ibus
        = method == HangulInputMethod::ibus || method == HangulInputMethod::ibus_without_forwarding;
    if (ibus) {
        if (!write_ibus_settings(method == HangulInputMethod::ibus))
            return;
        started
            = platform::spawn_process("/usr/bin/ibus-daemon", { "--panel=disable", "--replace" });
    } else {
        write_fcitx5_settings();
        // Only what typing needs: no user interface, no other front end.
        started = platform::spawn_process(
            "/usr/bin/fcitx5", { "--disable=all", "--enable=dbus,ibusfrontend,keyboard,hangul" });
    }
    EXPECT_OK(started) << to_string(method);
    if (!started)
        return;
    daemon_.emplace(std::move(*started));
    if (!wait_until(address_file_written, std::chrono::seconds(30),
            to_string(method) + "'s bus address file"))
        return;
    if (ibus) {
        // The engine's first start can miss ibus-daemon's own time limit on
        // a busy machine; a second try finds it running.
        ProcessResult engine;
        for (int attempt = 0; attempt < 3; ++attempt) {
            engine = run_process({ "ibus", "engine", "hangul" });
            if (engine.exit_code == 0)
                break;
        }
        if (engine.exit_code != 0) {
            ADD_FAILURE() << "ibus engine hangul: " << engine.err;
            return;
        }
    }
    if (method == HangulInputMethod::fcitx5_portal) {
        // fcitx5 writes one address file for the X display and one for
        // Wayland, and writes them again when it later finds them gone. A
        // plain file where their folder was keeps them away for good, so
        // the window can only reach fcitx5 through the portal.
        const fs::path folder = config_home() / "ibus" / "bus";
        auto folder_blocked = [&folder] {
            std::error_code error;
            fs::remove_all(folder, error);
            if (error)
                return false;
            int fd = ::open(folder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        };
        if (!wait_until(folder_blocked, std::chrono::seconds(10), "the bus address folder blocked"))
            return;
        auto owned = [] {
            auto result = run_process({ "dbus-send", "--session", "--print-reply",
                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.portal.IBus" });
            return result.out.find("boolean true") != std::string::npos;
        };
        if (!wait_until(owned, std::chrono::seconds(30), "fcitx5's IBus portal"))
            return;
    }
    ready_ = true;
}

void HangulInputMethodDaemon::freeze()
{
    if (daemon_)
        ::kill(daemon_->pid(), SIGSTOP);
}

HangulInputMethodDaemon::~HangulInputMethodDaemon()
{
    if (daemon_) {
        daemon_->kill_group();
        daemon_->wait();
    }
}

} // namespace test_support

} // namespace quorvel
