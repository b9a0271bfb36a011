/*
 * Turns the export report it is given into a coloured text summary above a grid of folders.
 * ShowModal rebuilds both before the dialog runs, so the report pointer and the stopped flag have
 * to be set first. The grid, the saved HTML file and the count buttons work from the same m_table,
 * which ties a clicked cell back to its folder. Rows of that table point into the report, so the
 * report has to stay in place while the dialog is in use.
 */
#include "DlgExportError.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

#include "DlgShowReport.h"
#include "GroupGrid.h"
#include "HtmlReport.h"
#include "ReportTableGrid.h"
#include "StatusSummary.h"
#include "WxText.h"

namespace {
constexpr int kGridWidth = 620, kGridHeight = 260;  // the placeholder's size
}

CDlgExportError::CDlgExportError(wxWindow* parent) : wxDialog(parent, 169, "Export Status") {
  m_pLabel = new wxStaticText(this, 1081, "Export MSG item Status Report");
  m_pSummary = new wxTextCtrl(this, 1080, wxString(), wxDefaultPosition, wxSize(kGridWidth, 150),
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL | wxTE_DONTWRAP);
  m_pGrid = new CGroupGrid(this, 1);
  m_pGrid->SetMinSize(wxSize(kGridWidth, kGridHeight));
  m_pGrid->SetWindowStyleFlag(m_pGrid->GetWindowStyleFlag() | wxBORDER_SIMPLE);
  // Capturing this is fine because the grid is a child window and is destroyed with the dialog.
  m_pGrid->SetButtonHandler([this](int row, int column) { OnCountButton(row, column); });
  auto* save = new wxButton(this, 1079, "Save Report");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->Hide();
  auto* close = new wxButton(this, wxID_CANCEL, "Close");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(save);
  buttons->AddStretchSpacer();
  buttons->Add(ok);
  buttons->Add(close);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pLabel, 0, wxALL, 10);
  sizer->Add(m_pSummary, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
  sizer->Add(m_pGrid, 1, wxALL | wxEXPAND, 10);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  SetSizerAndFit(sizer);
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveReport(); });
}

int CDlgExportError::ShowModal() {
  ShowReport();
  return wxDialog::ShowModal();
}

void CDlgExportError::ShowReport() {
  SetTitle("Export Status");
  m_pSummary->Clear();
  m_pLabel->SetLabel("Exported MSG items Status Report");
  // Starts from an empty table, so a showing without a report does not keep the rows of an earlier
  // one.
  m_table = CReportTable();
  for (const ST_SUMMARY_PIECE& piece : BuildStatusSummary(m_pExportReport, m_bStoppedByUser != 0))
    AppendSummaryLine(piece.strText, piece.nColour, piece.bNewLine);
  // A run that failed as a whole, or no report at all, leaves the grid empty.
  if (m_pExportReport) {
    m_table = BuildStatusTable(*m_pExportReport);
    // Only the rows go; the columns stay, so the grid still gets its captions.
    if (!m_pExportReport->strErrorText.IsEmpty()) m_table.rows.clear();
  }
  ShowTableInGrid(*m_pGrid, m_table);
}

void CDlgExportError::AppendSummaryLine(const CString& text, uint32_t colour, bool newLine) {
  wxString shown = ToWx(text);
  // The line break goes before the text, not after it, so a piece with newLine false can continue
  // the current line and the summary does not begin with an empty one.
  if (newLine && !m_pSummary->IsEmpty()) shown = "\n" + shown;
  // Colours are 0xRRGGBB: 0x037409 is split into 3, 116 and 9. The style applies to text appended
  // afterwards, so it is set first.
  m_pSummary->SetDefaultStyle(wxTextAttr(wxColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)));
  m_pSummary->AppendText(shown);
  m_pSummary->ShowPosition(m_pSummary->GetLastPosition());
}

void CDlgExportError::OnCountButton(int row, int column) {
  // The grid row is used as an index into m_table, so the two must stay in step. A group row has
  // no cells and is turned away by the column test below, as is a negative column, which becomes a
  // huge size_t.
  if (row < 0 || size_t(row) >= m_table.rows.size()) return;
  const ST_REPORT_ROW& shown = m_table.rows[size_t(row)];
  if (size_t(column) >= shown.cells.size() || shown.cells[size_t(column)].nCountKind == 0) return;
  CDlgShowReport report(this);
  report.m_pFolderReport = shown.pFolder;
  report.m_nKind = shown.cells[size_t(column)].nCountKind;
  report.ShowModal();
}

void CDlgExportError::OnSaveReport() {
  ST_HTML_REPORT record;
  record.pTable = &m_table;
  // The date in the heading is the moment of saving, not that of the run.
  if (m_pExportReport) FillStatusReportHeadings(*m_pExportReport, ReportDateText(std::time(nullptr)), record);
  else record.columns = {0, 1, 2, 3, 4, 5};
  SaveReportAsHtml(this, record);
}
