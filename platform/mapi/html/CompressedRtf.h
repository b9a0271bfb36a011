// PR_RTF_COMPRESSED: the RTF body in the compressed ("LZFu") or stored ("MELA") form.
#pragma once
#include <string>

#include "PropValue.h"

namespace mapi {

// The RTF text. A damaged value (bad header, size or CRC, or a reference outside the data)
// raises MapiError with MAPI_E_CORRUPT_DATA; an empty value gives "".
std::string DecompressRtf(const Bytes& compressed);

}  // namespace mapi
