// Property names in the DASL forms of the MAPI namespace (http:// or https://, the scheme and
// host without regard to case):
//
//   http://schemas.microsoft.com/mapi/proptag/0xHHHHTTTT          a property tag ("x" for "0x"
//                                                                 is accepted too)
//   http://schemas.microsoft.com/mapi/id/{GUID}/HHHHTTTT          a named property by number:
//                                                                 id HHHH, type TTTT (an optional
//                                                                 "0x" before them)
//   http://schemas.microsoft.com/mapi/string/{GUID}/name          a named property by name, any
//   http://schemas.microsoft.com/mapi/string/{GUID}/name/0xTTTTTTTT  type, or of type TTTT
#pragma once
#include <optional>
#include <string>

#include "Message.h"

namespace mapi {

struct DaslName {
    PropTag tag = 0;                 // set for the proptag form (named: its type only)
    std::optional<NamedProp> named;  // set for the id and string forms
};

// nullopt when `text` is not a DASL name of these forms.
std::optional<DaslName> ParseDaslName(const std::u16string& text);

}  // namespace mapi
