/*
 * Runs a small UDP DNS responder on its own thread. The constructor binds a socket, records the
 * port the system actually bound, and starts Impl::serve, which polls the socket until the
 * destructor sets stopping. Each datagram whose first question parses is logged under the mutex as
 * "name type" and answered by Impl::answer from the fixed answers map. questions() copies that log
 * under the same mutex, so a test can read it while the thread runs.
 */
#include "support/dns_logger.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quorvel {

namespace test_support {

namespace {

constexpr std::uint16_t kTypeA = 1;

struct Question {
    std::string name;
    std::uint16_t type = 0;
    /// Offset just past the question (name, type and class).
    std::size_t end = 0;
};

// The first question of a query: a sequence of labels (no compression in a
// question), then type and class.
std::optional<Question> read_question(const unsigned char* data, std::size_t size)
{
    // A DNS header is 12 bytes, and the question starts right after it.
    if (size < 12)
        return std::nullopt;
    Question q;
    std::size_t i = 12;
    while (i < size && data[i] != 0) {
        std::size_t length = data[i];
        // Labels are at most 63 bytes. A larger length byte (such as a compression pointer's 0xc0)
        // or a label running past the datagram rejects the query.
        if (length > 63 || i + 1 + length > size)
            return std::nullopt;
        if (!q.name.empty())
            q.name += '.';
        for (std::size_t k = 0; k < length; ++k) {
            char c = static_cast<char>(data[i + 1 + k]);
            // Names are lowered, so lookups in answers and the logged names do not depend on the
            // client's case. Keys of answers must therefore be lower case to match.
            q.name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        i += 1 + length;
    }
    // After the zero byte come two bytes of type and two of class, so end is i + 5. For "a.b", the
    // labels take bytes 12..15 and the zero is at 16; type is bytes 17..18 and end is 21.
    if (i + 5 > size)
        return std::nullopt;
    q.type = static_cast<std::uint16_t>(data[i + 1] << 8 | data[i + 2]);
    q.end = i + 5;
    return q;
}

} // namespace

struct DnsLogger::Impl {
    std::map<std::string, std::string> answers;
    int fd = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<std::string> questions;
    std::thread thread;

    void serve()
    {
        unsigned char buffer[1500];
        // The 50 ms poll timeout lets the loop see stopping even when no query comes, so the
        // destructor's join waits at most about that long.
        while (!stopping) {
            pollfd p { fd, POLLIN, 0 };
            if (poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_storage from {};
            socklen_t from_size = sizeof from;
            ssize_t n = recvfrom(
                fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
            if (n <= 0)
                continue;
            auto q = read_question(buffer, static_cast<std::size_t>(n));
            if (!q)
                continue;
            {
                std::lock_guard hold(mutex);
                questions.push_back(q->name + " " + std::to_string(q->type));
            }
            // answer runs outside the lock because it reads only answers, which is not changed
            // after the constructor.
            std::string reply = answer(buffer, *q);
            sendto(
                fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
        }
    }

    // The header of the query with the answer's flags, its question, and
    // the A record when there is one to give.
    std::string answer(const unsigned char* query, const Question& q) const
    {
        auto known = answers.find(q.name);
        std::optional<in_addr> address;
        // Only an A question for a known name can get an address. Another type, or a value that is
        // not dotted IPv4, gets an empty answer with response code 0.
        if (known != answers.end() && q.type == kTypeA) {
            in_addr a {};
            if (inet_pton(AF_INET, known->second.c_str(), &a) == 1)
                address = a;
        }
        // Header and question are copied from the query, so the ID and the question are echoed
        // unchanged.
        std::string reply(reinterpret_cast<const char*>(query), q.end);
        // Response, recursion desired as asked, recursion available;
        // NXDOMAIN (3) for an unknown name.
        reply[2] = static_cast<char>(0x80 | (query[2] & 0x01));
        reply[3] = static_cast<char>(0x80 | (known == answers.end() ? 3 : 0));
        // One question, the answers, no authority or additional records.
        const char counts[8] = { 0, 1, 0, static_cast<char>(address ? 1 : 0), 0, 0, 0, 0 };
        reply.replace(4, 8, counts, 8);
        if (address) {
            // Name as a pointer to the question's, type A, class IN, TTL 60,
            // four bytes of address.
            const char record[12] = { '\xc0', 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4 };
            reply.append(record, sizeof record);
            // s_addr is already in network byte order, so its four bytes are appended as they are.
            reply.append(reinterpret_cast<const char*>(&address->s_addr), 4);
        }
        return reply;
    }
};

DnsLogger::DnsLogger(
    std::map<std::string, std::string> answers, const std::string& address, std::uint16_t port)
    : impl_(std::make_unique<Impl>())
{
    impl_->answers = std::move(answers);
    // SOCK_CLOEXEC keeps the socket out of programs the test starts.
    impl_->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (impl_->fd < 0)
        throw std::runtime_error(std::string("DNS socket: ") + std::strerror(errno));
    sockaddr_in bound {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1
        || bind(impl_->fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        // errno is saved first because close may change it.
        int e = errno;
        close(impl_->fd);
        throw std::runtime_error("DNS bind " + address + ": " + std::strerror(e));
    }
    socklen_t size = sizeof bound;
    // The bound port is read back; it differs from the argument when port 0 lets the system choose
    // one.
    getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&bound), &size);
    impl_->port = ntohs(bound.sin_port);
    // The thread holds a raw Impl pointer. This works because the destructor joins the thread
    // before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

DnsLogger::~DnsLogger()
{
    // The socket is closed only after join, so serve never polls a closed descriptor.
    impl_->stopping = true;
    impl_->thread.join();
    close(impl_->fd);
}

std::uint16_t DnsLogger::port() const
{
    return impl_->port;
}

std::vector<std::string> DnsLogger::questions() const
{
    std::lock_guard hold(impl_->mutex);
    return impl_->questions;
}

} // namespace test_support

} // namespace quorvel
