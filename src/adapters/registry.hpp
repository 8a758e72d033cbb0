#pragma once
// The registry of site adapters: the one adapter that serves a URL.

#include "adapters/site_adapter.hpp"

#include <string_view>

namespace quorvel::adapters {

/// The adapter that accepts the URL, or nullptr when none does.
const SiteAdapter* adapter_for_url(std::string_view url);

} // namespace quorvel::adapters
