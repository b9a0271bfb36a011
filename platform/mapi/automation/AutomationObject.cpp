#include "AutomationObject.h"

#include <mutex>
#include <new>

#include "MapiError.h"
#include "OleDispatchDriver.h"
#include "SessionState.h"

namespace mapi {

namespace {
const char16_t kSource[] = u"MAPI";

HRESULT RaiseFailure(EXCEPINFO* info, int32_t scode, const std::string& utf8Description) {
    return RaiseDispatchException(info, scode, CString(utf8Description), kSource);
}
}  // namespace

DispatchArgs::DispatchArgs(const DISPPARAMS* params)
    : reversed_(params ? params->rgvarg : nullptr), count_(params && params->rgvarg ? params->cArgs : 0) {}

bool DispatchArgs::Has(size_t i) const {
    if (i >= count_) return false;
    const VARIANT& v = At(i);
    return v.vt != VT_EMPTY && !(v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

VARIANT DispatchArgs::Converted(size_t i, VARTYPE type) const {
    VARIANT out;
    if (i >= count_ || FAILED(VariantChangeType(&out, &At(i), type))) Mismatch(i);
    return out;
}

int32_t DispatchArgs::Int(size_t i) const { return Converted(i, VT_I4).lVal; }

bool DispatchArgs::Bool(size_t i) const { return Converted(i, VT_BOOL).boolVal != VARIANT_FALSE; }

std::u16string DispatchArgs::Text(size_t i) const {
    VARIANT v = Converted(i, VT_BSTR);
    return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
}

HRESULT AutomationObject::Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* excepInfo, UINT* argError) {
    std::lock_guard<std::recursive_mutex> guard(session_->lock);
    try {
        DispatchArgs args(params);
        VARIANT value = Call(dispid, flags, args);
        if (result) *result = std::move(value);
        return S_OK;
    } catch (const MemberNotFound&) {
        return DISP_E_MEMBERNOTFOUND;
    } catch (const BadParamCount&) {
        return DISP_E_BADPARAMCOUNT;
    } catch (const ArgumentTypeMismatch& e) {
        if (argError) *argError = e.position;
        return DISP_E_TYPEMISMATCH;
    } catch (const MapiError& e) {
        return RaiseFailure(excepInfo, e.hr(), e.what());
    } catch (const std::bad_alloc&) {
        return RaiseFailure(excepInfo, MAPI_E_NOT_ENOUGH_MEMORY, "MAPI_E_NOT_ENOUGH_MEMORY (0x8007000E): out of memory");
    } catch (const std::exception& e) {
        return RaiseFailure(excepInfo, MAPI_E_CALL_FAILED, e.what());
    }
}

VARIANT TextResult(const std::u16string& text) { return MakeVariantText(CString(text)); }
VARIANT IntResult(int32_t value) { return MakeVariantI4(value); }
VARIANT BoolResult(bool value) { return MakeVariantBool(value); }
VARIANT DateResult(DATE value) { return MakeVariantDate(value); }
VARIANT NoResult() { return VARIANT(); }

VARIANT ObjectResult(AutomationObject* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

VARIANT NoObjectResult() {
    VARIANT v;
    v.vt = VT_DISPATCH;
    return v;
}

}  // namespace mapi
