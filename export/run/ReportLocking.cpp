/*
 * Serialises report updates through one process-wide mutex. It is not recursive, so a caller that
 * holds RunReportLock must not call the counting functions, which lock it themselves.
 */
#include "ReportLocking.h"

#include "ExportReport.h"

std::mutex& RunReportLock() {
    static std::mutex lock;
    return lock;
}

void CountExportedItemLocked(const CString& path) {
    std::lock_guard<std::mutex> guard(RunReportLock());
    CountExportedItem(path);
}

void CountFilteredItemLocked(const CString& path) {
    std::lock_guard<std::mutex> guard(RunReportLock());
    CountFilteredItem(path);
}

void CountFailedItemLocked(const CString& path, const CString& errorText) {
    std::lock_guard<std::mutex> guard(RunReportLock());
    CountFailedItem(path, errorText);
}
