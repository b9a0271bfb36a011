// Property values as automation values, the way tables and fields hand them out and take them in:
//
//   PT_UNICODE, PT_STRING8   VT_BSTR (8-bit texts decoded with the message's code page)
//   PT_LONG                  VT_I4          PT_SHORT     VT_I2
//   PT_BOOLEAN               VT_BOOL        PT_I8, PT_CURRENCY   VT_I8
//   PT_DOUBLE, PT_FLOAT      VT_R8          PT_APPTIME, PT_SYSTIME  VT_DATE in local time
//   PT_BINARY, PT_SVREID     VT_ARRAY | VT_UI1
//   PT_CLSID                 VT_BSTR "{...}"  PT_ERROR     VT_ERROR with the stored code
//   MV_FLAG | type           VT_ARRAY | VT_VARIANT of the elements in the forms above
//   a missing value          VT_ERROR with MAPI_E_NOT_FOUND (tables)
#pragma once
#include <optional>

#include "Message.h"
#include "Variant.h"

namespace mapi {

// The value that answers `tag` in `props`: of the tag's type, or of any type for PT_UNSPECIFIED;
// a tag of either string type is answered by a string of either type. nullptr when missing.
const PropValue* FindValue(const PropertyBag& props, PropTag tag);

VARIANT PropToVariant(const PropValue& value, uint32_t codepage);
VARIANT NotFoundVariant();

// The property value of type `type` for an automation value (PT_UNSPECIFIED: the type that the
// value's own type suggests); nullopt when the value does not convert.
std::optional<PropValue> VariantToProp(const VARIANT& value, PropType type, uint32_t codepage);

// The code page of a message's 8-bit texts from its properties (see Message::CodePage).
uint32_t CodePageOf(const PropertyBag& props);

}  // namespace mapi
