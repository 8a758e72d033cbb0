#pragma once
// `quorvel watch` running in the background for the process tests, its
// output going to files that the test reads while it runs.

#include "../fetch/test_server.hpp"
#include "list_page.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace runtime_test {

// `quorvel watch` running in the background, its output going to files.
class WatchProcess {
public:
    WatchProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
        const std::filesystem::path& logs)
        : out_path_(logs / "out.txt")
        , err_path_(logs / "err.txt")
    {
        pid_ = fork();
        if (pid_ == 0) {
            int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            std::vector<std::string> all { test_support::quorvel_binary() };
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~WatchProcess()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string out() const { return test_support::read_file(out_path_); }
    std::string err() const { return test_support::read_file(err_path_); }
    /// Waits until standard output holds `text` (a minute at most).
    [[nodiscard]] testing::AssertionResult wait_for_output(const std::string& text) const
    {
        return test_support::wait_until([&] { return out().find(text) != std::string::npos; },
            std::chrono::minutes(1), "\"" + text + "\" on standard output");
    }
    /// Sends the signal and waits at most `limit` for the end: the exit
    /// code, or none when the program still runs (it is killed with the
    /// object).
    std::optional<int> stop_within(int signal, std::chrono::milliseconds limit)
    {
        kill(pid_, signal);
        auto give_up = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > give_up)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    /// Sends the signal and returns the exit code.
    int stop(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::filesystem::path out_path_, err_path_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

inline fetch_test::Response page(const std::vector<Row>& rows)
{
    return fetch_test::Response { 200, "text/html; charset=utf-8", list_page(rows), false };
}

} // namespace runtime_test
