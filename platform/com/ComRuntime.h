// Per-thread COM initialisation and object creation by ProgID from a process-wide registry of
// class factories (the counterpart of the system registry's class entries).
#pragma once
#include <functional>

#include "Dispatch.h"

HRESULT CoInitialize(void* reserved = nullptr);  // S_OK the first time on a thread, S_FALSE after
void CoUninitialize();
bool IsComInitialized();  // on the calling thread

// A factory makes a new object holding one reference, or returns a failing status.
using ClassFactory = std::function<HRESULT(IDispatch** object)>;
void RegisterClassFactory(const CString& progId, ClassFactory factory);
void UnregisterClassFactory(const CString& progId);

// REGDB_E_CLASSNOTREG for an unknown ProgID.
HRESULT CreateInstanceByProgId(const CString& progId, IDispatch** object);
