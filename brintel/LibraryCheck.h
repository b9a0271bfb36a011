// Whether the automation library can be created on this machine.
#pragma once
#include "CString.h"
#include "WinTypes.h"

namespace brintel {

// TRUE when a session object can be created (it is released at once). Otherwise FALSE, and
// `errorText` becomes the reason followed by the advice what to do.
BOOL CanCreateAutomationSession(CString& errorText);

}  // namespace brintel
