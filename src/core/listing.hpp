#pragma once
// What a site adapter reads from a rendered list page: the listings, and the
// filter-option groups of the page's filter bar. Plain values, copied freely.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

/// One offer (or purchase request) of a list page.
struct Listing {
    /// Smallest quantity of the offer, in units of 만 (10,000).
    std::optional<std::int64_t> quantity_min;
    /// Largest quantity of the offer, in units of 만.
    std::optional<std::int64_t> quantity_max;
    /// Identity on the marketplace, stable between polls; never empty.
    std::string id;
    /// Trimmed title; may be empty.
    std::string title;
    std::optional<std::string> seller;
    /// A short additional text of the row, shown beside the title.
    std::optional<std::string> extra;
    /// Absolute address of the detail page.
    std::optional<std::string> url;
    /// Price in whole won: per unit when the row states one, else the row's price.
    std::int64_t unit_price = 0;
    /// Whether the row marks the seller online; absent without a marker.
    std::optional<bool> online;

    bool operator==(const Listing&) const = default;
};

/// One choice of a filter-option group.
struct ListingOption {
    /// The query value of this choice; empty when the page gives none.
    std::string value;
    /// Trimmed caption; never empty.
    std::string label;

    bool operator==(const ListingOption&) const = default;
};

/// One filter of the page's filter bar.
struct ListingOptionGroup {
    /// The query key under which a choice goes into the list URL.
    std::string key;
    std::string title;
    std::vector<ListingOption> options;

    bool operator==(const ListingOptionGroup&) const = default;
};

} // namespace quorvel
