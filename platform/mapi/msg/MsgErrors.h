// The failures of the .msg reader, with descriptions that name what is wrong with the file.
#pragma once
#include <string>

#include "MapiError.h"

namespace mapi {

[[noreturn]] inline void ThrowCorrupt(const std::string& detail) {
    throw MapiError(MAPI_E_CORRUPT_DATA, "The message file is damaged: " + detail + ". MAPI_E_CORRUPT_DATA (0x8004011B)");
}

[[noreturn]] inline void ThrowMissing(const std::string& detail) {
    throw MapiError(MAPI_E_NOT_FOUND, "The message file is incomplete: " + detail + ". MAPI_E_NOT_FOUND (0x8004010F)");
}

}  // namespace mapi
