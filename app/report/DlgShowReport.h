// "Report": the exported, filtered or failed items of one folder report, and "Save Report".
#pragma once
#include <wx/dialog.h>

#include "ExportReport.h"
#include "ReportTable.h"

class CGroupGrid;
class wxStaticText;

class CDlgShowReport : public wxDialog {
 public:
  explicit CDlgShowReport(wxWindow* parent);

  // Set before the dialog is shown.
  const ST_PROCESS_FOLDER_REPORT* m_pFolderReport = nullptr;
  int m_nKind = 0;

  int ShowModal() override;
  void OnSaveReport();

  wxStaticText* GetHeadingLabel() const { return m_pLabel; }
  CGroupGrid* GetGrid() const { return m_pGrid; }

 private:
  wxStaticText* m_pLabel = nullptr;  // 1095
  CGroupGrid* m_pGrid = nullptr;     // 1, in the place of 1084
  CReportTable m_table;
};
