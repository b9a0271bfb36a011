#include "DlgCloseEMLFolder.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "AppMessages.h"
#include "CheckBoxGrid.h"
#include "WxText.h"

namespace {
constexpr int kGridRight = 640;  // the right edge of the grid's place in the dialog
}

CDlgCloseEMLFolder::CDlgCloseEMLFolder(wxWindow* parent, FolderInfoList* folders)
    : wxDialog(parent, 176, "Close MSG Folders"), m_pFolderList(folders) {
  auto* label = new wxStaticText(this, 1093, "Please select a folder which you want to close.");
  m_pGrid = new CCheckBoxGrid(this, 1);
  m_pGrid->AddColumn("MSG Files Folder Name", kGridRight / 2 - 20, false);
  m_pGrid->AddColumn("Display Folder Hierarchy", kGridRight / 2 - 80, false);
  m_pGrid->SetMinSize(wxSize(kGridRight, 260));
  if (m_pFolderList) {
    for (const ST_MSG_ITEM_FOLDER_INFO* folder : *m_pFolderList) {
      if (!folder) continue;
      const int row = m_pGrid->AppendEmptyRow();
      m_pGrid->SetCellValue(row, 0, ToWx(folder->strFolderPath));
      m_pGrid->SetCellValue(row, 1, ToWx(folder->strFolderHierarchy));
    }
  }
  m_pGrid->UpdateHeaderCheck();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(label, 0, wxALL, 8);
  sizer->Add(m_pGrid, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

bool CDlgCloseEMLFolder::OnOK() {
  if (!m_pGrid->HasCheckedRow()) {
    AfxMessageBox(u"Please select at least one MSG folder from the list to close.");
    return false;
  }
  for (int row = 0; row < m_pGrid->GetNumberRows(); ++row)
    if (m_pGrid->IsRowChecked(row) && m_pFolderList) RemoveFolderByPath(*m_pFolderList, FromWx(m_pGrid->GetCellValue(row, 0)));
  EndModal(wxID_OK);
  return true;
}

void RemoveFolderByPath(FolderInfoList& folders, const CString& path) {
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (*it && (*it)->strFolderPath == path) {
      delete *it;
      folders.erase(it);
      return;
    }
  }
}
