// The application object: registers the visual themes and probes for another instance when it
// is constructed, starts the program in InitInstance and shuts it down in ExitInstance.
#pragma once
#include <wx/app.h>

#include <memory>

#include "SingleInstance.h"
#include "VisualThemes.h"

class CMainFrame;

inline const char16_t kRegistryKey[] = u"Drevik Vantrel 17";
inline const char16_t kInstanceMutexName[] = u"DREVIK_PARVELLO-82CA-4f81-97C5-006FF4A4E302";

// The single-instance record: the error the probe reported when the mutex was created, and the
// mutex, held until the process ends.
struct ST_SINGLE_INSTANCE {
  DWORD dwLastError = 0;
  std::unique_ptr<CNamedMutexProbe> hMutex;
};
ST_SINGLE_INSTANCE& SingleInstanceRecord();

class CFenwoldApp : public wxApp {
 public:
  CFenwoldApp();
  // The process is ending: the single-instance mutex is released with the application object,
  // while the kit can still close it.
  ~CFenwoldApp() override;

  // Start-up in its fixed order; FALSE ends the process at once.
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // A command of the "Style" menu: applies its theme and tells the main window.
  void OnThemeCommand(int command);
  CVisualThemes& GetVisualThemes() { return m_themes; }
  CMainFrame* GetMainFrame() const { return m_pMainFrame; }

  bool OnInit() override { return InitInstance() != FALSE; }
  int OnExit() override { return ExitInstance(); }

 private:
  void OnBeforeChangeVisualTheme() {}
  void OnAfterChangeVisualTheme(wxWindow* mainWindow);

  CVisualThemes m_themes;
  CMainFrame* m_pMainFrame = nullptr;
  bool m_bComInitialised = false;
};

CFenwoldApp* AfxGetApp();
