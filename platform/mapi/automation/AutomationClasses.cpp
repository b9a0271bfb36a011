#include "AutomationClasses.h"

#include <new>

#include "ComRuntime.h"
#include "SessionObject.h"

namespace mapi {

namespace {
HRESULT CreateSession(IDispatch** object) {
    try {
        MapiSettings settings = LoadMapiSettings();
        if (!settings.installed) return REGDB_E_CLASSNOTREG;
        *object = new SessionObject(std::make_shared<SessionState>(std::move(settings)));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
}  // namespace

void RegisterAutomationClasses() { RegisterClassFactory(kSessionProgId, CreateSession); }

}  // namespace mapi
