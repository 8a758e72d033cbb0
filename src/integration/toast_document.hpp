#pragma once
// Reads a toast XML document into the notification it describes.

#include "core/result.hpp"
#include "platform/notifier.hpp"

#include <string_view>

namespace quorvel::integration {

/// The notification of a toast document: the first text as summary, the
/// second and third as body, the launch link as the default action, every
/// action element a button, the audio element as sound hints. The error
/// says what is wrong with the document.
Result<platform::NotificationRequest> read_toast_document(std::string_view xml);

} // namespace quorvel::integration
