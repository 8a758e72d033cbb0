#pragma once
// Captures what this process writes to its standard output or standard
// error, at the descriptor, so that output of stdio, iostreams, write(2) and
// other threads is all caught.

#include <cstdio>
#include <string>

namespace quorvel {

namespace test_support {

/// While it lives, the descriptor of `stream` (stdout or stderr) writes to an
/// anonymous memory file instead; restore_and_read() puts the descriptor back
/// and returns what was written meanwhile. The destructor restores it too,
/// so a test that stops early (a failed ASSERT) leaves no capture behind.
///     OutputRedirect out(stdout);
///     run();
///     EXPECT_EQ(out.restore_and_read(), "…\n");
class OutputRedirect {
public:
    explicit OutputRedirect(FILE* stream);
    ~OutputRedirect();
    OutputRedirect(const OutputRedirect&) = delete;
    OutputRedirect& operator=(const OutputRedirect&) = delete;

    /// Puts the original descriptor back; what was captured is dropped.
    void restore();
    /// Puts the original descriptor back and returns what was captured.
    std::string restore_and_read();

private:
    FILE* stream_;
    int original_ = -1; // a copy of the stream's own descriptor
    int capture_ = -1; // the memory file, or -1 once restored
};

} // namespace test_support

} // namespace quorvel
