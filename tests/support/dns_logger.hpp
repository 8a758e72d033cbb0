#pragma once
// A resolver of the tests' own for a private network namespace: it answers
// DNS questions over UDP on a loopback address and keeps every name it was
// asked for, so a test can show which names a program looked up.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

namespace test_support {

class DnsLogger {
public:
    /// Listens on `address`:`port` (UDP). A question for a name of `answers`
    /// of type A gets that IPv4 address; one of another type for such a name
    /// gets an empty answer; every other name does not exist (NXDOMAIN).
    /// Throws std::runtime_error when the address cannot be bound.
    explicit DnsLogger(std::map<std::string, std::string> answers = {},
        const std::string& address = "127.0.0.1", std::uint16_t port = 53);
    ~DnsLogger();
    DnsLogger(const DnsLogger&) = delete;
    DnsLogger& operator=(const DnsLogger&) = delete;

    std::uint16_t port() const;
    /// Each question so far, "name type" (type as its number: 1 for A, 28
    /// for AAAA, 65 for HTTPS), in the order asked; names in lower case.
    std::vector<std::string> questions() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace test_support

} // namespace quorvel
