/*
 * Gives googletest readable output for listing records: a PrintTo overload for each record type
 * writes its fields, and print_optional writes each optional field as " name=value" or "
 * name=none", so a failed comparison shows which field differs.
 */
#pragma once
// Readable test failures for the listing records.

#include "core/listing.hpp"

#include <ostream>

namespace quorvel::adapters {

// T must be printable with operator<<; all six optional Listing fields go through here.
template <class T>
void print_optional(std::ostream* os, const char* name, const std::optional<T>& value)
{
    *os << " " << name << "=";
    if (value)
        *os << *value;
    else
        *os << "none";
}

inline void PrintTo(const Listing& l, std::ostream* os)
{
    *os << "{id=" << l.id << " title=" << l.title << " price=" << l.unit_price;
    print_optional(os, "min", l.quantity_min);
    print_optional(os, "max", l.quantity_max);
    print_optional(os, "seller", l.seller);
    print_optional(os, "extra", l.extra);
    print_optional(os, "url", l.url);
    print_optional(os, "online", l.online);
    *os << "}";
}

inline void PrintTo(const ListingOption& o, std::ostream* os)
{
    *os << "{" << o.value << ": " << o.label << "}";
}

// The options are printed back to back inside the brackets, each as {value: label}.
inline void PrintTo(const ListingOptionGroup& g, std::ostream* os)
{
    *os << "{" << g.key << " " << g.title << " [";
    for (const auto& o : g.options)
        PrintTo(o, os);
    *os << "]}";
}

} // namespace quorvel::adapters
