// Signed and encrypted messages: their MIME body travels whole as the message's only
// attachment (message classes IPM.Note.SMIME and IPM.Note.SMIME.MultipartSigned).
#pragma once
#include <gmime/gmime.h>

#include "GObjectPtr.h"
#include "Message.h"

namespace mapi::eml {

// The original body of a signed or encrypted message, null for other messages. A clear-signed
// body (multipart/signed) is parsed from the attachment's bytes with its headers, so that the
// signed part keeps its bytes; an opaque one (application/pkcs7-mime) becomes the body part.
GObjectPtr<GMimeObject> SecureBody(const Message& message);

}  // namespace mapi::eml
