#include "ItemView.h"

#include <wx/sizer.h>

#include "AppImages.h"
#include "MainFrame.h"
#include "WxText.h"

namespace {

struct ColumnLayout {
  const char* name;
  int width;
  bool fixed;
  int headerImage;
};

const ColumnLayout kColumns[ITEM_LIST_COLUMNS] = {
    {"Importance", 20, true, 1}, {"Icon", 20, true, 0},       {"Attachment", 20, true, 2},
    {"From", 200, false, -1},    {"Subject", 200, false, -1}, {"Date/Time", 200, false, -1},
    {"To", 200, false, -1},      {"Icon", 0, true, -1},       {"Icon", 0, true, -1},
    {"Attachments", 200, false, -1}, {"File Name", 0, true, -1},
};

}  // namespace

CFwItemList::CFwItemList(wxWindow* parent) : CReportGrid(parent, wxID_ANY) {
  GetGridWindow()->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    ReportSelection(true);
  });
  GetGridWindow()->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
    event.Skip();
    ReportSelection(false);
  });
}

CString CFwItemList::GetCellText(int row, int column) const {
  if (row < 0 || column < 0 || row >= GetNumberRows() || column >= GetNumberCols()) return CString();
  return FromWx(GetCellValue(row, column));
}

wxString CFwItemList::GetSortKey(int row, int column) const {
  const wxString text = GetCellValue(row, column);
  // "%m/%d/%Y %H:%M %S" -> "%Y%m%d%H:%M %S"
  if (column != ITEM_LIST_DATE || text.length() < 10 || text[2] != '/' || text[5] != '/')
    return CReportGrid::GetSortKey(row, column);
  return text.Mid(6, 4) + text.Mid(0, 2) + text.Mid(3, 2) + text.Mid(10);
}

void CFwItemList::ReportSelection(bool alwaysWhenNone) {
  const int row = GetFirstSelectedRow();
  const bool report = row < 0 ? (alwaysWhenNone || m_lastReportedRow >= 0) : row != m_lastReportedRow;
  m_lastReportedRow = row;
  if (!report) return;
  if (auto* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(this))) frame->OnItemSelected(row);
}

CFwItemView::CFwItemView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  FillItemHeaderImages(m_headerImages);
  FillItemRowImages(m_rowImages);
  m_pList = new CFwItemList(this);
  m_pList->SetHeaderImageList(&m_headerImages);
  m_pList->SetRowImageList(&m_rowImages);
  for (const ColumnLayout& column : kColumns)
    m_pList->AddColumn(column.name, column.width, column.fixed, column.headerImage);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pList, 1, wxEXPAND);
  SetSizer(sizer);
}

void CFwItemView::SetFolderCaption(const CString& folderText) {
  CString caption;
  caption.Format(u"%s (Item Count = %d)", folderText, m_pList->GetNumberRows());
  SetCaption(caption);
}

void CFwItemView::SetCaption(const CString& text) {
  if (!text.IsEmpty()) m_strCaption = text;
  if (auto* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(this))) frame->SetCaptionText(m_strCaption);
}
