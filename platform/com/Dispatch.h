// The automation object interface: reference counting and Invoke by dispatch identifier.
#pragma once
#include <atomic>

#include "Variant.h"

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_VALUE = 0;

// Arguments as COM passes them: rgvarg holds them in reverse order (the last argument first);
// a property put names its value argument DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    SCODE scode = 0;
};

class IDispatch {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // A failure with exception information returns DISP_E_EXCEPTION and fills `excepInfo`
    // (when given); its texts are then the caller's to free.
    virtual HRESULT Invoke(DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                           UINT* argError) = 0;

protected:
    virtual ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;

// Base of the automation objects we implement: the reference count and the argument reading.
class CDispatchObject : public IDispatch {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    CDispatchObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Fills `info` with a dispatch failure and returns DISP_E_EXCEPTION.
HRESULT RaiseDispatchException(EXCEPINFO* info, SCODE scode, const CString& description, const CString& source);
void ClearExcepInfo(EXCEPINFO* info);
