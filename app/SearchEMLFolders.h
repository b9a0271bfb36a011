// "Add MSG Files Folder": the user adds one folder that holds message files, or searches a folder
// tree for all of them on a worker thread; each listed folder gets a folder hierarchy (by trim
// level, or nested below hierarchies already in use) that can be edited in place. OK checks the
// checked rows against each other and the tree's folders and hands them back as records.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

#include "CString.h"
#include "LabelTextSink.h"
#include "MsgItemFolderInfo.h"
#include "MsgScanContext.h"
#include "ReportGridControl.h"
#include "WinTypes.h"

class CCheckBoxGrid;
class CSyncObject;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CSearchEMLFolders : public wxDialog {
 public:
  explicit CSearchEMLFolders(wxWindow* parent);
  ~CSearchEMLFolders() override;

  // The tree's records, read for the clash checks on OK; may stay null.
  const FolderInfoList* m_pTreeFolders = nullptr;
  // The checked folders after OK; owned by the dialog.
  FolderInfoList& GetResult() { return m_result; }

  void SetPath(const CString& path);
  void SetTrimLevel(int level);
  void OnAdd();
  void OnSearch();
  void OnStop();
  void OnRemove();
  void OnRemoveAll();
  // Validates and ends with OK; false when a message was shown instead.
  bool OnOK();

  CString TrimHierarchy(const CString& path) const;
  CString DefaultHierarchy(const CString& path) const;
  CString MakeUniqueHierarchy(const CString& candidate) const;
  bool IsHierarchyUsed(const CString& text) const;
  void RebuildUsedHierarchies();
  void AssignDefaultHierarchy(int row, CString path);
  void RecomputeDefaultHierarchies();
  bool IsFolderInGrid(const CString& path) const;
  bool CheckTreeClash(const CString& path, const CString& hierarchy, bool& hierarchyClash) const;

  CCheckBoxGrid* GetGrid() const { return m_pGrid; }
  bool IsSearching() const { return m_bSearching; }
  wxWindow* GetControl(int id) const { return FindWindow(id); }

 private:
  void SetControlsEnabled(bool idle);
  void OnTrimLevelChanged();
  void OnSearchFinished();
  void OnBrowse();
  void OnPathChanged();
  void CollectResult();
  void UpdateStopText();
  void ShowCellError(int row, int column, const CString& message);
  static UINT SearchThreadProc(void* param);

  CString m_strPath;
  CString m_strSearchRoot;  // read by the search worker only while it runs
  std::vector<CString> m_usedHierarchies;
  FolderInfoList m_result;
  bool m_bSearching = false;
  ST_MSG_SCAN_CONTEXT m_scanContext;
  HWND m_hWnd = NULL_HWND;
  std::shared_ptr<CSyncObject> m_worker;

  wxTextCtrl* m_pPathEdit = nullptr;        // 1068
  wxChoice* m_pTrimLevel = nullptr;         // 1092
  wxStaticText* m_pTargetExample = nullptr;  // 1102
  wxStaticText* m_pSearchLabel = nullptr;   // 1073
  CCheckBoxGrid* m_pGrid = nullptr;
  std::unique_ptr<CReportGridControl> m_pGridControl;
  std::unique_ptr<CLabelTextSink> m_pLabelSink;
  wxTimer m_finishTimer;
};
