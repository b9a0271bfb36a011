/*
 * Builds the tables and texts behind both report dialogs from the folder reports of a run. Status
 * rows keep a pointer to their folder report, from which the item table is later built when a
 * count is opened. In a PST run a folder's name carries the PST file and the source folder joined
 * by a tag, and SplitPstFolderName takes them apart for the rows and the label. Column positions
 * are fixed numbers shared with the HTML headings, so a change of order has to be made in all of
 * these places.
 */
#include "ReportTable.h"

#include <algorithm>

#include "TargetFolderContext.h"

namespace {

const char16_t kUnknownFile[] = u"Unknown File";

CString Decimal(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

// A count cell: a button when the count is not 0.
ST_REPORT_CELL CountCell(int count, int kind) { return {Decimal(count), count != 0 ? kind : 0}; }

// The cell order must match the columns of BuildStatusTable. The row stores the folder's address,
// so the argument has to be the element in the report itself, not a temporary copy.
ST_REPORT_ROW StatusRow(const ST_PROCESS_FOLDER_REPORT& folder, bool pst) {
  ST_REPORT_ROW row;
  row.pFolder = &folder;
  CString name = folder.strFolderName, pstPath;
  if (pst) {
    CString source;
    // A name without the tag (the fallback report) is shown whole.
    if (SplitPstFolderName(folder.strFolderName, pstPath, source)) name = source;
  }
  row.cells = {{name},
               {folder.strFolderHierarchy},
               {Decimal(folder.nTotalItems)},
               CountCell(folder.GetExportedCount(), REPORT_KIND_EXPORTED),
               CountCell(folder.nFilteredItems, REPORT_KIND_FILTERED),
               CountCell(folder.nFailedItems, REPORT_KIND_FAILED)};
  // Becomes cell 6, which BuildStatusTable groups by and StatusGroupColumn names. It is empty when
  // the folder name has no tag.
  if (pst) row.cells.push_back({pstPath});
  return row;
}

// An empty status gives rows of one cell, as the exported and filtered lists need; otherwise the
// same status goes beside each name.
void AddNameRows(CReportTable& table, const ItemNameList& names, const CString& status) {
  for (const CString& name : names) {
    ST_REPORT_ROW row;
    row.cells.push_back({name.IsEmpty() ? CString(kUnknownFile) : name});
    if (!status.IsEmpty()) row.cells.push_back({status});
    table.rows.push_back(std::move(row));
  }
}

}  // namespace

CString CReportTable::GetCellText(size_t row, size_t column) const {
  if (row >= rows.size() || column >= rows[row].cells.size()) return CString();
  return rows[row].cells[column].strText;
}

// Cuts at the first tag: with "a.pst", the tag and "Inbox", the tag is found at 5, the path is the
// first 5 characters and the folder is what follows the tag. Neither output may be the name
// itself, since the path is assigned before the folder is cut from the name.
bool SplitPstFolderName(const CString& name, CString& pstPath, CString& folder) {
  const CString tag = FOLDER_PATH_SEPARATOR;
  const int at = name.Find(tag);
  if (at < 0) {
    pstPath.Empty();
    folder.Empty();
    return false;
  }
  pstPath = name.Left(at);
  folder = name.Mid(at + tag.GetLength());
  return true;
}

int StatusGroupColumn(const ST_EXPORT_REPORT& report) { return report.nTargetType == REPORT_TARGET_PST ? 6 : -1; }

CReportTable BuildStatusTable(const ST_EXPORT_REPORT& report) {
  const bool pst = report.nTargetType == REPORT_TARGET_PST;
  CReportTable table;
  table.columns = {{u"MSG Files Folder Name", 150}, {u"Folder Hierarchy", 150}, {u"Item Count", 70},
                   {u"Export Count", 75},           {u"Filtered Items", 80},    {u"Failed Items", 75}};
  // Width 0 makes ShowTableInGrid add the column as hidden.
  if (pst) table.columns.push_back({u"", 0});
  // A run without folder reports still gets its columns, with no rows.
  if (!report.pFolderReports) return table;
  if (!pst) {
    for (const ST_PROCESS_FOLDER_REPORT& folder : *report.pFolderReports) table.rows.push_back(StatusRow(folder, false));
    return table;
  }
  // Groups by PST file in the order the files first appear; each keeps its rows' order.
  std::vector<std::pair<CString, std::vector<ST_REPORT_ROW>>> groups;
  for (const ST_PROCESS_FOLDER_REPORT& folder : *report.pFolderReports) {
    ST_REPORT_ROW row = StatusRow(folder, true);
    // This refers into the row, so it has to be used before the row is moved into its group.
    const CString& file = row.cells[6].strText;
    // Matches the path exactly. Folders of the files A, B, A give group A with the first and third
    // rows, then group B with the second. Rows with no path share a group with empty text.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == file; });
    if (group == groups.end()) group = groups.insert(groups.end(), {file, {}});
    group->second.push_back(std::move(row));
  }
  for (auto& [file, rows] : groups) {
    // A group row gets neither cells nor a folder, which is how count clicks and cell lookups pass
    // over it.
    ST_REPORT_ROW head;
    head.bGroup = true;
    head.strGroupText = file;
    table.rows.push_back(std::move(head));
    for (ST_REPORT_ROW& row : rows) table.rows.push_back(std::move(row));
  }
  return table;
}

// The columns are set before the folder is looked at, so a null folder or an unknown kind gives a
// table with captions and no rows.
CReportTable BuildItemTable(const ST_PROCESS_FOLDER_REPORT* folder, int kind, int width) {
  CReportTable table;
  if (kind == REPORT_KIND_FAILED) {
    table.columns = {{u"File Name", width / 2 - 20}, {u"Status", width / 2 - 20}};
  } else {
    table.columns = {{u"File Name", width - 40}};
  }
  if (!folder) return table;
  switch (kind) {
    case REPORT_KIND_FAILED:
      // Failed items come from two sources: plain names, shown with a fixed status, then the error
      // records, which bring their own text.
      AddNameRows(table, folder->lstFailedItems, u"Failed");
      if (folder->pErrors) {
        for (const ST_ITEM_ERROR& error : *folder->pErrors) {
          ST_REPORT_ROW row;
          row.cells = {{error.strFileName.IsEmpty() ? CString(kUnknownFile) : error.strFileName}, {error.strErrorText}};
          table.rows.push_back(std::move(row));
        }
      }
      break;
    case REPORT_KIND_FILTERED: AddNameRows(table, folder->lstFilteredItems, u""); break;
    case REPORT_KIND_EXPORTED: AddNameRows(table, folder->lstExportedItems, u""); break;
    default: break;
  }
  return table;
}

CString ItemReportLabel(const ST_PROCESS_FOLDER_REPORT* folder) {
  if (!folder) return CString();
  CString name = folder->strFolderName, pstPath, source;
  bool split = false;
  if (SplitPstFolderName(name, pstPath, source) && !pstPath.IsEmpty()) {
    // The label template already puts quotes around the name, so this text closes the first pair
    // and opens a second: folder Inbox and file a.pst read as MSG Folder:  "Inbox" to PST File:
    // "a.pst".
    name = source + u"\" to PST File: \"" + pstPath;
    split = true;
  }
  // Removes tags still in the name, such as a leading one with no PST path before it.
  name.Replace(FOLDER_PATH_SEPARATOR, u"");
  CString label = split ? u"MSG Folder:  \"<<MN>>\"" : u"MSG Folder Name:  \"<<MN>>\"";
  label.Replace(u"<<MN>>", name);
  return label;
}

CString ItemReportCaption(int kind) {
  switch (kind) {
    case REPORT_KIND_FAILED: return u"Failed Item Report";
    case REPORT_KIND_FILTERED: return u"Filter Item Report";
    default: return u"Export Item Report";
  }
}

// The date placeholder stays in the text until FillItemReportHeadings replaces it.
CString ItemReportTitle(int kind) {
  switch (kind) {
    case REPORT_KIND_FAILED: return u"Failed Item Report at \"<<DT>>\"";
    case REPORT_KIND_FILTERED: return u"Filter Item Report at \"<<DT>>\"";
    case REPORT_KIND_EXPORTED: return u"Export Item Report at \"<<DT>>\"";
    default: return u"Item Report at \"<<DT>>\"";
  }
}
