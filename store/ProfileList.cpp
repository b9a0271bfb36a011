// The list of Outlook profiles, read through a session object that never logs on.
#include "RdoCalls.h"
#include "RdoGuard.h"
#include "TargetSession.h"

BOOL CTargetSession::GetProfileNames(CStringList& names, CString& defaultName, CString& errorText) {
    Release();
    if (!CreateLibrarySession(m_Session, errorText)) return FALSE;
    COleDispatchDriver profiles;
    TryRdoCall([&] { profiles = RdoGetProfiles(m_Session); });
    int32_t count = 0;
    if (!profiles.IsEmpty()) TryRdoCall([&] { count = RdoGetProfileCount(profiles); });
    for (int32_t index = 1; index <= count; ++index) {
        CString name;
        TryRdoCall([&] { name = RdoGetProfileNameAt(profiles, index); });
        if (!name.IsEmpty()) names.push_back(name);
    }
    if (!profiles.IsEmpty()) TryRdoCall([&] { defaultName = RdoGetDefaultProfileName(profiles); });
    SafeReleaseDispatch(profiles);
    Release();
    return TRUE;
}
