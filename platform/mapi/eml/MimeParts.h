// The MIME entities the writer assembles: text parts, multiparts, file parts, attached messages.
#pragma once
#include <gmime/gmime.h>

#include <string>
#include <vector>

#include "GObjectPtr.h"
#include "MimeParameters.h"
#include "PropValue.h"

namespace mapi::eml {

// text/<subtype>; charset=utf-8 with CRLF line breaks, in 7bit, quoted-printable or base64,
// whichever keeps it short-lined and 7-bit at the least cost.
GObjectPtr<GMimeObject> TextPart(const char* subtype, const std::string& utf8);

GObjectPtr<GMimeObject> Multipart(const char* subtype, const std::vector<GObjectPtr<GMimeObject>>& parts);

struct FilePartSpec {
    std::string contentType;  // "type/subtype"
    std::string fileName;     // UTF-8; GMime writes RFC 2231 parameters when needed
    const char* disposition;  // "attachment" or "inline"
    std::string contentId;    // without angle brackets; empty for none
    std::vector<MimeParameter> typeParameters = {};  // further Content-Type parameters, before the name
};

// A part holding `data`, base64-encoded. A message/* type, which MIME allows only in 7bit or
// 8bit, is written so when the data is text (short lines, no NUL), else as
// application/octet-stream.
GObjectPtr<GMimeObject> FilePart(const FilePartSpec& spec, const Bytes& data);

// A message/rfc822 part holding `message` as an attachment named `fileName`.
GObjectPtr<GMimeObject> MessagePart(GMimeMessage* message, const std::string& fileName);

}  // namespace mapi::eml
