// Reading Outlook .msg files into the stand-in's Message model.
//
// Properties keep their storage form (see PropValue.h): 8-bit strings stay in the message's code
// page, multi-valued properties keep one element per value, named properties keep the file's own
// numbering (Message::names[i] is the name of id 0x8000 + i). Embedded messages become
// Attachment::embedded and carry a copy of the top-level name list (left empty, meaning "the
// parent's", only in files whose copies would add up to more than 512K names); an OLE attachment (method 6) keeps its
// storage as a compound file of its own in PID_ATTACH_DATA_BIN, type PT_OBJECT.
//
// Failures raise MapiError: MAPI_E_CORRUPT_DATA for a damaged or foreign file, MAPI_E_NOT_FOUND
// for a missing file or property stream, MAPI_E_NO_ACCESS when the file cannot be read.
#pragma once
#include <string>

#include "MapiError.h"
#include "Message.h"

namespace mapi {

Message ReadMsgFile(const std::string& utf8Path);
Message ReadMsgBytes(const Bytes& data);

}  // namespace mapi
