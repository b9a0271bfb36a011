// The report of one export run: per source folder the items met, filtered and failed with their
// names and error texts, and for the run its counts, target and the error that stopped it.
//
// Nothing here locks: while several writers may run, changes are made under the report lock.
#pragma once
#include <list>
#include <memory>

#include "CString.h"

struct ST_ITEM_ERROR {
    CString strFileName;
    CString strErrorText;
};
using ItemErrorList = std::list<ST_ITEM_ERROR>;
using ItemNameList = std::list<CString>;

struct ST_PROCESS_FOLDER_REPORT {
    CString strFolderName;       // the source folder; for a PST export PST path, tag and folder
    CString strFolderHierarchy;  // levels separated by "\"
    int nTotalItems = 0;         // exported + filtered + failed
    int nFilteredItems = 0;
    int nFailedItems = 0;
    std::unique_ptr<ItemErrorList> pErrors = std::make_unique<ItemErrorList>();  // failures with a text
    ItemNameList lstFilteredItems;
    ItemNameList lstExportedItems;
    ItemNameList lstFailedItems;  // failures without a text

    void AddError(const CString& fileName, const CString& errorText);
    int GetExportedCount() const { return nTotalItems - nFilteredItems - nFailedItems; }
};
using FolderReportList = std::list<ST_PROCESS_FOLDER_REPORT>;

// Report target types: the export type plus one.
enum : int {
    REPORT_TARGET_NONE = 0,
    REPORT_TARGET_EML = 1,
    REPORT_TARGET_PST = 2,
    REPORT_TARGET_EXCHANGE = 3,
    REPORT_TARGET_OFFICE365 = 4,
    REPORT_TARGET_PROFILE = 5,
};

struct ST_EXPORT_REPORT {
    int nFoundItems = 0;
    int nProcessedItems = 0;
    int nTargetType = REPORT_TARGET_NONE;
    CString strTargetFolder;
    CString strPstPath;
    CString strExchangeServer;
    CString strMailbox;
    CString strOffice365User;
    CString strProfileName;
    CString strErrorText;
    ST_PROCESS_FOLDER_REPORT* pCurrentFolder = nullptr;  // null or the last of pFolderReports
    std::unique_ptr<FolderReportList> pFolderReports = std::make_unique<FolderReportList>();

    ST_EXPORT_REPORT() = default;
    ~ST_EXPORT_REPORT() { Reset(); }
    ST_EXPORT_REPORT(const ST_EXPORT_REPORT&) = delete;
    ST_EXPORT_REPORT& operator=(const ST_EXPORT_REPORT&) = delete;

    // Empties the report for the next run: counts, type, texts and every folder report.
    void Reset();
};

// The report of the current run, made and freed by the export dialog; null outside its life.
extern ST_EXPORT_REPORT* g_pExportReport;

// The file name of an item's path: its last part, without separators at either end.
CString GetFileNamePart(const CString& path);

// Starts a folder report at the end of the list; counts go to it from now on.
void BeginFolderReport(ST_EXPORT_REPORT* report, const CString& folderName, const CString& hierarchy);

// Count one item into the current folder report of g_pExportReport (nothing while it is null).
// Without a current folder report they first begin one named "UnKnown".
void CountFailedItem(const CString& path, const CString& errorText);
void CountFilteredItem(const CString& path);
void CountExportedItem(const CString& path);
