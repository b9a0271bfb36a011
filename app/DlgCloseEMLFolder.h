// "Close MSG Folders": the user checks added folders; OK removes them from the folder list.
#pragma once
#include <wx/dialog.h>

#include "MsgItemFolderInfo.h"

class CCheckBoxGrid;

class CDlgCloseEMLFolder : public wxDialog {
 public:
  CDlgCloseEMLFolder(wxWindow* parent, FolderInfoList* folders);

  // Removes the checked folders and ends with OK; false when none is checked (a message said so).
  bool OnOK();
  CCheckBoxGrid* GetGrid() const { return m_pGrid; }

 private:
  FolderInfoList* m_pFolderList;
  CCheckBoxGrid* m_pGrid = nullptr;
};

// Removes from the list, and deletes, the first record whose source path is exactly the path.
void RemoveFolderByPath(FolderInfoList& folders, const CString& path);
