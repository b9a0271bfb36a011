// The header of an Internet message: the original transport headers where the message kept
// them, and headers built from its properties for everything they lack.
#pragma once
#include <gmime/gmime.h>

#include "Message.h"

namespace mapi::eml {

void WriteMessageHeaders(GMimeMessage* mime, const Message& message);

}  // namespace mapi::eml
