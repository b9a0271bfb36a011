#include "AppMessages.h"

int AfxMessageBox(const CString& text, UINT type) { return ShowMessageBox(text, kAppTitle, type); }

bool AskConfirmation(const CString& text) {
  return ShowMessageBox(text, u"Confirmation", MB_YESNO | MB_ICONQUESTION) == IDYES;
}
