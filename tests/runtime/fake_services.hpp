#pragma once
// Loop services for in-process tests: a virtual clock that only the loop's
// sleeps move, scripted pages, and records of every toast, update check and
// wait, so that many cycles run in milliseconds.

#include "runtime/loop_services.hpp"
#include "runtime/shared_status.hpp"

#include <chrono>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

namespace runtime_test {

struct FakeWorld {
    /// Unix time at the start; the loop's sleeps move it on.
    std::int64_t unix_base = 1'699'999'200; // on the hour
    /// The local hour the loop sees; the local time text is "HH:MM:SS" of it
    /// and the virtual minutes and seconds.
    int hour = 12;
    std::chrono::steady_clock::time_point monotonic {};
    std::chrono::milliseconds slept_total { 0 };

    /// The page each render returns; none left: the last one again.
    std::deque<Result<std::string>> pages;
    /// Where each rendered page came from; empty: the URL asked for.
    std::string final_url;
    std::vector<std::string> rendered_urls;
    /// When set and it gives a page for the URL, that page is the render's
    /// and `pages` is left as it is: one watch's site can fail while the
    /// others answer.
    std::function<std::optional<Result<std::string>>(std::string_view url)> page_of;
    /// Called during each render (after the page is chosen).
    std::function<void()> during_render;
    bool renderer_missing = false;

    std::vector<std::chrono::milliseconds> sleeps;
    /// Called after every sleep slice, with the virtual time moved on.
    std::function<void()> after_sleep;

    std::vector<std::pair<ToastRequest, records::NotifySound>> toasts;
    int identity_registrations = 0;
    int update_checks = 0;
    std::optional<records::UpdateManifest> offered_update;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> random_draws;

    std::int64_t unix_now() const { return unix_base + slept_total.count() / 1000; }
    /// Handed to the loop as the migration lines said before it.
    std::vector<std::string> legacy_lines_said;
    runtime::LoopServices services();
};

class FakeRenderer : public runtime::PageRenderer {
public:
    explicit FakeRenderer(FakeWorld& world)
        : world_(world)
    { }
    Result<RenderedPage> render_page(std::string_view url) override
    {
        world_.rendered_urls.emplace_back(url);
        if (world_.page_of) {
            if (auto page = world_.page_of(url)) {
                if (world_.during_render)
                    world_.during_render();
                if (!*page)
                    return std::unexpected(page->error());
                return RenderedPage { **page, std::string(url) };
            }
        }
        if (world_.pages.empty())
            return fail("no page");
        Result<std::string> page = world_.pages.front();
        if (world_.pages.size() > 1)
            world_.pages.pop_front();
        if (world_.during_render)
            world_.during_render();
        if (!page)
            return std::unexpected(page.error());
        return RenderedPage { *page,
            world_.final_url.empty() ? std::string(url) : world_.final_url };
    }

private:
    FakeWorld& world_;
};

inline runtime::LoopServices FakeWorld::services()
{
    runtime::LoopServices s;
    s.make_renderer = [this](std::shared_ptr<const std::atomic<bool>>)
        -> Result<std::unique_ptr<runtime::PageRenderer>> {
        if (renderer_missing)
            return fail("Chrome/Edge를 찾지 못했습니다(헤드리스 렌더 불가)");
        return std::make_unique<FakeRenderer>(*this);
    };
    s.show_toast = [this](const ToastRequest& a, records::NotifySound sound) {
        toasts.emplace_back(a, sound);
    };
    s.register_app_identity = [this] { ++identity_registrations; };
    s.check_update = [this] {
        ++update_checks;
        return offered_update;
    };
    s.unix_now = [this] { return unix_now(); };
    s.local_now = [this] {
        auto secs = (unix_now() % 3600 + 3600) % 3600;
        return runtime::LocalTime { hour,
            fmt::format("{:02}:{:02}:{:02}", hour, secs / 60, secs % 60) };
    };
    s.monotonic_now = [this] { return monotonic; };
    s.random_between = [this](std::uint64_t low, std::uint64_t high) {
        random_draws.emplace_back(low, high);
        return low;
    };
    s.sleep = [this](std::chrono::milliseconds d) {
        sleeps.push_back(d);
        slept_total += d;
        monotonic += d;
        if (after_sleep)
            after_sleep();
    };
    s.legacy_lines_said = legacy_lines_said;
    return s;
}

} // namespace runtime_test

} // namespace quorvel
