// Peak resident memory of `self-update` while the release download never
// ends: a manifest signed with the tests' key points at a stream served on
// 127.0.0.1 that sends bytes until the client goes away. The test program,
// which trusts the tests' key, runs from a temporary folder, so no
// real executable is touched. Reports the peak resident set (ru_maxrss) of
// the process, its exit status, the wall time and its last lines.
//   build/bench/bench_update_download <quorvel_test_program>

#include "support/signing.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void send_all(int fd, const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        ssize_t n = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

// One request per connection: the manifest, or the endless release.
void serve(int listener, std::string manifest)
{
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::thread([fd, manifest] {
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (request.starts_with("GET /manifest")) {
                send_all(fd,
                    fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                        manifest.size(), manifest));
            } else {
                send_all(fd,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Connection: close\r\n\r\n");
                std::string chunk(1 << 20, 'x');
                for (;;) {
                    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                        break;
                }
            }
            close(fd);
        }).detach();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quorvel_test_program>\n", argv[0]);
        return 2;
    }

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 16) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::string base = fmt::format("http://127.0.0.1:{}", ntohs(address.sin_port));

    std::string manifest = update_test::manifest_json(
        update_test::signed_manifest("9.9.9", base + "/release", std::string(64, '0')));
    std::thread(serve, listener, manifest).detach();

    char folder_template[] = "/tmp/qv_bench_update_XXXXXX";
    if (!mkdtemp(folder_template))
        return 1;
    fs::path folder = folder_template;
    fs::path exe = folder / "quorvel";
    fs::copy_file(argv[1], exe);
    fs::permissions(exe, fs::perms::owner_all);
    fs::create_directories(folder / "home");

    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int out = ::open((folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "home").c_str(), 1);
        setenv("QUORVEL_MANIFEST_URL", (base + "/manifest").c_str(), 1);
        unsetenv("QUORVEL_UPDATED_TO");
        execl(exe.c_str(), exe.c_str(), "self-update", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string out = read_all(folder / "out.txt");
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    std::printf("exit: %s %d, %.1f s\n", WIFEXITED(status) ? "code" : "signal",
        WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), seconds);
    std::printf("output:\n%s", out.c_str());
    std::printf(".new left: %s\n", fs::exists(folder / "quorvel.new") ? "yes" : "no");
    fs::remove_all(folder);
    return 0;
}
