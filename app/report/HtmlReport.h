// The HTML report of a report table: UTF-8 with a byte-order mark, the program's CR LF CR line
// ends, a main heading, sub-headings, and one table (or, for a grouped table, one heading and one
// table per group). Every text taken from the report is HTML-escaped.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "CString.h"
#include "ExportReport.h"
#include "ReportTable.h"

struct ST_HTML_REPORT {
  CString strPath;
  CString strHeading;
  const CReportTable* pTable = nullptr;
  std::vector<int> columns;  // the table columns written, in output order
  std::vector<CString> subHeadings;
  int nGroupColumn = -1;  // the column whose text heads each group; -1: no grouping
};

void AddSubHeading(ST_HTML_REPORT& record, const CString& text);

// The file's bytes.
std::string RenderHtmlReport(const ST_HTML_REPORT& record);
// Writes the file through a temporary file beside it that is checked and renamed into place, so
// an existing report is never left half written. False with the system's error text on failure.
bool WriteHtmlReport(const ST_HTML_REPORT& record, CString& errorText);

// The main heading, sub-headings, columns and group column of the saved "Export Status" report.
void FillStatusReportHeadings(const ST_EXPORT_REPORT& report, const CString& dateText, ST_HTML_REPORT& record);
// The same for the "Report" dialog of one folder report and kind.
void FillItemReportHeadings(const ST_PROCESS_FOLDER_REPORT* folder, int kind, const CString& dateText,
                            ST_HTML_REPORT& record);

// The date and time put into report titles, as "%a %m/%d/%Y %I:%M %p" in local time.
CString ReportDateText(std::time_t when);
// Adds ".html" unless the path's extension (after the file name's last dot, when that dot is not
// the name's first character) already reads html in any letter case.
CString AddHtmlExtension(const CString& path);
// A file:// address of an absolute path, each byte outside the unreserved set percent-encoded.
std::string FileUrlOf(const CString& path);
// HTML-escaped text: & < > " and ' become character references.
CString EscapeHtml(const CString& text);
