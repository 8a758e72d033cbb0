#pragma once
// The one way this program starts another: fork, set the child up, exec.
// Every starter of the platform layer (the browser's processes, the desktop
// helper commands, the relaunch of an installed release) describes its child
// with a ProcessStart and calls start_process.

#include "core/result.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel::platform {

/// Where one standard stream of a child goes.
struct ChildStream {
    enum class Kind { NullDevice, Inherited, Descriptor };
    Kind kind = Kind::NullDevice;
    int fd = -1;

    static ChildStream null_device() { return {}; }
    /// The stream this program has at the same number.
    static ChildStream inherited() { return { Kind::Inherited, -1 }; }
    /// A descriptor of ours (a pipe end, say), which stays ours.
    static ChildStream to(int fd) { return { Kind::Descriptor, fd }; }
};

/// How the child's signals start.
enum class ChildSignals {
    /// The mask and the ignored signals of this program, as exec leaves them.
    Inherited,
    /// An empty mask; SIGPIPE, SIGINT, SIGTERM and SIGCHLD at their defaults
    /// (the ones this program ignores or handles itself).
    CommonDefaults,
    /// An empty mask; every signal at its default.
    AllDefaults,
};

/// Everything a child is started with.
struct ProcessStart {
    /// A path; or, with `search_path`, a name without a slash that is
    /// looked up in PATH as the shell does.
    std::string program;
    /// argv[1]…; argv[0] is `program`.
    std::vector<std::string> args;
    bool search_path = false;
    /// The child leads a new process group (its id is the child's pid).
    bool own_group = false;
    /// The child's nice value (0 keeps this program's).
    int nice = 0;
    ChildStream stdin_to = ChildStream::null_device();
    ChildStream stdout_to = ChildStream::null_device();
    ChildStream stderr_to = ChildStream::null_device();
    /// "NAME=value" entries that the child's environment holds in place of
    /// this program's variables of the same names (or in addition to them).
    std::vector<std::string> environment;
    ChildSignals signals = ChildSignals::Inherited;
    /// The child is killed (SIGKILL) when the thread that started it ends,
    /// and so also when this program ends, however it ends: the kernel's
    /// parent-death signal follows the starting thread, not the process. A
    /// child that must outlive its starting thread leaves this off.
    bool ends_with_starter = false;
};

/// Starts the child and returns once it runs the program: its pid, or the
/// error of the system's error number (os_error) of why the program could
/// not be started (the fork, a pipe, or the exec itself). No descriptor of this program beyond
/// the three standard streams reaches the child, whether or not it was
/// opened close-on-exec. The caller waits for the child or hands it on.
Result<pid_t> start_process(const ProcessStart& start);

/// NUL-ended arrays of C strings for exec, owning their text.
class ExecStrings {
public:
    explicit ExecStrings(std::vector<std::string> words);
    ExecStrings(const ExecStrings&) = delete;
    ExecStrings& operator=(const ExecStrings&) = delete;

    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

/// The words of argv: `program`, then `args`.
std::vector<std::string> argv_words(
    const std::string& program, const std::vector<std::string>& args);

/// The entries of `base` (a NUL-ended environment such as environ) whose
/// names no entry of `overrides` names, then every entry of `overrides`.
std::vector<std::string> environment_words(
    char* const* base, const std::vector<std::string>& overrides);

} // namespace quorvel::platform
