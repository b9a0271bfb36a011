#include "BrintelApp.h"

#ifdef BRINTEL_WITH_AUTOMATION
#include "AutomationClasses.h"
#endif

BOOL CBrintelApp::InitInstance() {
#ifdef BRINTEL_WITH_AUTOMATION
    mapi::RegisterAutomationClasses();
#endif
    return TRUE;
}
