#include "MakerAddresses.h"

#include "ComErrorTexts.h"
#include "KitSettings.h"

namespace {
const char16_t kSection[] = u"Settings";
}

CString GetHomePageAddress() {
  return GetProfileString(kSection, u"HomePage", u"https://www.drevik-vantrel.example/parvello");
}

CString GetSalesEmailAddress() { return GetProfileString(kSection, u"SalesMail", u"sales@drevik-vantrel.example"); }

void LoadSupportEmailAddress() {
  // The advice text keeps its own default when the setting is absent or empty.
  SetSupportEmailAddress(GetProfileString(kSection, u"SupportMail", GetSupportEmailAddress()));
}
