// "Export Item": the export type, the target panel of that type and the filter; Export checks them
// and starts a run, whose progress is painted from the run's progress model at most every 100 ms
// and once at its end; Stop (or closing the window) pauses the run while the user is asked; the
// end of a run opens the "Export Status" dialog.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <memory>

#include "CString.h"
#include "ExportReport.h"
#include "ExportRun.h"
#include "MsgItemFolderInfo.h"
#include "WinTypes.h"

class CDlgExportProgress;
class CDlgFilter;
class CExportTargetPanel;
class CPSTSession;
class wxBoxSizer;
class wxButton;
class wxChoice;

class CDlgExportMBOXItem : public wxDialog {
 public:
  // The checked folders are read when a run starts; the session must stay open while the dialog
  // lives.
  CDlgExportMBOXItem(wxWindow* parent, int exportType, CPSTSession* session, const FolderInfoList& folders);
  // Waits, bounded, for a run that is still going.
  ~CDlgExportMBOXItem() override;

  void SetRunState(int state);
  void ShowTargetPanel(int exportType);
  void EnableInputs(bool enable);
  void ShowProgressPanel();
  void OnOK();
  void OnCancel();
  void OnExportStatus();

  bool IsRunning() const { return m_bRunning; }
  bool IsStopConfirmed() const { return m_bStopConfirmed; }
  int GetExportType() const { return m_nExportType; }
  int GetStoppedByUser() const { return m_bStoppedByUser; }
  CExportTargetPanel* GetTargetPanel(int exportType) const { return m_panels[size_t(exportType)]; }
  CDlgFilter* GetFilterPanel() const { return m_pFilter; }
  CDlgExportProgress* GetProgressPanel() const { return m_pProgressPanel; }
  wxChoice* GetTypeCombo() const { return m_pType; }
  wxButton* GetButton(int id) const;  // 1 Export, 2 Cancel/Stop, 3 Export Status
  ST_EXPORT_REPORT* GetReport() const { return m_pReport.get(); }
  const CExportProgress* GetProgressModel() const { return m_pProgress.get(); }
  // Observers of a run, for tests.
  ST_EXPORT_RUN_HOOKS m_runHooks;

 private:
  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnRunDone();
  void OnExportFinished();
  void PaintProgress();

  int m_bStoppedByUser = 0;
  bool m_bStopConfirmed = false;
  bool m_bRunning = false;
  bool m_bGrown = false;
  bool m_bAsking = false;       // the stop question is open
  bool m_bEndPending = false;   // the run ended while the stop question was open
  bool m_bClosing = false;      // the dialog is being destroyed
  int m_nRunState = 1;
  int m_nExportType = 0;
  CPSTSession* m_pSession = nullptr;
  const FolderInfoList& m_folders;
  std::unique_ptr<ST_EXPORT_REPORT> m_pReport;
  std::shared_ptr<CExportRunState> m_pRunState;
  std::shared_ptr<CExportProgress> m_pProgress;
  uint64_t m_nSeenProgress = 0;
  wxTimer m_paintTimer;
  HWND m_hWnd = NULL_HWND;

  wxChoice* m_pType = nullptr;  // 1092
  std::array<CExportTargetPanel*, 5> m_panels{};
  CDlgFilter* m_pFilter = nullptr;
  CDlgExportProgress* m_pProgressPanel = nullptr;
  wxBoxSizer* m_pSizer = nullptr;
};

// The dialog's caption for an export type.
CString GetExportTypeText(int exportType);
