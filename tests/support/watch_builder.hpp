#pragma once
// A watch for a test in one expression: the id and the page it watches, and
// only the fields the test is about; every other field keeps the default of
// records::Watch (a sell-side watch with no name and no criteria that alerts
// on new listings only).
//   const records::Watch w = WatchBuilder("e2e", server.url("/list?x=barotem.com"))
//                                .max_price(5000)
//                                .notify_sold();

#include "records/config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

namespace test_support {

class WatchBuilder {
public:
    WatchBuilder(std::string id, std::string url)
    {
        watch_.id = std::move(id);
        watch_.url = std::move(url);
    }

    WatchBuilder& name(std::optional<std::string> name)
    {
        watch_.name = std::move(name);
        return *this;
    }
    WatchBuilder& direction(records::WatchDirection direction)
    {
        watch_.direction = direction;
        return *this;
    }
    WatchBuilder& max_price(std::optional<std::int64_t> price)
    {
        watch_.criteria.max_price = price;
        return *this;
    }
    WatchBuilder& notify_new(bool on = true)
    {
        watch_.notify_new = on;
        return *this;
    }
    WatchBuilder& notify_new_lowest(bool on = true)
    {
        watch_.notify_new_lowest = on;
        return *this;
    }
    WatchBuilder& notify_sold(bool on = true)
    {
        watch_.notify_sold = on;
        return *this;
    }

    /// The watch as built so far.
    records::Watch build() const { return watch_; }
    operator records::Watch() const { return watch_; }

private:
    records::Watch watch_;
};

} // namespace test_support

} // namespace quorvel
