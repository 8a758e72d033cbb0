// The stop signals while a StopSignals object lives: each of SIGHUP, SIGINT
// and SIGTERM raises the innermost target and the process goes on; the
// handlers before it come back when it goes. A closed pipe fails a write
// with EPIPE instead of ending the process.

#include "platform/stop_signals.hpp"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel::platform {

namespace {

void (*handler_of(int signal_number))(int)
{
    struct sigaction now { };
    sigaction(signal_number, nullptr, &now);
    return now.sa_handler;
}

} // namespace

TEST(stop_signals, raise_the_innermost_target_then_restore_the_handlers)
{
    for (int s : { SIGHUP, SIGINT, SIGTERM }) {
        ASSERT_EQ(handler_of(s), SIG_DFL) << s;
        std::atomic<bool> outer { false };
        std::atomic<bool> inner { false };
        {
            platform::StopSignals outer_guard(outer);
            {
                platform::StopSignals inner_guard(inner);
                raise(s);
                EXPECT_TRUE(inner.load()) << s;
                EXPECT_FALSE(outer.load()) << s;
            }
            raise(s);
            EXPECT_TRUE(outer.load()) << s;
        }
        EXPECT_EQ(handler_of(s), SIG_DFL) << s;
    }
}

TEST(stop_signals, a_closed_pipe_is_a_failed_write)
{
    platform::survive_closed_pipes();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
    // A handler, not SIG_IGN: programs started from here get the default.
    EXPECT_NE(handler_of(SIGPIPE), SIG_IGN);
    EXPECT_NE(handler_of(SIGPIPE), SIG_DFL);
}

} // namespace quorvel::platform
