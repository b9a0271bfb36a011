#include "KitMessageBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
// After wx/msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>
#include <wx/toplevel.h>

#include "GuiThread.h"
#include "MessageBox.h"
#include "WxText.h"

namespace {

// The buttons and the icon of a Windows message box of the type. A box that names no icon shows
// the one the Windows program library adds: the exclamation mark for OK and OK/Cancel boxes, the
// question mark for Yes/No boxes.
long DialogStyle(UINT type) {
  long style = wxCENTRE;
  switch (type & 0x0F) {
    case MB_YESNO: style |= wxYES_NO; break;
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    default: style |= wxOK; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: style |= (type & 0x0F) == MB_YESNO ? wxICON_QUESTION : wxICON_WARNING; break;
  }
  return style;
}

// The program writes line breaks as on Windows ("\n\r", "\r\n"); the toolkit would show each
// "\r" as a further line break.
wxString DisplayText(const CString& text) {
  wxString shown = ToWx(text);
  shown.Replace("\n\r", "\n");
  shown.Replace("\r\n", "\n");
  shown.Replace("\r", "\n");
  return shown;
}

// The answer of a box that cannot be shown or is closed without a choice: its refusal.
int NoAnswer(UINT type) {
  switch (type & 0x0F) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int ResultOf(int wxAnswer, UINT type) {
  if ((type & 0x0F) == MB_OK) return IDOK;
  switch (wxAnswer) {
    case wxID_YES: return IDYES;
    case wxID_OK: return IDOK;
    default: return NoAnswer(type);
  }
}

wxWindow* ActiveOwner() {
  if (wxWindow* active = wxGetActiveWindow()) return wxGetTopLevelParent(active);
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

int ShowKitMessageBox(const CString& text, const CString& caption, UINT type) {
  int result = NoAnswer(type);
  RunOnGuiThread([&] {
    // The toolkit's own box: the desktop's native one shows no icon and lets the window manager
    // add minimise and maximise buttons.
    wxGenericMessageDialog dialog(ActiveOwner(), DisplayText(text), ToWx(caption), DialogStyle(type));
    result = ResultOf(dialog.ShowModal(), type);
  });
  return result;
}

}  // namespace

void InstallKitMessageBox() { SetMessageBoxHandler(ShowKitMessageBox); }
