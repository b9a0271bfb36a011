// A message turned into a GMime message: headers and body, attached messages included.
#pragma once
#include <gmime/gmime.h>

#include "GObjectPtr.h"
#include "Message.h"

namespace mapi::eml {

// `depth` counts the attached messages around `message` (0 for the top level); messages
// nested deeper than a sane limit raise MapiError rather than exhaust the stack.
GObjectPtr<GMimeMessage> BuildMimeMessage(const Message& message, int depth);

}  // namespace mapi::eml
