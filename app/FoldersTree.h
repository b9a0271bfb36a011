// The "MSG Folders" tree: owns the records of the added folders, shows them by their folder
// hierarchy below the root "MSG Folders" with check boxes, and answers which folders are checked.
#pragma once
#include "CheckTreeCtrl.h"
#include "MsgItemFolderInfo.h"

inline const char16_t kFolderTreeRoot[] = u"MSG Folders";

// Tree images.
enum : int { FOLDER_IMAGE_ROOT = 0, FOLDER_IMAGE_LEVEL = 1, FOLDER_IMAGE_FOLDER = 2 };

class CFwFoldersTree : public CCheckTreeCtrl {
 public:
  CFwFoldersTree(wxWindow* parent, wxWindowID id);
  ~CFwFoldersTree() override;

  // Appends copies of the records (their tree items null) and rebuilds the tree.
  void AddFolders(const FolderInfoList& folders);
  void RebuildTree();
  // The item of the hierarchy's last component, inserted as needed; invalid when none.
  wxTreeItemId InsertFolderPath(const CString& hierarchy);
  wxTreeItemId FindChildByText(const wxTreeItemId& parent, const CString& text) const;
  // Inserts the "\"-separated components of path below parent; the last item inserted, or parent.
  wxTreeItemId InsertPathBelow(CString path, wxTreeItemId parent);

  // The checked records, in tree order; count is increased by their number. The list points
  // into the folder list.
  FolderInfoList& CollectCheckedFolders(int& count);
  bool HasCheckedFolder() const;
  // The record shown by the item (an invalid item: the selected one); null when none.
  ST_MSG_ITEM_FOLDER_INFO* FindFolderRecord(const wxTreeItemId& item) const;

  // The "Close MSG Folders" dialog over the folder list; the tree is rebuilt after OK.
  void CloseFolders();
  // The "MSG Folders Property" dialog over the folder list.
  void ShowFolderProperties();

  const FolderInfoList& GetFolderList() const { return m_folders; }
  FolderInfoList& GetFolderList() { return m_folders; }

 private:
  void InsertRoot();
  wxTreeItemId InsertChild(const wxTreeItemId& parent, const CString& text);
  void OnSelectionChanged(wxTreeEvent& event);

  FolderInfoList m_folders;  // owned
  FolderInfoList m_checked;  // points into m_folders
  bool m_bRebuilding = false;  // selection changes while the items are replaced are not reported
};
