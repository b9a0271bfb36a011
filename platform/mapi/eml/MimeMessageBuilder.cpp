#include "MimeMessageBuilder.h"

#include "MapiError.h"
#include "MimeBody.h"
#include "MimeHeaders.h"

namespace mapi::eml {

namespace {
constexpr int kMaxNesting = 64;
}

GObjectPtr<GMimeMessage> BuildMimeMessage(const Message& message, int depth) {
    if (depth > kMaxNesting)
        throw MapiError(MAPI_E_CORRUPT_DATA, "Attached messages are nested more than " + std::to_string(kMaxNesting) +
                                                 " levels deep (MAPI_E_CORRUPT_DATA (0x8004011B))");
    GObjectPtr<GMimeMessage> mime(g_mime_message_new(FALSE));
    WriteMessageHeaders(mime.get(), message);
    GObjectPtr<GMimeObject> body = BuildMimeBody(message, depth);
    g_mime_message_set_mime_part(mime.get(), body.get());
    return mime;
}

}  // namespace mapi::eml
