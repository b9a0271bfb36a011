/*
 * Lists the items of one folder report for one kind of count. The folder and kind are set by the
 * caller, and ShowModal then derives the label, caption and table from them before the dialog
 * runs. Saving writes the table built there, so it relies on ShowModal having been called.
 */
#include "DlgShowReport.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <ctime>

#include "GroupGrid.h"
#include "HtmlReport.h"
#include "ReportTableGrid.h"
#include "WxText.h"

namespace {
constexpr int kGridWidth = 560, kGridHeight = 320;  // the placeholder's size
}

CDlgShowReport::CDlgShowReport(wxWindow* parent) : wxDialog(parent, 178, "Report") {
  // The label keeps a fixed width and shortens long text in the middle, so a long path cannot
  // stretch the dialog and both its ends stay readable.
  m_pLabel = new wxStaticText(this, 1095, wxString(), wxDefaultPosition, wxSize(kGridWidth, -1),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  m_pGrid = new CGroupGrid(this, 1);
  m_pGrid->SetMinSize(wxSize(kGridWidth, kGridHeight));
  m_pGrid->SetWindowStyleFlag(m_pGrid->GetWindowStyleFlag() | wxBORDER_SIMPLE);
  auto* save = new wxButton(this, 1079, "Save Report");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->Hide();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(save);
  buttons->AddStretchSpacer();
  buttons->Add(ok);
  buttons->Add(cancel);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pLabel, 0, wxALL | wxEXPAND, 10);
  sizer->Add(m_pGrid, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 10);
  SetSizerAndFit(sizer);
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveReport(); });
}

int CDlgShowReport::ShowModal() {
  m_pLabel->SetLabel(ToWx(ItemReportLabel(m_pFolderReport)));
  SetTitle(ToWx(ItemReportCaption(m_nKind)));
  // The column widths come from this width: at 560, failed items get two columns of 260 and other
  // kinds one of 520.
  m_table = BuildItemTable(m_pFolderReport, m_nKind, kGridWidth);
  ShowTableInGrid(*m_pGrid, m_table);
  return wxDialog::ShowModal();
}

void CDlgShowReport::OnSaveReport() {
  ST_HTML_REPORT record;
  // The record only borrows the table, which outlives it as a member.
  record.pTable = &m_table;
  FillItemReportHeadings(m_pFolderReport, m_nKind, ReportDateText(std::time(nullptr)), record);
  SaveReportAsHtml(this, record);
}
