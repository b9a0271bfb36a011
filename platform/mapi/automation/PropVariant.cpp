#include "PropVariant.h"

#include <cmath>
#include <type_traits>
#include <vector>

#include "CodePage.h"
#include "MapiError.h"
#include "OleDateTime.h"
#include "OleDispatchDriver.h"

namespace mapi {

namespace {
bool IsStringType(PropType t) { return t == PT_UNICODE || t == PT_STRING8; }

// A VARIANT of type `vt` that holds `value` in its member `field`.
template <typename Member>
VARIANT VariantWith(VARTYPE vt, Member VARIANT::*field, std::type_identity_t<Member> value) {
    VARIANT v;
    v.vt = vt;
    v.*field = value;
    return v;
}

VARIANT ElementToVariant(PropType base, const Bytes& bytes, uint32_t codepage) {
    PropValue element = PropValue::OfType(base, bytes);
    switch (base) {
    case PT_UNICODE:
    case PT_STRING8: return MakeVariantText(CString(element.AsUnicode(codepage)));
    case PT_LONG: return MakeVariantI4(element.AsInt32());
    case PT_SHORT: return VariantWith(VT_I2, &VARIANT::iVal, int16_t(element.AsInt64()));
    case PT_BOOLEAN: return MakeVariantBool(element.AsBool());
    case PT_I8:
    case PT_CURRENCY: return VariantWith(VT_I8, &VARIANT::llVal, element.AsInt64());
    case PT_DOUBLE:
    case PT_FLOAT: return VariantWith(VT_R8, &VARIANT::dblVal, element.AsDouble());
    case PT_APPTIME: return MakeVariantDate(element.AsDouble());
    case PT_SYSTIME: return MakeVariantDate(COleDateTime::FromFileTime(element.AsFileTime()).m_dt);
    case PT_CLSID:
        if (bytes.size() == 16) {
            Guid g;
            std::copy(bytes.begin(), bytes.end(), g.begin());
            return MakeVariantText(CString(FormatGuid(g)));
        }
        return NotFoundVariant();
    case PT_ERROR: return VariantWith(VT_ERROR, &VARIANT::scode, element.AsInt32());
    case PT_BINARY:
    case PT_SVREID: return MakeVariantBytes(bytes);
    default: return NotFoundVariant();
    }
}

std::optional<Bytes> ByteArray(const VARIANT& value) {
    if (value.vt == (VT_ARRAY | VT_UI1) && value.parray) return value.parray->bytes;
    if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray) return std::nullopt;
    Bytes out;
    for (const VARIANT& element : value.parray->variants) {
        VARIANT number;
        if (FAILED(VariantChangeType(&number, &element, VT_I4)) || number.lVal < 0 || number.lVal > 255)
            return std::nullopt;
        out.push_back(uint8_t(number.lVal));
    }
    return out;
}

PropType TypeSuggestedBy(const VARIANT& value) {
    switch (value.vt) {
    case VT_BSTR: return PT_UNICODE;
    case VT_I2: return PT_SHORT;
    case VT_I4:
    case VT_UI1: return PT_LONG;
    case VT_I8: return PT_I8;
    case VT_BOOL: return PT_BOOLEAN;
    case VT_R8: return PT_DOUBLE;
    case VT_DATE: return PT_SYSTIME;
    case VT_ARRAY | VT_UI1: return PT_BINARY;
    default: return PT_UNSPECIFIED;
    }
}

std::optional<VARIANT> As(const VARIANT& value, VARTYPE type) {
    VARIANT out;
    if (FAILED(VariantChangeType(&out, &value, type))) return std::nullopt;
    return out;
}
}  // namespace

const PropValue* FindValue(const PropertyBag& props, PropTag tag) {
    const PropValue* value = props.Find(PROP_ID(tag));
    if (!value) return nullptr;
    PropType wanted = PROP_TYPE(tag);
    if (wanted == PT_UNSPECIFIED || wanted == value->type) return value;
    if (IsStringType(wanted) && IsStringType(value->type)) return value;
    if (IsMultiValued(wanted) && IsMultiValued(value->type) && IsStringType(BaseType(wanted)) &&
        IsStringType(BaseType(value->type)))
        return value;
    return nullptr;
}

VARIANT PropToVariant(const PropValue& value, uint32_t codepage) {
    if (!IsMultiValued(value.type)) return ElementToVariant(value.type, value.bytes, codepage);
    std::vector<VARIANT> elements;
    elements.reserve(value.values.size());
    for (const Bytes& element : value.values)
        elements.push_back(ElementToVariant(BaseType(value.type), element, codepage));
    return MakeVariantArray(elements);
}

VARIANT NotFoundVariant() { return VariantWith(VT_ERROR, &VARIANT::scode, MAPI_E_NOT_FOUND); }

std::optional<PropValue> VariantToProp(const VARIANT& value, PropType type, uint32_t codepage) {
    if (type == PT_UNSPECIFIED) type = TypeSuggestedBy(value);
    std::optional<VARIANT> v;
    switch (type) {
    case PT_UNICODE:
    case PT_STRING8: {
        if (!(v = As(value, VT_BSTR))) return std::nullopt;
        std::u16string text(v->bstrVal ? v->bstrVal : u"", SysStringLen(v->bstrVal));
        return type == PT_UNICODE ? PropValue::Unicode(text) : PropValue::String8(EncodeCodePage(text, codepage));
    }
    case PT_LONG:
        if (!(v = As(value, VT_I4))) return std::nullopt;
        return PropValue::Int32(v->lVal);
    case PT_SHORT:
        if (!(v = As(value, VT_I4)) || v->lVal < -32768 || v->lVal > 32767) return std::nullopt;
        return PropValue::Int16(int16_t(v->lVal));
    case PT_I8:
        if (value.vt == VT_I8) return PropValue::Int64(value.llVal);
        if (!(v = As(value, VT_I4))) return std::nullopt;
        return PropValue::Int64(v->lVal);
    case PT_BOOLEAN:
        if (!(v = As(value, VT_BOOL))) return std::nullopt;
        return PropValue::Bool(v->boolVal != VARIANT_FALSE);
    case PT_DOUBLE:
        if (!(v = As(value, VT_R8)) || !std::isfinite(v->dblVal)) return std::nullopt;
        return PropValue::Double(v->dblVal);
    case PT_SYSTIME: {
        if (!(v = As(value, VT_DATE))) return std::nullopt;
        COleDateTime date(v->date);
        std::tm check{};
        if (!date.GetAsTm(check)) return std::nullopt;
        return PropValue::SysTime(date.ToFileTime());
    }
    case PT_BINARY: {
        std::optional<Bytes> bytes = ByteArray(value);
        if (!bytes) return std::nullopt;
        return PropValue::Binary(*bytes);
    }
    default: return std::nullopt;
    }
}

uint32_t CodePageOf(const PropertyBag& props) {
    int64_t cp = props.GetInt(PID_MESSAGE_CODEPAGE, 0);
    if (cp <= 0) cp = props.GetInt(PID_INTERNET_CPID, 0);
    return cp > 0 ? uint32_t(cp) : 1252u;
}

}  // namespace mapi
