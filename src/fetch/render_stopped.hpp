#pragma once
// The error text of a render given up because its stop signal was raised,
// shared by the DevTools client and the engine without the client's JSON
// types.

#include <string_view>

namespace quorvel::fetch {

/// The error of a wait given up because its stop signal was raised.
inline constexpr std::string_view kRenderStoppedMessage = "렌더 중단";

} // namespace quorvel::fetch
