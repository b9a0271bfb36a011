// "MSG Folders Property": lists the added folders and counts the message files directly in each
// on a worker thread. Closing during the count stops it; the dialog goes once the worker is done.
#pragma once
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <atomic>
#include <memory>

#include "MsgItemFolderInfo.h"
#include "WinTypes.h"

class CReportGrid;
class CSyncObject;

class CDlgEMLFolderProperty : public wxDialog {
 public:
  CDlgEMLFolderProperty(wxWindow* parent, const FolderInfoList* folders);
  ~CDlgEMLFolderProperty() override;

  int ShowModal() override;
  // OK, Enter and Cancel: while counting they only ask the worker to stop.
  void OnCloseRequest(int result);

  CReportGrid* GetGrid() const { return m_pGrid; }
  bool IsCounting() const { return m_bCounting; }

 private:
  static UINT CountFolderItemsThread(void* param);
  void CountFolderItems();
  void OnCountFinished();

  bool m_bCounting = true;
  std::atomic<bool> m_bStopRequested{false};
  const FolderInfoList* m_pFolderList;
  CReportGrid* m_pGrid = nullptr;
  wxWeakRef<CReportGrid> m_grid;  // as the worker reaches it, on the GUI thread
  HWND m_hWnd = NULL_HWND;
  std::shared_ptr<CSyncObject> m_worker;
};

// The number of message files directly in the folder (by extension); stops early when asked.
int CountMsgFilesIn(const CString& folder, const std::atomic<bool>& stop);
