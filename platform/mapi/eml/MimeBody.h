// The body of an Internet message: the texts, the images the HTML shows inline, and the
// attachments, arranged as multipart/mixed, alternative and related.
#pragma once
#include <gmime/gmime.h>

#include "GObjectPtr.h"
#include "Message.h"

namespace mapi::eml {

GObjectPtr<GMimeObject> BuildMimeBody(const Message& message, int depth);

}  // namespace mapi::eml
