// A report table shown in the kit's grouping grid, and the save of a shown table as an HTML file.
#pragma once
#include <functional>
#include <string>

#include "CString.h"
#include "HtmlReport.h"
#include "ReportTable.h"

class CGroupGrid;
class wxWindow;

// Fills the grid with the table's columns and rows: group rows, count cells with buttons.
void ShowTableInGrid(CGroupGrid& grid, const CReportTable& table);

// Asks for the file (an HTML save dialog that asks before replacing a file), writes the record's
// table there and offers to open it. A failed write shows the system's error text.
void SaveReportAsHtml(wxWindow* owner, ST_HTML_REPORT& record);

// How a saved report is opened: the desktop's handler of its file URL. Tests observe it here.
using ReportOpener = std::function<void(const std::string& url)>;
void SetReportOpener(ReportOpener opener);
