/*
 * Wraps each item count in a guard that takes the report lock, an auto-reset event, and gives it
 * back on return.
 */
#include "ReportLock.h"

#include "ExportReport.h"

ST_REPORT_LOCK* g_pReportLock = nullptr;

// The event starts unsignalled, so without this signal the first Lock would never return.
ST_REPORT_LOCK::ST_REPORT_LOCK() { m_FreeEvent.SetEvent(); }

ST_REPORT_LOCK::~ST_REPORT_LOCK() { m_FreeEvent.Lock(INFINITE); }

void ST_REPORT_LOCK::Lock() { m_FreeEvent.Lock(INFINITE); }

void ST_REPORT_LOCK::Unlock() { m_FreeEvent.SetEvent(); }

void CountExportedItemLocked(const CString& path) {
    CReportLockGuard guard;
    CountExportedItem(path);
}

void CountFilteredItemLocked(const CString& path) {
    CReportLockGuard guard;
    CountFilteredItem(path);
}

void CountFailedItemLocked(const CString& path, const CString& errorText) {
    CReportLockGuard guard;
    CountFailedItem(path, errorText);
}
