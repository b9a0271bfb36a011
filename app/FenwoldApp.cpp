#include "FenwoldApp.h"

#include <wx/image.h>

#include "AppMessages.h"
#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "CommandIds.h"
#include "GuiThread.h"
#include "KitMessageBox.h"
#include "KitSettings.h"
#include "MailPasswordPrompt.h"
#include "MainFrame.h"
#include "MakerAddresses.h"
#include "WindowMessages.h"

ST_SINGLE_INSTANCE& SingleInstanceRecord() {
  static ST_SINGLE_INSTANCE record;
  return record;
}

CFenwoldApp* AfxGetApp() { return static_cast<CFenwoldApp*>(wxApp::GetInstance()); }

CFenwoldApp::CFenwoldApp() {
  for (const ST_THEME_CHOICE& choice : kThemeChoices) m_themes.Register(choice.nTheme, UINT(choice.nCommand));
  m_themes.SetTheme(kDefaultTheme);
  ST_SINGLE_INSTANCE& record = SingleInstanceRecord();
  if (!record.hMutex) {
    record.hMutex = std::make_unique<CNamedMutexProbe>(kInstanceMutexName);
    record.dwLastError = record.hMutex->GetLastErrorAtCreation();
  }
}

CFenwoldApp::~CFenwoldApp() { SingleInstanceRecord().hMutex.reset(); }

BOOL CFenwoldApp::InitInstance() {
  // The kit's start-up: the GUI thread's message queue runs in wx's loop, and every message box
  // of the program is the kit's.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  InstallGuiMessagePump();
  InstallKitMessageBox();

  if (FAILED(CoInitialize())) {
    AfxMessageBox(u"OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    return FALSE;
  }
  m_bComInitialised = true;
  mapi::RegisterAutomationClasses();
  RegisterMailPasswordPrompt();
  if (SingleInstanceRecord().dwLastError == ERROR_ALREADY_EXISTS) {
    AfxMessageBox(u"Another instance running.");
    return FALSE;
  }

  SetRegistryKey(kRegistryKey, kAppTitle);
  LoadSupportEmailAddress();
  // The standard command line: no options of the program's own; wx refuses unknown ones.
  if (!wxApp::OnInit()) return FALSE;

  m_pMainFrame = new CMainFrame();
  SetTopWindow(m_pMainFrame);
  m_pMainFrame->Show();
  m_pMainFrame->Update();
  PostMessage(m_pMainFrame->GetSafeHwnd(), WM_FW_FINISHED, 0, 0);
  return TRUE;
}

int CFenwoldApp::ExitInstance() {
  m_themes.SaveState();
  CloseSettings();
  RemoveMailPasswordPrompt();
  RemoveGuiMessagePump();
  if (m_bComInitialised) CoUninitialize();
  m_bComInitialised = false;
  m_pMainFrame = nullptr;
  return wxApp::OnExit();
}

void CFenwoldApp::OnThemeCommand(int command) {
  const int theme = m_themes.ThemeOfCommand(UINT(command));
  if (theme < 0) return;
  OnBeforeChangeVisualTheme();
  m_themes.SetTheme(theme);
  OnAfterChangeVisualTheme(GetTopWindow());
}

void CFenwoldApp::OnAfterChangeVisualTheme(wxWindow* mainWindow) {
  if (auto* frame = dynamic_cast<CMainFrame*>(mainWindow)) frame->ApplyThemeToFrame(m_themes.GetTheme());
}
