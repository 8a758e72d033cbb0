#pragma once
// The built program (or a copy of it) running in the background for the
// process and window tests: standard output to a file or to a pipe the
// test reads and may close, standard error to a file, a home of its own.

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace runtime_test {

class ProgramProcess {
public:
    struct Options {
        /// The executable; the built quorvel when empty.
        std::string binary;
        /// Standard output goes to a pipe that read_out reads.
        bool stdout_pipe = false;
        /// Environment entries ("NAME=value") set for the program on top of
        /// the test's own.
        std::vector<std::string> env;
    };

    /// The program with `args`, standard output and error to files in `logs`.
    ProgramProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
        const std::filesystem::path& logs)
        : ProgramProcess(args, home, logs, Options {})
    { }
    ProgramProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
        const std::filesystem::path& logs, Options options)
        : out_path_(logs / "out.txt")
        , err_path_(logs / "err.txt")
    {
        int pipe_fds[2] = { -1, -1 };
        if (options.stdout_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0)
            return;
        std::string binary
            = options.binary.empty() ? test_support::quorvel_binary() : options.binary;
        pid_ = fork();
        if (pid_ == 0) {
            int out = options.stdout_pipe
                ? pipe_fds[1]
                : open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            // The program holds no descriptor of the test: a listening
            // socket of a test server it held would outlive the server.
            close_range(3, ~0U, 0);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            for (auto& entry : options.env)
                putenv(entry.data());
            std::vector<std::string> all { binary };
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (options.stdout_pipe) {
            close(pipe_fds[1]);
            out_fd_ = pipe_fds[0];
        }
    }
    ~ProgramProcess()
    {
        close_out();
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// Whether the program has started and not ended yet.
    bool running()
    {
        if (pid_ <= 0 || ended_)
            return false;
        return !reaped();
    }
    std::string out() const { return test_support::read_file(out_path_); }
    std::string err() const { return test_support::read_file(err_path_); }

    /// Reads the output pipe until it holds `text` (false after `limit`).
    bool read_out_until(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (piped_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_fd_ < 0)
                return false;
            pollfd p { out_fd_, POLLIN, 0 };
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(out_fd_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            piped_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& piped() const { return piped_; }
    /// Closes the reading end of the output pipe: the program's next line
    /// meets a pipe without a reader.
    void close_out()
    {
        if (out_fd_ >= 0)
            close(out_fd_);
        out_fd_ = -1;
    }

    /// Waits until the output file holds `text` (a minute at most).
    [[nodiscard]] testing::AssertionResult wait_for_output(const std::string& text) const
    {
        return test_support::wait_until([&] { return out().find(text) != std::string::npos; },
            std::chrono::minutes(1), "\"" + text + "\" on standard output");
    }

    void signal(int number) const { kill(pid_, number); }
    /// Sends the signal and waits at most `limit` for the end: the exit
    /// code, or none when the program still runs (it is killed with the
    /// object).
    std::optional<int> stop_within(int number, std::chrono::milliseconds limit)
    {
        signal(number);
        int code = wait_exit(limit);
        return code < 0 ? std::nullopt : std::optional<int>(code);
    }
    /// Sends the signal and returns the exit code, or -1 when the program
    /// is still running after a generous two minutes.
    int stop(int number)
    {
        signal(number);
        return wait_exit(std::chrono::minutes(2));
    }
    /// Waits for the end and returns the exit code (128 + the signal when
    /// a signal ended it), or -1 when it is still running after `limit`.
    int wait_exit(std::chrono::milliseconds limit)
    {
        (void)test_support::wait_until([&] { return reaped(); }, limit, "the program's end");
        return ended_ ? exit_code_ : -1;
    }

private:
    // Reaps the program if it has ended; whether it has.
    bool reaped()
    {
        if (ended_)
            return true;
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        ended_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    std::filesystem::path out_path_, err_path_;
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string piped_;
    bool ended_ = false;
    int exit_code_ = -1;
};

} // namespace runtime_test

} // namespace quorvel
