#include "RdoGuard.h"

namespace {
constexpr char16_t kSessionProgId[] = u"Redemption.RDOSession";
}  // namespace

BOOL CreateLibrarySession(COleDispatchDriver& session, CString& errorText) {
    try {
        COleException failure;
        if (session.CreateDispatch(kSessionProgId, &failure)) return TRUE;
        errorText = GetCreateDispatchErrorText(&failure);
    } catch (COleDispatchException& failure) {
        errorText = GetDispatchExceptionText(&failure);
    } catch (COleException& failure) {
        errorText = GetOleExceptionText(&failure);
    } catch (...) {
    }
    session.ReleaseDispatch();
    return FALSE;
}
