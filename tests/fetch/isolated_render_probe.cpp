// Renders pages with the real engine inside a private network and mount
// namespace, for browser_isolation_test: brings the namespace's loopback
// up, points /etc/resolv.conf (by a bind mount that only this namespace
// sees) at a logging resolver of its own on 127.0.0.1:53, serves the pages
// on 127.0.0.1, renders one case in a session and in the fallback, and
// prints what came out and every name that was asked for.
//
// Usage: isolated_render_probe <good|refused|attachment|named-host> <work folder>
// Output lines: "render: ok <marker found>" or "render: error <message>",
// the same for "fallback:", then "dns: <name> <type>" per question.
// Exit status 0, or 2 when the process is not in a namespace of its own.

#include "fetch/edge.hpp"
#include "support/dns_logger.hpp"
#include "support/pages.hpp"
#include "support/test_server.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <net/if.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// The name a list page of a real site would have: the probe's resolver
// gives it 127.0.0.1.
constexpr const char* kNamedHost = "items.example.com";

int refuse(const std::string& why)
{
    std::cerr << "isolated_render_probe: " << why << '\n';
    return 2;
}

// True when the only network interface is the loopback: a new network
// namespace. Anywhere else the probe does nothing.
bool only_loopback()
{
    struct if_nameindex* names = if_nameindex();
    if (!names)
        return false;
    bool only = true;
    for (struct if_nameindex* i = names; i->if_index != 0; ++i)
        only = only && std::strcmp(i->if_name, "lo") == 0;
    if_freenameindex(names);
    return only;
}

std::optional<std::string> loopback_up()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::optional<std::string> error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        error = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    }
    close(fd);
    return error;
}

// The resolver configuration of this namespace only: mounts are made
// private first, so the bind mount never reaches the system's.
std::optional<std::string> own_resolver(const fs::path& work)
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    const fs::path conf = work / "resolv.conf";
    std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    if (mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind mount of /etc/resolv.conf: ") + std::strerror(errno);
    return std::nullopt;
}

void print(const char* what, const Result<RenderedPage>& page, const std::string& marker)
{
    if (page)
        std::cout << what << ": ok "
                  << (page->html.find(marker) != std::string::npos ? "marker" : "no-marker") << '\n';
    else
        std::cout << what << ": error " << page.error().message() << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return refuse("usage: isolated_render_probe <case> <work folder>");
    const std::string which = argv[1];
    const fs::path work = argv[2];
    if (!only_loopback())
        return refuse("not in a network namespace of its own");
    if (auto error = loopback_up())
        return refuse(*error);
    if (auto error = own_resolver(work))
        return refuse(*error);

    std::optional<test_support::DnsLogger> dns;
    try {
        dns.emplace(std::map<std::string, std::string> { { kNamedHost, "127.0.0.1" } });
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    {
        fetch_test::TestServer server;
        fetch_test::serve_pages(server);
        fetch_test::Response attachment { 200, "text/html; charset=utf-8",
            fetch_test::static_page() };
        attachment.content_disposition = "attachment; filename=\"list.html\"";
        server.route("GET", "/attachment", attachment);

        std::string url;
        if (which == "good")
            url = server.url("/scripted");
        else if (which == "refused")
            url = "http://127.0.0.1:" + std::to_string(fetch_test::closed_port()) + "/list";
        else if (which == "attachment")
            url = server.url("/attachment");
        else if (which == "named-host")
            url = fmt::format("http://{}:{}/scripted", kNamedHost, server.port());
        else
            return refuse("unknown case " + which);

        // Under strace -f every system call of the browser stops at the
        // tracer, which makes its start and its printed document several
        // times slower than the program's waits allow for on a busy machine.
        // What is tested here is whom the browser talks to, not how fast.
        // An attachment's one-shot run never prints a document and lasts
        // its whole wait, so that wait stays well inside the test's limit.
        fetch::BrowserDeadlines traced;
        traced.port_wait = std::chrono::seconds(45);
        traced.dump_dom_wait = std::chrono::seconds(45);
        auto engine = fetch::EdgeEngine::create(
            { { "/usr/bin/chromium", platform::BrowserKind::Chrome } }, traced);
        if (!engine)
            return refuse(engine.error().message());
        const std::string marker = "built row 59";
        print("render", engine->render_page(url), marker);
        print("fallback", fetch::render_dump_dom(*engine, url), marker);
    }
    // The engine and its browser are gone: nothing asks any more.
    for (const auto& question : dns->questions())
        std::cout << "dns: " << question << '\n';
    return 0;
}
