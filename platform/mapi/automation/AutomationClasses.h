// Registration of the MAPI library's creatable class with the COM registry of the process.
#pragma once

namespace mapi {

// The ProgID the session object is created by.
inline constexpr char16_t kSessionProgId[] = u"Redemption.RDOSession";

// Registers kSessionProgId. Each creation reads the library's settings (MapiSettings.h) afresh;
// when they say the library is not installed, creation fails with REGDB_E_CLASSNOTREG.
void RegisterAutomationClasses();

}  // namespace mapi
