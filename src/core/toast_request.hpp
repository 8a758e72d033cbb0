#pragma once
// What one desktop notification shows: the watch loop fills it from an alert
// (or, for a watch that cannot see its list, with a text of its own), the
// desktop integration turns it into the toast document.

#include "core/listing.hpp"

#include <optional>
#include <string>

namespace quorvel {

struct ToastRequest {
    /// The notification's title (the alert kind's).
    std::string title;
    /// The listing the alert is about: its price, quantity, extra, online
    /// state and title make the body, its URL the click action.
    Listing listing;
    /// A text of its own in place of the listing's lines (a line feed
    /// separates the two lines); the listing then adds nothing, no click
    /// action either.
    std::optional<std::string> body = std::nullopt;

    bool operator==(const ToastRequest&) const = default;
};

} // namespace quorvel
