#include "MailPasswordPrompt.h"

#include <wx/app.h>
#include <wx/textdlg.h>

#include "Credentials.h"
#include "GuiThread.h"
#include "WxText.h"

namespace {

constexpr char16_t kTitle[] = u"Drevik Parvello";

std::optional<mapi::imap::Secret> AskOnGuiThread(const mapi::imap::PasswordRequest& request) {
  std::optional<mapi::imap::Secret> answer;
  const bool ran = RunOnGuiThread([&] {
    const CString text = CString(u"Enter the password of ") + CString(request.account.c_str()) + u" on " +
                         CString(request.server.c_str()) + u":";
    wxPasswordEntryDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ToWx(text), ToWx(CString(kTitle)));
    if (dialog.ShowModal() != wxID_OK) return;
    wxString typed = dialog.GetValue();
    answer.emplace(typed.utf8_string());
    // Leave no copy of the password in the dialog's buffers.
    typed.assign(typed.length(), wxUniChar('\0'));
    dialog.SetValue(wxString());
  });
  if (!ran) return std::nullopt;
  return answer;
}

}  // namespace

void RegisterMailPasswordPrompt() { mapi::imap::RegisterPasswordPrompt(AskOnGuiThread); }

void RemoveMailPasswordPrompt() { mapi::imap::RegisterPasswordPrompt({}); }
