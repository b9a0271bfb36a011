// Automation values: BSTR texts, VARIANTs and one-dimensional SAFEARRAYs.
//
// VARIANT is a value type here: copying copies its content (texts and arrays deeply, objects by
// one more reference) and destruction clears it, so no value leaks. The fields keep their Windows
// names; only the one that `vt` names is meaningful.
#pragma once
#include <cstdint>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DISPID = int32_t;
using SCODE = int32_t;
using BSTR = char16_t*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_I8 = 20,
    VT_ARRAY = 0x2000,
};

// A BSTR is a length-prefixed, NUL-terminated UTF-16 text; a null BSTR is the empty text.
BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

class IDispatch;
struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    int32_t lVal = 0;            // VT_I4; VT_ERROR keeps its code in scode
    int16_t iVal = 0;            // VT_I2
    VARIANT_BOOL boolVal = 0;    // VT_BOOL
    double dblVal = 0;           // VT_R8
    DATE date = 0;               // VT_DATE
    uint8_t bVal = 0;            // VT_UI1
    int64_t llVal = 0;           // VT_I8
    SCODE scode = 0;             // VT_ERROR
    BSTR bstrVal = nullptr;      // VT_BSTR, owned
    IDispatch* pdispVal = nullptr;  // VT_DISPATCH, one reference owned
    SAFEARRAY* parray = nullptr;    // VT_ARRAY | element type, owned

    VARIANT() = default;
    VARIANT(const VARIANT& other);
    VARIANT(VARIANT&& other) noexcept;
    VARIANT& operator=(const VARIANT& other);
    VARIANT& operator=(VARIANT&& other) noexcept;
    ~VARIANT();
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Builders for the values the program passes.
VARIANT MakeVariantI4(int32_t value);
VARIANT MakeVariantBool(bool value);
VARIANT MakeVariantText(const CString& text);
VARIANT MakeVariantDate(DATE value);
VARIANT MakeVariantDispatch(IDispatch* object);  // adds a reference
VARIANT MakeVariantArray(const std::vector<VARIANT>& elements);  // VT_ARRAY | VT_VARIANT
VARIANT MakeVariantBytes(const std::vector<uint8_t>& bytes);     // VT_ARRAY | VT_UI1

// A one-dimensional array of VARIANTs or of bytes.
struct SAFEARRAY {
    VARTYPE vt = VT_VARIANT;  // element type: VT_VARIANT or VT_UI1
    LONG lowerBound = 0;
    std::vector<VARIANT> variants;
    std::vector<uint8_t> bytes;

    ULONG Count() const { return ULONG(vt == VT_UI1 ? bytes.size() : variants.size()); }
};

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
SAFEARRAY* SafeArrayCopy(const SAFEARRAY* array);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, LONG* bound);
// Copies the element at `index` into `out` (a VARIANT* or a uint8_t*).
HRESULT SafeArrayGetElement(const SAFEARRAY* array, LONG index, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG index, const void* value);
