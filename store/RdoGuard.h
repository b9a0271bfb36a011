// Guarded calls on the MAPI automation library, for the store layer's objects: a failure never
// leaves the call as an exception; it becomes the caller's error text or is dropped.
#pragma once
#include "ComErrorTexts.h"
#include "OleDispatchDriver.h"

// Runs one call, or a short group of calls. A dispatch failure replaces `*errorText` with its
// description and an OLE failure with the system's text for its status code, when `errorText` is
// given; any other failure is dropped. TRUE when the call returned normally.
template <class Call>
bool TryRdoCall(Call&& call, CString* errorText = nullptr) {
    try {
        call();
        return true;
    } catch (COleDispatchException& failure) {
        if (errorText) *errorText = GetDispatchExceptionText(&failure);
    } catch (COleException& failure) {
        if (errorText) *errorText = GetOleExceptionText(&failure);
    } catch (...) {
    }
    return false;
}

// Creates a "Redemption.RDOSession" object into `session`. When it cannot be created the error
// text becomes the advice text for a missing library (or the failure's text when creating raised
// one) and the handle stays empty.
BOOL CreateLibrarySession(COleDispatchDriver& session, CString& errorText);
