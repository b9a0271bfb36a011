// "Export Status": the coloured summary of the last run and its folder grid, with count buttons
// that open the items of a folder, and "Save Report" for an HTML file of the grid.
#pragma once
#include <wx/dialog.h>

#include <cstdint>

#include "CString.h"
#include "ExportReport.h"
#include "ReportTable.h"

class CGroupGrid;
class wxStaticText;
class wxTextCtrl;

class CDlgExportError : public wxDialog {
 public:
  explicit CDlgExportError(wxWindow* parent);

  // Set before the dialog is shown.
  ST_EXPORT_REPORT* m_pExportReport = nullptr;
  int m_bStoppedByUser = 0;

  int ShowModal() override;

  void AppendSummaryLine(const CString& text, uint32_t colour, bool newLine);
  void OnSaveReport();
  // Opens the item report of a count cell.
  void OnCountButton(int row, int column);

  wxTextCtrl* GetSummary() const { return m_pSummary; }
  CGroupGrid* GetGrid() const { return m_pGrid; }
  const CReportTable& GetTable() const { return m_table; }

 private:
  void ShowReport();

  wxTextCtrl* m_pSummary = nullptr;  // 1080
  wxStaticText* m_pLabel = nullptr;  // 1081
  CGroupGrid* m_pGrid = nullptr;     // 1, in the place of 1084
  CReportTable m_table;
};
