// Peak resident memory of `self-update` while the release download never
// ends: a manifest signed with the tests' key points at a stream served on
// 127.0.0.1 that sends bytes until the client goes away. The test program,
// which trusts the tests' key, runs from a temporary folder, so no
// real executable is touched. Reports the peak resident set (ru_maxrss) of
// the process, its exit status, the wall time and its last lines.
//   build/bench/bench_update_download <quorvel_test_program>

#include "support/signing.hpp"
#include "support/test_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quorvel_test_program>\n", argv[0]);
        return 2;
    }

    // The manifest, and a release whose body never ends.
    fetch_test::TestServer server;
    std::string base = fmt::format("http://127.0.0.1:{}", server.port());
    std::string manifest = update_test::manifest_json(
        update_test::signed_manifest("9.9.9", base + "/release", std::string(64, '0')));
    server.route("GET", "/manifest", fetch_test::Response { 200, "application/json", manifest });
    server.route("GET", "/release",
        fetch_test::Response { .content_type = "application/octet-stream", .endless = true });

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
