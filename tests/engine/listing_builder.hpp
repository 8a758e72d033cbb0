#pragma once
// Short construction of listings for the engine's tests.

#include "core/listing.hpp"

#include <cstdint>
#include <string>

namespace quorvel {

namespace test_support {

/// A listing with the given id and unit price, titled "item <id>".
inline Listing listing(std::string id, std::int64_t price)
{
    Listing l;
    l.title = "item " + id;
    l.id = std::move(id);
    l.unit_price = price;
    return l;
}

} // namespace test_support

} // namespace quorvel
