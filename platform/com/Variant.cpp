#include "Variant.h"

#include <cstdlib>
#include <cstring>

#include "Dispatch.h"

BSTR SysAllocStringLen(const char16_t* text, UINT length) {
    // [length in bytes][units...][0]
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block) return nullptr;
    block[0] = length * uint32_t(sizeof(char16_t));
    auto* units = reinterpret_cast<char16_t*>(block + 1);
    if (text) std::memcpy(units, text, length * sizeof(char16_t));
    else std::memset(units, 0, length * sizeof(char16_t));
    units[length] = 0;
    return units;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

UINT SysStringLen(BSTR text) { return text ? reinterpret_cast<uint32_t*>(text)[-1] / sizeof(char16_t) : 0; }

void VariantInit(VARIANT* v) {
    *v = VARIANT();
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
    if ((v->vt & VT_ARRAY) && v->parray) SafeArrayDestroy(v->parray);
    v->bstrVal = nullptr;
    v->pdispVal = nullptr;
    v->parray = nullptr;
    v->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT copy(*src);
    *dest = std::move(copy);
    return S_OK;
}

VARIANT::VARIANT(const VARIANT& o)
    : vt(o.vt), lVal(o.lVal), iVal(o.iVal), boolVal(o.boolVal), dblVal(o.dblVal), date(o.date), bVal(o.bVal),
      llVal(o.llVal), scode(o.scode) {
    if (vt == VT_BSTR && o.bstrVal) bstrVal = SysAllocStringLen(o.bstrVal, SysStringLen(o.bstrVal));
    if (vt == VT_DISPATCH && o.pdispVal) {
        pdispVal = o.pdispVal;
        pdispVal->AddRef();
    }
    if ((vt & VT_ARRAY) && o.parray) parray = SafeArrayCopy(o.parray);
}

// Starts empty, then takes over what `o` holds as an assignment does.
VARIANT::VARIANT(VARIANT&& o) noexcept { *this = std::move(o); }

VARIANT& VARIANT::operator=(const VARIANT& o) {
    if (this != &o) {
        VARIANT copy(o);
        *this = std::move(copy);
    }
    return *this;
}

VARIANT& VARIANT::operator=(VARIANT&& o) noexcept {
    if (this != &o) {
        VariantClear(this);
        vt = o.vt;
        lVal = o.lVal;
        iVal = o.iVal;
        boolVal = o.boolVal;
        dblVal = o.dblVal;
        date = o.date;
        bVal = o.bVal;
        llVal = o.llVal;
        scode = o.scode;
        bstrVal = o.bstrVal;
        pdispVal = o.pdispVal;
        parray = o.parray;
        o.bstrVal = nullptr;
        o.pdispVal = nullptr;
        o.parray = nullptr;
        o.vt = VT_EMPTY;
    }
    return *this;
}

VARIANT::~VARIANT() { VariantClear(this); }

VARIANT MakeVariantI4(int32_t value) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT MakeVariantBool(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT MakeVariantText(const CString& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
    return v;
}

VARIANT MakeVariantDate(DATE value) {
    VARIANT v;
    v.vt = VT_DATE;
    v.date = value;
    return v;
}

VARIANT MakeVariantDispatch(IDispatch* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    if (object) object->AddRef();
    return v;
}

namespace {
// A VARIANT that owns a new zero-based array of `count` elements of type `elementType`.
VARIANT MakeVariantVector(VARTYPE elementType, size_t count) {
    VARIANT v;
    v.vt = VT_ARRAY | elementType;
    v.parray = SafeArrayCreateVector(elementType, 0, ULONG(count));
    return v;
}
}  // namespace

VARIANT MakeVariantArray(const std::vector<VARIANT>& elements) {
    VARIANT v = MakeVariantVector(VT_VARIANT, elements.size());
    v.parray->variants = elements;
    return v;
}

VARIANT MakeVariantBytes(const std::vector<uint8_t>& bytes) {
    VARIANT v = MakeVariantVector(VT_UI1, bytes.size());
    v.parray->bytes = bytes;
    return v;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    if (vt != VT_VARIANT && vt != VT_UI1) return nullptr;
    auto* array = new SAFEARRAY;
    array->vt = vt;
    array->lowerBound = lowerBound;
    if (vt == VT_UI1) array->bytes.resize(count);
    else array->variants.resize(count);
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    delete array;
    return S_OK;
}

SAFEARRAY* SafeArrayCopy(const SAFEARRAY* array) { return array ? new SAFEARRAY(*array) : nullptr; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    *bound = array->lowerBound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    *bound = array->lowerBound + LONG(array->Count()) - 1;
    return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, LONG index, void* out) {
    if (!array || !out) return E_INVALIDARG;
    LONG i = index - array->lowerBound;
    if (i < 0 || ULONG(i) >= array->Count()) return DISP_E_BADINDEX;
    if (array->vt == VT_UI1) *static_cast<uint8_t*>(out) = array->bytes[size_t(i)];
    else *static_cast<VARIANT*>(out) = array->variants[size_t(i)];
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG index, const void* value) {
    if (!array || !value) return E_INVALIDARG;
    LONG i = index - array->lowerBound;
    if (i < 0 || ULONG(i) >= array->Count()) return DISP_E_BADINDEX;
    if (array->vt == VT_UI1) array->bytes[size_t(i)] = *static_cast<const uint8_t*>(value);
    else array->variants[size_t(i)] = *static_cast<const VARIANT*>(value);
    return S_OK;
}

HRESULT RaiseDispatchException(EXCEPINFO* info, SCODE scode, const CString& description, const CString& source) {
    if (info) {
        ClearExcepInfo(info);
        info->scode = scode;
        info->bstrDescription = SysAllocStringLen(description.GetString(), UINT(description.GetLength()));
        info->bstrSource = SysAllocStringLen(source.GetString(), UINT(source.GetLength()));
    }
    return DISP_E_EXCEPTION;
}

void ClearExcepInfo(EXCEPINFO* info) {
    if (!info) return;
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrSource);
    *info = EXCEPINFO();
}
