// The lock around changes of the export report made while several threads may write it: the
// item counts of the export thread and of the mailbox import threads. One holder at a time, no
// re-entry (a holder that asks again waits forever), no order with any other lock. Any thread
// may release it.
#pragma once
#include "CEvent.h"
#include "CString.h"

struct ST_REPORT_LOCK {
    ST_REPORT_LOCK();   // free
    ~ST_REPORT_LOCK();  // waits without limit until the lock is free
    ST_REPORT_LOCK(const ST_REPORT_LOCK&) = delete;
    ST_REPORT_LOCK& operator=(const ST_REPORT_LOCK&) = delete;

    void Lock();  // waits without limit
    void Unlock();

private:
    CEvent m_FreeEvent{FALSE, FALSE};  // auto-reset: a wait takes the lock, a signal gives it back
};

// The lock of the current run, made and freed by the run; null outside a run.
extern ST_REPORT_LOCK* g_pReportLock;

// Holds g_pReportLock, when there is one, for its life.
class CReportLockGuard {
public:
    CReportLockGuard() : m_pLock(g_pReportLock) {
        if (m_pLock) m_pLock->Lock();
    }
    ~CReportLockGuard() {
        if (m_pLock) m_pLock->Unlock();
    }
    CReportLockGuard(const CReportLockGuard&) = delete;
    CReportLockGuard& operator=(const CReportLockGuard&) = delete;

private:
    ST_REPORT_LOCK* const m_pLock;
};

// One item counted into g_pExportReport under g_pReportLock.
void CountExportedItemLocked(const CString& path);
void CountFilteredItemLocked(const CString& path);
void CountFailedItemLocked(const CString& path, const CString& errorText);
