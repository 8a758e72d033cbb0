#pragma once
// What one alert's desktop notification shows: the watch loop fills it from
// an alert, the desktop integration turns it into the toast document.

#include "core/listing.hpp"

#include <string>

namespace quorvel {

struct ToastRequest {
    /// The notification's title (the alert kind's).
    std::string title;
    /// The listing the alert is about: its price, quantity, extra, online
    /// state and title make the body, its URL the click action.
    Listing listing;

    bool operator==(const ToastRequest&) const = default;
};

} // namespace quorvel
