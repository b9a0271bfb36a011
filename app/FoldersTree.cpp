#include "FoldersTree.h"

#include "DlgCloseEMLFolder.h"
#include "DlgEMLFolderProperty.h"
#include "MainFrame.h"
#include "WxText.h"

CFwFoldersTree::CFwFoldersTree(wxWindow* parent, wxWindowID id)
    : CCheckTreeCtrl(parent, id,
                     wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_FULL_ROW_HIGHLIGHT | wxTR_SINGLE | wxBORDER_THEME |
                         wxHSCROLL | wxTAB_TRAVERSAL) {
  InsertRoot();
  Bind(wxEVT_TREE_SEL_CHANGED, &CFwFoldersTree::OnSelectionChanged, this);
}

CFwFoldersTree::~CFwFoldersTree() {
  m_checked.clear();
  DeleteFolderInfoList(m_folders);
}

void CFwFoldersTree::InsertRoot() {
  const wxTreeItemId root = AddRoot(ToWx(kFolderTreeRoot), FOLDER_IMAGE_ROOT, FOLDER_IMAGE_ROOT);
  SetChecked(root, false);
}

void CFwFoldersTree::AddFolders(const FolderInfoList& folders) {
  for (const ST_MSG_ITEM_FOLDER_INFO* folder : folders)
    m_folders.push_back(new ST_MSG_ITEM_FOLDER_INFO{folder->strFolderPath, folder->strFolderHierarchy, nullptr});
  RebuildTree();
}

void CFwFoldersTree::RebuildTree() {
  m_bRebuilding = true;
  m_checked.clear();
  DeleteAllItems();
  InsertRoot();
  for (ST_MSG_ITEM_FOLDER_INFO* folder : m_folders) folder->hTreeItem = nullptr;
  for (ST_MSG_ITEM_FOLDER_INFO* folder : m_folders) {
    const wxTreeItemId item = InsertFolderPath(folder->strFolderHierarchy);
    if (item.IsOk()) folder->hTreeItem = item.GetID();
  }
  for (auto it = m_folders.begin(); it != m_folders.end();) {
    if ((*it)->hTreeItem) {
      ++it;
      continue;
    }
    delete *it;
    it = m_folders.erase(it);
  }
  m_bRebuilding = false;
}

wxTreeItemId CFwFoldersTree::InsertFolderPath(const CString& hierarchy) {
  CString parentPart;
  CString lastPart = hierarchy;
  const int lastSeparator = hierarchy.ReverseFind(u'\\');
  if (lastSeparator >= 1) {
    parentPart = hierarchy.Left(lastSeparator);
    lastPart = hierarchy.Mid(lastSeparator);
    parentPart.Trim(u'\\');
    lastPart.Trim(u'\\');
  }
  parentPart += u'\\';

  wxTreeItemId current = GetRootItem();
  for (int n = parentPart.Find(u'\\'); n >= 1; n = parentPart.Find(u'\\')) {
    const wxTreeItemId child = FindChildByText(current, parentPart.Left(n));
    if (!child.IsOk()) {
      current = InsertPathBelow(parentPart, current);
      break;
    }
    current = child;
    parentPart = parentPart.Mid(n + 1);
  }
  if (!lastPart.IsEmpty()) {
    wxTreeItemId item = FindChildByText(current, lastPart);
    if (!item.IsOk()) item = InsertPathBelow(lastPart, current);
    current = item;
    if (current.IsOk()) {
      SetItemImage(current, FOLDER_IMAGE_FOLDER);
      SetItemImage(current, FOLDER_IMAGE_FOLDER, wxTreeItemIcon_Selected);
    }
  }
  return current;
}

wxTreeItemId CFwFoldersTree::FindChildByText(const wxTreeItemId& parent, const CString& text) const {
  const wxString wanted = ToWx(text);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie))
    if (GetItemText(child) == wanted) return child;
  return wxTreeItemId();
}

wxTreeItemId CFwFoldersTree::InsertChild(const wxTreeItemId& parent, const CString& text) {
  const wxTreeItemId item = InsertSorted(parent, ToWx(text), FOLDER_IMAGE_LEVEL, FOLDER_IMAGE_LEVEL);
  SetChecked(item, true);
  Expand(parent);
  return item;
}

wxTreeItemId CFwFoldersTree::InsertPathBelow(CString path, wxTreeItemId parent) {
  int n = path.IsEmpty() ? -1 : path.Find(u'\\');
  while (n > 0) {
    parent = InsertChild(parent, path.Left(n));
    path = path.Mid(n + 1);
    n = path.IsEmpty() ? -1 : path.Find(u'\\');
  }
  if (!path.IsEmpty()) parent = InsertChild(parent, path);
  return parent;
}

FolderInfoList& CFwFoldersTree::CollectCheckedFolders(int& count) {
  m_checked.clear();
  WalkBelow(GetRootItem(), [&](const wxTreeItemId& item) {
    if (!IsChecked(item)) return;
    if (ST_MSG_ITEM_FOLDER_INFO* folder = FindFolderRecord(item)) {
      m_checked.push_back(folder);
      ++count;
    }
  });
  return m_checked;
}

bool CFwFoldersTree::HasCheckedFolder() const {
  bool found = false;
  WalkBelow(GetRootItem(), [&](const wxTreeItemId& item) { found = found || IsChecked(item); });
  return found;
}

ST_MSG_ITEM_FOLDER_INFO* CFwFoldersTree::FindFolderRecord(const wxTreeItemId& item) const {
  const wxTreeItemId wanted = item.IsOk() ? item : GetSelection();
  if (!wanted.IsOk()) return nullptr;
  for (ST_MSG_ITEM_FOLDER_INFO* folder : m_folders)
    if (folder->hTreeItem == wanted.GetID()) return folder;
  return nullptr;
}

void CFwFoldersTree::CloseFolders() {
  CDlgCloseEMLFolder dialog(wxGetTopLevelParent(this), &m_folders);
  if (dialog.ShowModal() == wxID_OK) RebuildTree();
}

void CFwFoldersTree::ShowFolderProperties() {
  CDlgEMLFolderProperty dialog(wxGetTopLevelParent(this), &m_folders);
  dialog.ShowModal();
}

void CFwFoldersTree::OnSelectionChanged(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  if (m_bRebuilding || !item.IsOk()) return;
  if (auto* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(this)))
    frame->OnFolderSelected(item, FromWx(GetItemText(item)));
}
