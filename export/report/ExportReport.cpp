/*
 * Collects what became of each item, grouped by source folder, in the report that g_pExportReport
 * points to. BeginFolderReport opens a group, and the count functions add to the latest one
 * through CountItemInCurrentFolder, which raises the total. They then record the outcome and the
 * item's name. Without a report the count functions do nothing.
 */
#include "ExportReport.h"

#include "FileSystem.h"

ST_EXPORT_REPORT* g_pExportReport = nullptr;

namespace {
constexpr char16_t kUnknownFolder[] = u"UnKnown";

// The folder report that counts go to; null when no report exists (no export dialog).
ST_PROCESS_FOLDER_REPORT* CurrentFolderReport() {
    if (!g_pExportReport) return nullptr;
    // The group begun here becomes the current one, so further items join it instead of each
    // opening another.
    if (!g_pExportReport->pCurrentFolder) BeginFolderReport(g_pExportReport, kUnknownFolder, kUnknownFolder);
    return g_pExportReport->pCurrentFolder;
}

// The folder report an item is counted in, its total already counting it; null when no report
// exists.
ST_PROCESS_FOLDER_REPORT* CountItemInCurrentFolder() {
    ST_PROCESS_FOLDER_REPORT* folder = CurrentFolderReport();
    // Raised before the outcome is recorded: an item that its caller adds to neither the filtered
    // nor the failed count is reported as exported.
    if (folder) folder->nTotalItems += 1;
    return folder;
}
}  // namespace

void ST_PROCESS_FOLDER_REPORT::AddError(const CString& fileName, const CString& errorText) {
    if (!pErrors) pErrors = std::make_unique<ItemErrorList>();
    pErrors->push_back(ST_ITEM_ERROR{fileName, errorText});
}

void ST_EXPORT_REPORT::Reset() {
    nFoundItems = 0;
    nProcessedItems = 0;
    nTargetType = REPORT_TARGET_NONE;
    for (CString* text : {&strTargetFolder, &strPstPath, &strExchangeServer, &strMailbox, &strOffice365User,
                          &strProfileName, &strErrorText}) {
        text->Empty();
    }
    // Points into the list cleared next, so it must not outlive that list's elements.
    pCurrentFolder = nullptr;
    if (pFolderReports) pFolderReports->clear();
}

CString GetFileNamePart(const CString& path) {
    CString result = path;
    int last = result.ReverseFind(PATH_SEPARATOR);
    // Mid keeps the separator itself and Trim removes it: with "/" as separator, "/in/a.msg" is
    // cut at 3 to "/a.msg" and ends as "a.msg". A separator at index 0 needs no cut, only the
    // trim.
    if (last > 0) result = result.Mid(last);
    result.Trim(PATH_SEPARATOR);
    return result;
}

void BeginFolderReport(ST_EXPORT_REPORT* report, const CString& folderName, const CString& hierarchy) {
    if (!report->pFolderReports) report->pFolderReports = std::make_unique<FolderReportList>();
    ST_PROCESS_FOLDER_REPORT& folder = report->pFolderReports->emplace_back();
    folder.strFolderName = folderName;
    folder.strFolderHierarchy = hierarchy;
    // A std::list never moves its elements, so this address stays valid while more folder reports
    // are added.
    report->pCurrentFolder = &folder;
}

void CountFailedItem(const CString& path, const CString& errorText) {
    CString name = GetFileNamePart(path);
    ST_PROCESS_FOLDER_REPORT* folder = CountItemInCurrentFolder();
    if (!folder) return;
    folder->nFailedItems += 1;
    // A failed item is named in one list only, chosen by whether it has an error text; the failed
    // count covers both.
    if (!errorText.IsEmpty()) {
        folder->AddError(name, errorText);
    } else {
        folder->lstFailedItems.push_back(name);
    }
}

void CountFilteredItem(const CString& path) {
    CString name = GetFileNamePart(path);
    ST_PROCESS_FOLDER_REPORT* folder = CountItemInCurrentFolder();
    if (!folder) return;
    folder->nFilteredItems += 1;
    folder->lstFilteredItems.push_back(name);
}

void CountExportedItem(const CString& path) {
    CString name = GetFileNamePart(path);
    ST_PROCESS_FOLDER_REPORT* folder = CountItemInCurrentFolder();
    if (!folder) return;
    // Exported items have no counter of their own: a total of 10 with 2 filtered and 1 failed
    // makes GetExportedCount return 7.
    folder->lstExportedItems.push_back(name);
}
