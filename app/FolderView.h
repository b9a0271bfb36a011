// The "MSG Folders" pane: hosts the folder tree and its images, filling the pane's area.
#pragma once
#include <wx/imaglist.h>
#include <wx/panel.h>

#include "FoldersTree.h"

class CFwFolderView : public wxPanel {
 public:
  explicit CFwFolderView(wxWindow* parent);
  CFwFoldersTree* GetTree() const { return m_pTree; }

 private:
  wxImageList m_images;
  CFwFoldersTree* m_pTree = nullptr;
};
