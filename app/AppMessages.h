// The program's message boxes through the kit's one message box function, with the program's
// captions: the application title for information, "Confirmation" for Yes/No questions.
#pragma once
#include "CString.h"
#include "MessageBox.h"
#include "WinTypes.h"

inline const char16_t kAppTitle[] = u"Drevik Parvello";

// The window messages the program's windows exchange.
constexpr UINT WM_FW_FINISHED = WM_USER + 0x10;  // start-up continues; a scan, run or dialog finished
constexpr UINT WM_FW_MSG_ITEM = WM_USER + 0x12;  // one message item read by a scan (wParam 1060)

// One OK button, the application title as caption. Returns IDOK.
int AfxMessageBox(const CString& text, UINT type = MB_OK);
// Yes/No with the caption "Confirmation"; true for Yes.
bool AskConfirmation(const CString& text);
