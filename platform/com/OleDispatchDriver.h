// A handle on one automation object: empty, or holding one reference that it releases when it
// is destroyed or re-assigned. Copying a handle shares the object.
#pragma once
#include <vector>

#include "Dispatch.h"
#include "OleExceptions.h"

class COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    // Takes over the caller's reference.
    explicit COleDispatchDriver(LPDISPATCH object, bool autoRelease = true)
        : m_lpDispatch(object), m_bAutoRelease(autoRelease) {}
    COleDispatchDriver(const COleDispatchDriver& other);
    COleDispatchDriver& operator=(const COleDispatchDriver& other);
    COleDispatchDriver& operator=(LPDISPATCH object);  // takes over the reference
    ~COleDispatchDriver() { ReleaseDispatch(); }

    // FALSE with the status code in `error` when the object cannot be created.
    BOOL CreateDispatch(const CString& progId, COleException* error = nullptr);
    void AttachDispatch(LPDISPATCH object, bool autoRelease = true);
    LPDISPATCH DetachDispatch();
    void ReleaseDispatch();
    bool IsEmpty() const { return m_lpDispatch == nullptr; }

    // One Invoke. `args` are in the natural order; for a property put the last one is the value.
    // `result` points at the type named by `resultType`: VT_EMPTY (none), VT_I4 (int32_t),
    // VT_BOOL (BOOL), VT_BSTR (CString), VT_DATE (DATE), VT_DISPATCH (LPDISPATCH, a new reference),
    // VT_VARIANT (VARIANT). Through an empty handle nothing happens and the result stays empty.
    // Raises COleDispatchException when the object reports exception information, COleException
    // for any other failing status.
    void InvokeHelper(DISPID dispid, WORD flags, VARTYPE resultType, void* result, std::vector<VARIANT> args) const;

    LPDISPATCH m_lpDispatch = nullptr;
    bool m_bAutoRelease = true;
};

// Converts `value` to `type` (VT_I4, VT_BOOL, VT_BSTR, VT_DATE, VT_R8, VT_DISPATCH) as automation
// does; DISP_E_TYPEMISMATCH when it cannot.
HRESULT VariantChangeType(VARIANT* out, const VARIANT* value, VARTYPE type);
