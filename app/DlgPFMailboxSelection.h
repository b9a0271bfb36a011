// "Select Mailbox" / "Select Public Folder": after a mailbox logon the user chooses where the
// export writes, one of the mailbox stores the session reaches or one of the public folders
// below its export root, and the choice is applied to the session before the dialog closes.
// For a profile the mailbox names are kept in a store-list cache file (StoreListCache.h).
//
// A choice that cannot be applied (the store does not open, the folder is gone) is shown and the
// dialog stays open, so that an export never goes on into a store other than the one chosen.
// Cancel asks first; a stop of the run closes the dialog as Cancel. GUI thread only: workers
// call RunPFMailboxSelection, and the session's listing and opening calls are then made on the
// GUI thread while the worker that logged it on waits.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include <vector>

#include "CString.h"
#include "MessageBox.h"  // IDOK, IDCANCEL
#include "WinTypes.h"

class CReportGrid;
class CTargetSession;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class CDlgPFMailboxSelection : public wxDialog {
 public:
  explicit CDlgPFMailboxSelection(wxWindow* parent);

  CString m_strCacheKey;                 // the profile name of a profile's mailbox choice, else ""
  int m_nMode = 0;                       // target kind: 1 or 4 mailbox store, 2 or 5 public folder
  CTargetSession* m_pSession = nullptr;  // logged on by the caller; not owned

  CReportGrid* GetGrid() const { return m_pGrid; }
  wxTextCtrl* GetFilter() const { return m_pFilter; }
  wxStaticText* GetPromptLabel() const { return m_pLabel; }
  wxButton* GetRefreshButton() const { return m_pRefresh; }
  // The names the list holds, before the filter row.
  const std::vector<CString>& GetNames() const { return m_names; }

  void OnRefresh();
  BOOL LoadStoreListCache();
  CString BuildStoreListCachePath() const;

 private:
  bool IsMailboxMode() const;
  bool IsPublicFolderMode() const;
  void OnInitDialog(wxInitDialogEvent& event);
  void OnFillList();
  void OnOK();
  void OnCancel();
  void OnRunStatePoll();
  // The list and the rows on screen: the names that contain the filter text.
  void SetNames(const std::vector<CString>& names);
  void ShowFilteredRows();
  void CloseWith(int result);

  wxStaticText* m_pLabel = nullptr;  // 1098
  wxButton* m_pRefresh = nullptr;    // 1079
  wxTextCtrl* m_pFilter = nullptr;   // the grid's filter row
  CReportGrid* m_pGrid = nullptr;    // 1
  std::vector<CString> m_names;
  wxTimer m_runStateTimer;
  bool m_bAsking = false;         // a question or message of the dialog is open above it
  bool m_bStopRequested = false;  // the run was stopped while it was open
};

// Runs the picker modally on the GUI thread for a session that a logon on the calling thread has
// bound, the calling thread waiting (and serving what is sent to it meanwhile). IDOK when the
// choice is applied, or when there was nothing to choose and the logon's store stays; IDCANCEL
// when the user or a stop of the run ended it, or no GUI thread runs. `owner` may be null (the
// active window). Must not be called while the GUI thread waits for the calling thread.
int RunPFMailboxSelection(CTargetSession* session, int mode, const CString& cacheKey, wxWindow* owner);
