// How an attachment is named and typed in MIME.
#pragma once
#include <string>

#include "Message.h"

namespace mapi::eml {

// PR_ATTACH_LONG_FILENAME, else PR_ATTACH_FILENAME, else PR_DISPLAY_NAME, without any folder
// part; "attachment" plus PR_ATTACH_EXTENSION when all are empty.
std::string AttachmentFileName(const Attachment& attachment, uint32_t codepage);

// The file name of an attached message: its name or subject, ending in ".eml".
std::string EmbeddedMessageFileName(const Attachment& attachment, uint32_t codepage);

// PR_ATTACH_MIME_TAG in lower case without parameters; "" when there is none.
std::string AttachmentMimeTag(const Attachment& attachment, uint32_t codepage);

// "type/subtype" in lower case: PR_ATTACH_MIME_TAG when well formed, else a guess from the file
// name's extension, else application/octet-stream.
std::string AttachmentContentType(const Attachment& attachment, const std::string& fileName, uint32_t codepage);

}  // namespace mapi::eml
