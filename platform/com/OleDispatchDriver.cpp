#include "OleDispatchDriver.h"

#include <cmath>
#include <cstdlib>

#include "ComRuntime.h"

COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(true) {
    if (m_lpDispatch) m_lpDispatch->AddRef();
}

COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
    if (this != &other) {
        if (other.m_lpDispatch) other.m_lpDispatch->AddRef();
        ReleaseDispatch();
        m_lpDispatch = other.m_lpDispatch;
        m_bAutoRelease = true;
    }
    return *this;
}

COleDispatchDriver& COleDispatchDriver::operator=(LPDISPATCH object) {
    AttachDispatch(object);
    return *this;
}

BOOL COleDispatchDriver::CreateDispatch(const CString& progId, COleException* error) {
    LPDISPATCH object = nullptr;
    HRESULT hr = CreateInstanceByProgId(progId, &object);
    if (FAILED(hr)) {
        if (error) error->m_sc = hr;
        return FALSE;
    }
    AttachDispatch(object);
    return TRUE;
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH object, bool autoRelease) {
    if (object == m_lpDispatch) {
        // Re-attaching the held object hands over a second reference; keep only one.
        if (object && m_bAutoRelease) object->Release();
        m_bAutoRelease = autoRelease;
        return;
    }
    ReleaseDispatch();
    m_lpDispatch = object;
    m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
    LPDISPATCH object = m_lpDispatch;
    m_lpDispatch = nullptr;
    return object;
}

void COleDispatchDriver::ReleaseDispatch() {
    LPDISPATCH object = m_lpDispatch;
    m_lpDispatch = nullptr;
    if (object && m_bAutoRelease) object->Release();
}

namespace {
void ClearResult(VARTYPE type, void* result) {
    if (!result) return;
    switch (type) {
    case VT_I4: *static_cast<int32_t*>(result) = 0; break;
    case VT_BOOL: *static_cast<BOOL*>(result) = FALSE; break;
    case VT_BSTR: static_cast<CString*>(result)->Empty(); break;
    case VT_DATE: *static_cast<DATE*>(result) = 0; break;
    case VT_DISPATCH: *static_cast<LPDISPATCH*>(result) = nullptr; break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(result)); break;
    default: break;
    }
}

void StoreResult(VARTYPE type, void* result, VARIANT& value) {
    if (type == VT_EMPTY || !result) return;
    if (type == VT_VARIANT) {
        *static_cast<VARIANT*>(result) = std::move(value);
        return;
    }
    VARIANT converted;
    HRESULT hr = VariantChangeType(&converted, &value, type);
    if (FAILED(hr)) throw COleException(hr);
    switch (type) {
    case VT_I4: *static_cast<int32_t*>(result) = converted.lVal; break;
    case VT_BOOL: *static_cast<BOOL*>(result) = converted.boolVal != 0 ? TRUE : FALSE; break;
    case VT_BSTR:
        *static_cast<CString*>(result) = CString(converted.bstrVal ? converted.bstrVal : u"",
                                                 int(SysStringLen(converted.bstrVal)));
        break;
    case VT_DATE: *static_cast<DATE*>(result) = converted.date; break;
    case VT_DISPATCH:
        *static_cast<LPDISPATCH*>(result) = converted.pdispVal;
        converted.pdispVal = nullptr;  // the caller owns that reference now
        converted.vt = VT_EMPTY;
        break;
    default: break;
    }
}

bool ReadNumber(const VARIANT& v, double& out) {
    switch (v.vt) {
    case VT_I4: out = v.lVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I8: out = double(v.llVal); return true;
    case VT_BOOL: out = v.boolVal; return true;
    case VT_R8: out = v.dblVal; return true;
    case VT_DATE: out = v.date; return true;
    case VT_EMPTY: out = 0; return true;
    case VT_BSTR: {
        std::string text = CString(v.bstrVal ? v.bstrVal : u"").ToUtf8();
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return !text.empty() && end && *end == 0;
    }
    default: return false;
    }
}
}  // namespace

HRESULT VariantChangeType(VARIANT* out, const VARIANT* value, VARTYPE type) {
    if (!out || !value) return E_INVALIDARG;
    if (value->vt == type) return VariantCopy(out, value);
    VARIANT result;
    double number = 0;
    switch (type) {
    case VT_I4:
    case VT_BOOL:
    case VT_R8:
    case VT_DATE:
        if (!ReadNumber(*value, number)) return DISP_E_TYPEMISMATCH;
        if (type == VT_I4) {
            if (std::fabs(number) > 2147483647.0) return DISP_E_OVERFLOW;
            result.lVal = int32_t(std::llround(number));
        }
        result.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        result.dblVal = number;
        result.date = number;
        break;
    case VT_BSTR: {
        CString text;
        if (value->vt == VT_EMPTY) {
        } else if (value->vt == VT_BOOL) {
            text = value->boolVal ? u"True" : u"False";
        } else if (value->vt == VT_I4 || value->vt == VT_I2 || value->vt == VT_UI1 || value->vt == VT_I8) {
            double n = 0;
            ReadNumber(*value, n);
            text = CString(std::to_string(int64_t(n)));
        } else if (value->vt == VT_R8) {
            text.Format(u"%g", value->dblVal);
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        result.bstrVal = SysAllocStringLen(text.GetString(), UINT(text.GetLength()));
        break;
    }
    case VT_DISPATCH:
        if (value->vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        break;  // empty converts to no object
    default: return DISP_E_TYPEMISMATCH;
    }
    result.vt = type;
    *out = std::move(result);
    return S_OK;
}

void COleDispatchDriver::InvokeHelper(DISPID dispid, WORD flags, VARTYPE resultType, void* result,
                                      std::vector<VARIANT> args) const {
    ClearResult(resultType, result);
    if (!m_lpDispatch) return;
    // COM passes arguments last first.
    std::vector<VARIANT> reversed(std::make_move_iterator(args.rbegin()), std::make_move_iterator(args.rend()));
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = UINT(reversed.size());
    if ((flags & DISPATCH_PROPERTYPUT) && !reversed.empty()) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT value;
    EXCEPINFO info;
    UINT argError = 0;
    HRESULT hr = m_lpDispatch->Invoke(dispid, flags, &params, resultType == VT_EMPTY ? nullptr : &value, &info,
                                      &argError);
    if (hr == DISP_E_EXCEPTION) {
        CString description(info.bstrDescription ? info.bstrDescription : u"");
        CString source(info.bstrSource ? info.bstrSource : u"");
        SCODE sc = info.scode;
        ClearExcepInfo(&info);
        throw COleDispatchException(description, sc, source);
    }
    ClearExcepInfo(&info);
    if (FAILED(hr)) throw COleException(hr);
    StoreResult(resultType, result, value);
}
