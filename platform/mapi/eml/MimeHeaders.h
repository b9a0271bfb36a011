// The header of an Internet message: the original transport headers where the message kept
// them, and headers built from its properties for everything they lack.
#pragma once
#include <gmime/gmime.h>

#include "Message.h"

namespace mapi::eml {

void WriteMessageHeaders(GMimeMessage* mime, const Message& message);

// The header block kept in PR_TRANSPORT_MESSAGE_HEADERS as UTF-8; "" without one.
std::string TransportHeaderText(const Message& message);

}  // namespace mapi::eml
