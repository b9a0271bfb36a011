// Conversion of a message into an Internet message (RFC 5322 / MIME), the .eml form.
#pragma once
#include <string>

#include "Message.h"

namespace mapi {

// The bytes of the .eml file for `message`: CRLF line ends, 7-bit clean.
std::string MessageToMime(const Message& message);

// Writes MessageToMime(message) to `utf8Path`, replacing any file there. The bytes go to a
// temporary file beside the target first, so a failure never leaves a partial file behind.
// Raises MapiError naming the path and the system's reason on failure.
void SaveMessageAsEml(const Message& message, const std::string& utf8Path);

}  // namespace mapi
