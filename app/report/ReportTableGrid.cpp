/*
 * Puts a report table into a grid and saves one as an HTML file chosen by the user. Saving asks
 * for a path, completes its extension, writes the file and, if the user agrees, hands its URL to
 * the opener. The opener is one replaceable function shared by the whole program, by default the
 * desktop's browser launch.
 */
#include "ReportTableGrid.h"

#include <wx/filedlg.h>
#include <wx/utils.h>

#include <ctime>

#include "AppMessages.h"
#include "GroupGrid.h"
#include "WxText.h"

namespace {

// A static inside a function is created on first use, so it is ready even when another file's
// static initialisation sets the opener.
ReportOpener& Opener() {
  static ReportOpener opener = [](const std::string& url) { wxLaunchDefaultBrowser(wxString::FromUTF8(url)); };
  return opener;
}

}  // namespace

void SetReportOpener(ReportOpener opener) { Opener() = std::move(opener); }

void ShowTableInGrid(CGroupGrid& grid, const CReportTable& table) {
  grid.BeginBatch();
  grid.RemoveAllRows();
  // Old columns are removed as well as rows, because the next table may have a different number of
  // them.
  if (grid.GetNumberCols() > 0) grid.DeleteCols(0, grid.GetNumberCols());
  for (const ST_REPORT_COLUMN& column : table.columns)
    grid.AddColumn(ToWx(column.strCaption), column.nWidth, column.nWidth == 0);
  for (const ST_REPORT_ROW& row : table.rows) {
    if (row.bGroup) {
      grid.AppendGroupRow(ToWx(row.strGroupText));
      continue;
    }
    const int index = grid.AppendEmptyRow();
    // Cells beyond the grid's columns are dropped instead of being written out of range.
    for (size_t column = 0; column < row.cells.size() && int(column) < grid.GetNumberCols(); ++column) {
      const ST_REPORT_CELL& cell = row.cells[column];
      grid.SetCellValue(index, int(column), ToWx(cell.strText));
      if (cell.nCountKind != 0) grid.SetCellButton(index, int(column));
    }
  }
  grid.EndBatch();
}

void SaveReportAsHtml(wxWindow* owner, ST_HTML_REPORT& record) {
  wxFileDialog dialog(owner, "Save As", wxString(), wxString(), "HTML File(*.html)|*.html",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // Cancelling ends the save quietly, with no message and no file.
  if (dialog.ShowModal() != wxID_OK) return;
  const CString chosen = FromWx(dialog.GetPath());
  if (chosen.IsEmpty()) return;
  record.strPath = AddHtmlExtension(chosen);
  if (!record.pTable) return;
  CString errorText;
  if (!WriteHtmlReport(record, errorText)) {
    AfxMessageBox(errorText);
    return;
  }
  if (AskConfirmation(u"Report saved successfully in HTML format.\n\rDo you want to open report?"))
    Opener()(FileUrlOf(record.strPath));
}
