// The rows and texts of the status and item reports, built from the export report model. The grid
// of each report dialog shows a table, and the HTML writer writes the same table, so what is saved
// is what is shown.
#pragma once
#include <vector>

#include "CString.h"
#include "ExportReport.h"

// The kinds of item a count cell opens.
enum : int {
  REPORT_KIND_EXPORTED = 3,
  REPORT_KIND_FILTERED = 4,
  REPORT_KIND_FAILED = 5,
};

struct ST_REPORT_COLUMN {
  CString strCaption;
  int nWidth = 0;  // 0: hidden
};

struct ST_REPORT_CELL {
  CString strText;
  // A count cell with a button that opens the items of its kind; 0 for a plain cell.
  int nCountKind = 0;
};

struct ST_REPORT_ROW {
  // A group row spans the table and shows the group's text; it has no cells.
  bool bGroup = false;
  CString strGroupText;
  std::vector<ST_REPORT_CELL> cells;
  const ST_PROCESS_FOLDER_REPORT* pFolder = nullptr;  // the folder report of a status row
};

struct CReportTable {
  std::vector<ST_REPORT_COLUMN> columns;
  std::vector<ST_REPORT_ROW> rows;  // in display order, group rows included

  // The text of a cell; "" for a group row or a column the row lacks.
  CString GetCellText(size_t row, size_t column) const;
};

// The folder grid of the "Export Status" dialog: one row per folder report, in the run's order.
// A PST run has a seventh, hidden column with each row's PST file, and its rows are grouped by it:
// a group row per PST file, in the order the files were started.
CReportTable BuildStatusTable(const ST_EXPORT_REPORT& report);
// The grid column a PST status table is grouped by; -1 for other runs.
int StatusGroupColumn(const ST_EXPORT_REPORT& report);

// The item grid of the "Report" dialog for one folder report and kind; width is the width of the
// grid's area.
CReportTable BuildItemTable(const ST_PROCESS_FOLDER_REPORT* folder, int kind, int width);
// The "Report" dialog's label: the folder (for a PST folder the source folder, then the PST file).
CString ItemReportLabel(const ST_PROCESS_FOLDER_REPORT* folder);
// The "Report" dialog's caption, and the title of its saved report before the date is put in.
CString ItemReportCaption(int kind);
CString ItemReportTitle(int kind);

// The parts of a PST folder report's name: the PST file before the folder tag, the source folder
// after it. False when the name holds no tag (the parts are then empty).
bool SplitPstFolderName(const CString& name, CString& pstPath, CString& folder);
