#include "LibraryCheck.h"

#include "AutomationProgId.h"
#include "ComErrorTexts.h"
#include "CreationFailureTexts.h"

namespace brintel {
namespace {
constexpr UINT kCreationMessageBufferSize = 255;
}  // namespace

BOOL CanCreateAutomationSession(CString& errorText) {
    errorText.Empty();
    try {
        COleDispatchDriver session;
        COleException failure;
        if (session.CreateDispatch(kAutomationSessionProgId, &failure)) {
            session.ReleaseDispatch();
            return TRUE;
        }
        errorText = GetOleFailureMessage(failure, kCreationMessageBufferSize);
    } catch (COleDispatchException& failure) {
        errorText = GetDispatchExceptionText(&failure);
    } catch (COleException& failure) {
        errorText = GetOleExceptionText(&failure);
    } catch (...) {
        errorText.Empty();
    }
    errorText = GetLibraryCheckFailureText(errorText);
    return FALSE;
}

}  // namespace brintel
