/*
 * Starts helper programs for tests and collects their output. run_process spawns argv with
 * posix_spawnp, writes options.input to its stdin, reads stdout and stderr together through poll
 * until both close, then waits for the exit status. child_environment builds the child's
 * environment from this process's, dropping unset and overridden names and adding set_env.
 * run_quorvel and isolated_home are thin helpers over run_process, and shell runs a command
 * through popen for its stdout only.
 */
#include "support/process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel {

namespace test_support {

ProcessOptions isolated_home(const std::filesystem::path& home)
{
    ProcessOptions options;
    // Only HOME and XDG_CONFIG_HOME are set; any other XDG variables pass through from this
    // process.
    options.set_env = { { "HOME", home.string() }, { "XDG_CONFIG_HOME", (home / "config").string() } };
    return options;
}

// QUORVEL_BINARY must be defined as a string when this file is compiled.
std::string quorvel_binary() { return QUORVEL_BINARY; }

ProcessResult run_quorvel(const std::vector<std::string>& args, const ProcessOptions& options)
{
    std::vector<std::string> argv { quorvel_binary() };
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, options);
}

std::string shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // fread returns 0 at the end or on error, which ends the loop. A command popen cannot
        // start yields an empty string, and the exit status is discarded.
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

static std::vector<std::string> child_environment(const ProcessOptions& options)
{
    // Names in set_env are removed too, so each appears once with its new value. For example,
    // HOME=/a in environ with set_env HOME=/b leaves only HOME=/b.
    std::set<std::string> removed(options.unset_env.begin(), options.unset_env.end());
    for (const auto& [name, value] : options.set_env)
        removed.insert(name);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // For an entry without '=', find returns npos and the whole entry becomes the name.
        std::string name = entry.substr(0, entry.find('='));
        if (!removed.contains(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : options.set_env)
        env.push_back(name + "=" + value);
    return env;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child its
    // own copies on 0, 1 and 2.
    if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    // With stdout_file, the child writes to that file and never gets out_pipe's write end. Once
    // the parent closes it, the stdout pipe reads end-of-file at once.
    if (options.stdout_file)
        posix_spawn_file_actions_addopen(
            &actions, 1, options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (options.cwd)
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

    std::vector<char*> c_argv;
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    auto env = child_environment(options);
    std::vector<char*> c_env;
    for (const auto& e : env)
        c_env.push_back(const_cast<char*>(e.c_str()));
    c_env.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close the child's ends, or reads would never return 0 and the loop would not
    // end.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(in_pipe[1]);
        throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
    }
    if (!options.input.empty()) {
        ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    // Closing the write end gives the child end-of-file after the input.
    close(in_pipe[1]);

    ProcessResult result;
    pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
    std::string* sinks[2] = { &result.out, &result.err };
    int open_count = 2;
    while (open_count > 0) {
        // A poll error other than EINTR ends the loop, keeping whatever was read.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP or POLLERR with no data makes read return 0 or fail, and either closes that
            // pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[8192];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A child killed by a signal reports 128 plus the signal number, as shells do; SIGKILL (9)
    // gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace test_support

} // namespace quorvel
