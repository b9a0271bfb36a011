#include "FolderView.h"

#include <wx/sizer.h>

#include "AppImages.h"

CFwFolderView::CFwFolderView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  FillFolderTreeImages(m_images);
  m_pTree = new CFwFoldersTree(this, 1);
  m_pTree->SetImageList(&m_images);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pTree, 1, wxEXPAND);
  SetSizer(sizer);
}
