// Texts of automation failures, and the safe release of an object handle.
#pragma once
#include "OleDispatchDriver.h"

// The system's message for the failure's status code, at most 499 characters; "" without one.
CString GetOleExceptionText(const COleException* failure);
// The library's description of the failure, at most 499 characters; "" without one.
CString GetDispatchExceptionText(const COleDispatchException* failure);
// The advice shown when the automation library cannot be created; without a failure object, the
// advice sentences alone.
CString GetCreateDispatchErrorText(const COleException* failure);
// Releases the handle's object, if any; the handle is empty afterwards whatever happens.
void SafeReleaseDispatch(COleDispatchDriver& handle);

// The maker's support address named in the advice text.
CString GetSupportEmailAddress();
void SetSupportEmailAddress(const CString& address);
