#include "support/output_redirect.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvel {

namespace test_support {

namespace {

[[noreturn]] void fail_with_errno(const char* what)
{
    throw std::runtime_error(std::string("OutputRedirect: ") + what + ": " + std::strerror(errno));
}

// What is still buffered above the descriptor goes out first, to wherever
// the descriptor points at that moment.
void flush_buffers(FILE* stream)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stream);
}

} // namespace

OutputRedirect::OutputRedirect(FILE* stream)
    : stream_(stream)
{
    flush_buffers(stream_);
    const int fd = fileno(stream_);
    // Kept away from the children the test starts meanwhile, which inherit
    // the capture as their own descriptor.
    original_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (original_ < 0)
        fail_with_errno("dup");
    capture_ = memfd_create("captured-output", MFD_CLOEXEC);
    if (capture_ < 0 || dup2(capture_, fd) < 0) {
        const int saved = errno;
        if (capture_ >= 0)
            close(capture_);
        close(original_);
        errno = saved;
        fail_with_errno("redirect");
    }
}

OutputRedirect::~OutputRedirect()
{
    restore();
    if (original_ >= 0)
        close(original_);
}

void OutputRedirect::restore()
{
    if (capture_ < 0)
        return;
    flush_buffers(stream_);
    dup2(original_, fileno(stream_));
    close(capture_);
    capture_ = -1;
}

std::string OutputRedirect::restore_and_read()
{
    if (capture_ < 0)
        return {};
    flush_buffers(stream_);
    // The capture's own descriptor shares the file offset with the stream's
    // descriptor: read from the start without moving it.
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(capture_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    restore();
    return text;
}

} // namespace test_support

} // namespace quorvel
