// The library's own PST session: one automation session bound to a scratch PST file, with only
// the open and the close. The program's session class carries much more; this library keeps its
// own small copy so that it depends on none of the program's subsystems.
#pragma once
#include "OleDispatchDriver.h"

namespace brintel {

class CPSTSession {
public:
    CPSTSession() = default;
    ~CPSTSession() { Close(); }
    CPSTSession(const CPSTSession&) = delete;
    CPSTSession& operator=(const CPSTSession&) = delete;

    // Keeps `path`, then: TRUE at once when a session object exists (even one whose PST failed to
    // open); FALSE for an empty path with `errorText` untouched; otherwise creates the session,
    // deletes any file at `path` and creates a new PST there named "Temp PST", Unicode when the
    // library's major version is 11 or more. Failures replace `errorText`.
    BOOL OpenTempPST(const CString& path, CString& errorText);
    // Releases the store, logs the session off when it is logged on, releases the session.
    void Close();

    // The number before the first "." of the reported version text; 0 without one.
    int GetMajorVersion() const;

private:
    BOOL CreateSession(CString& errorText);
    BOOL CreateStore(const CString& path, bool unicode, CString& errorText);
    void SetLogonOptions(int window);

    CString m_strVersion;
    CString m_strPstPath;
    COleDispatchDriver m_session;
    COleDispatchDriver m_store;
};

}  // namespace brintel
