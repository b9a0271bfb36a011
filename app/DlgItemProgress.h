// "Item Progress": reads the message files of one folder into the item list on a worker thread,
// with a moving bar, the count so far and a stop question. Closes 400 ms after the worker ends.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>

#include "CString.h"
#include "MsgScanContext.h"
#include "WinTypes.h"

class CPSTSession;
class CWinThread;
class CSyncObject;
class wxGauge;
class wxStaticText;

class CDlgItemProgress : public wxDialog {
 public:
  CDlgItemProgress(wxWindow* parent, CPSTSession* session);
  ~CDlgItemProgress() override;

  int ShowModal() override;

  CString m_strFolderPath;
  IGridControl* m_pItemGrid = nullptr;

  HWND GetSafeHwnd() const { return m_hWnd; }
  int GetItemCount() const { return m_nItemCount; }
  ST_MSG_SCAN_CONTEXT& GetScanContext() { return *m_pScanContext; }
  wxGauge* GetProgressBar() const { return m_pProgress; }
  wxStaticText* GetCountLabel() const { return m_pCount; }

 private:
  static UINT ItemProgressThread(void* param);
  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void StepProgress();
  void OnCancel(wxCommandEvent& event);

  std::unique_ptr<ST_MSG_SCAN_CONTEXT> m_pScanContext;
  int m_nItemCount = 0;
  HWND m_hWnd = NULL_HWND;
  std::shared_ptr<CSyncObject> m_worker;  // ended: the worker no longer touches the dialog
  wxStaticText* m_pFolder = nullptr;      // 1061
  wxStaticText* m_pCount = nullptr;       // 1050
  wxGauge* m_pProgress = nullptr;         // 1060
  wxTimer m_closeTimer;
  bool m_bAsking = false;  // the stop question is open
};
