// The mailbox and profile targets: a logon on the worker's session, the store chosen in the
// picker where the kind asks for it, per folder the target folder opened or created (and read
// for duplicates in an incremental run), and each item imported on a short-lived thread of its
// own that holds a slot of the pool, so that up to 30 imports are in flight.
#include <algorithm>

#include "CWinThread.h"
#include "CurrentThread.h"
#include "ExportDriver.h"
#include "ExportReport.h"
#include "ItemTexts.h"
#include "MessageBox.h"
#include "ReportLock.h"

namespace {
constexpr int kImportTries = 6;
// Each import starts a thread: with a stack of 1 MB (a Windows thread's default) a start costs
// a fifth of what it does with the system's default of 8 MB, whose mapping alone kept the run
// below the rate of the uploads.
constexpr UINT kImportStackBytes = 1024 * 1024;
constexpr DWORD kStopPollMs = 100;  // how long a wait of the target context goes without looking at the user's state
constexpr char16_t kStoppedByUser[] = u"Process stopped by the user.";

bool IsPublicFolderKind(int kind) {
    return kind == TARGET_KIND_PUBLIC_FOLDERS || kind == TARGET_KIND_OFFICE365_PUBLIC_FOLDERS;
}
bool IsMailboxKind(int kind) { return kind == TARGET_KIND_MAILBOX || kind == TARGET_KIND_OFFICE365_MAILBOX; }

bool IsRunStopped() { return g_nRunState == EXPORT_STOP; }

// One try; the text of an earlier try is dropped first, so that a try that saves is taken as
// saved (a store-full text left over would otherwise fail it, and the item would go in twice).
bool TryImport(CTargetSession& session, const CString& path, const CString& stamp, CString& errorText) {
    errorText.Empty();
    return session.ImportMsgFile(path, stamp, errorText) != FALSE;
}

void CountImport(bool imported, const CString& path, const CString& errorText) {
    if (!imported) {
        CountFailedItemLocked(path, errorText);
        return;
    }
    CReportLockGuard guard;
    CountExportedItem(path);
    g_nProcessedItems += 1;
}
}  // namespace

bool CDlgExportMSGTherad::IsMailboxTarget() const {
    const int type = m_choices.nExportType;
    return type == EXPORT_TYPE_EXCHANGE || type == EXPORT_TYPE_OFFICE365 || type == EXPORT_TYPE_PROFILE;
}

void CDlgExportMSGTherad::WaitForImports() { WaitForPoolIdle(m_pSlotPool.get(), PumpPendingMessages); }

void CDlgExportMSGTherad::ReleaseTargetSession() {
    if (!m_pTargetSession) return;
    m_pTargetSession->Release();
    m_mailboxStateCopy.Release();
    m_pTargetSession = nullptr;
}

void CDlgExportMSGTherad::WatchStopInTargetWaits(CTargetSession& session) {
    // The pre-scan sets its own copy of the run state to run when it begins, and waits 2000 ms
    // between its retries: its waits look at the user's state instead, end early on a stop and
    // hand the stop (or a pause) to every copy again.
    std::shared_ptr<CExportRunState> state = m_start.pRunState;
    session.GetTargetContext().m_sleep = [state](DWORD ms) {
        for (DWORD slept = 0;; slept += kStopPollMs) {
            if (state->Get() != EXPORT_RUN) state->Resynchronise();
            if (state->Get() == EXPORT_STOP || slept >= ms) return;
            Sleep(std::min(kStopPollMs, ms - slept));
        }
    };
}

bool CDlgExportMSGTherad::FinishMailboxLogon(bool loggedOn, CString& errorText, const char16_t* failureText,
                                             bool choose, const CString& cacheKey) {
    if (!loggedOn) {
        if (errorText.IsEmpty()) errorText = failureText;
        if (g_pExportReport) g_pExportReport->strErrorText = errorText;
        return false;
    }
    if (!choose) return true;
    CTargetSession& session = *m_pTargetSession;
    const int result = m_start.runMailboxSelection ? m_start.runMailboxSelection(session, session.m_nTargetKind, cacheKey)
                                                   : IDCANCEL;
    if (result == IDOK) return true;
    if (g_pExportReport) g_pExportReport->strErrorText = kStoppedByUser;
    return false;
}

bool CDlgExportMSGTherad::LogonExchangeTarget() {
    const ST_EXCHANGE_TARGET_CHOICES& exchange = m_choices.exchange;
    CTargetSession& session = *m_pTargetSession;
    session.m_nTargetKind = exchange.nTargetKind;
    CString errorText;
    const bool loggedOn =
        (exchange.bHostedExchange ? session.LogonHostedMailbox(exchange.strExchangeName, exchange.strMailbox,
                                                               exchange.strPassword, errorText, 0)
                                  : session.LogonExchangeMailbox(exchange.strExchangeName, exchange.strMailbox,
                                                                 errorText, 0)) != FALSE;
    if (g_pExportReport) {
        g_pExportReport->nTargetType = REPORT_TARGET_EXCHANGE;
        g_pExportReport->strExchangeServer = exchange.strExchangeName;
        g_pExportReport->strMailbox = exchange.strMailbox;
    }
    return FinishMailboxLogon(loggedOn, errorText,
                              exchange.bHostedExchange ? u"Can not login selected Hosted mailbox."
                                                       : u"Can not login selected mailbox.",
                              IsPublicFolderKind(exchange.nTargetKind), CString());
}

bool CDlgExportMSGTherad::LogonOffice365Target() {
    const ST_OFFICE365_TARGET_CHOICES& office365 = m_choices.office365;
    CTargetSession& session = *m_pTargetSession;
    session.m_nTargetKind = office365.nTargetKind;
    CString errorText;
    const bool loggedOn =
        session.LogonOffice365Mailbox(office365.strUserName, office365.strPassword, errorText, 0) != FALSE;
    if (g_pExportReport) {
        g_pExportReport->nTargetType = REPORT_TARGET_OFFICE365;
        g_pExportReport->strOffice365User = office365.strUserName;
    }
    return FinishMailboxLogon(loggedOn, errorText, u"Can not login selected Office365 mailbox.",
                              IsPublicFolderKind(office365.nTargetKind), CString());
}

bool CDlgExportMSGTherad::LogonProfileTarget() {
    const ST_PROFILE_TARGET_CHOICES& profile = m_choices.profile;
    CTargetSession& session = *m_pTargetSession;
    session.m_nTargetKind = profile.nTargetKind;
    CString errorText;
    const bool loggedOn = session.LogonProfile(profile.strProfileName, errorText, 0) != FALSE;
    if (g_pExportReport) {
        g_pExportReport->nTargetType = REPORT_TARGET_PROFILE;
        g_pExportReport->strProfileName = profile.strProfileName;
    }
    // The public folders are always chosen; a mailbox only when "Default Store" is not checked,
    // its list then kept under the profile's name.
    const bool publicFolders = IsPublicFolderKind(profile.nTargetKind);
    const bool chooseMailbox = !profile.bDefaultStore && IsMailboxKind(profile.nTargetKind);
    return FinishMailboxLogon(loggedOn, errorText,
                              u"Can not login selected profile. Please verify the profile or login in outlook",
                              publicFolders || chooseMailbox, chooseMailbox ? profile.strProfileName : CString());
}

bool CDlgExportMSGTherad::PrepareMailboxTargetFolder(CString& errorText) {
    errorText.Empty();
    if (!m_pTargetSession) return false;
    const bool prepared = m_pTargetSession->PrepareTargetFolder(GetStoreFolderPath(m_strFolderHierarchy),
                                                                CString(u"IPM.Note") + FOLDER_PATH_SEPARATOR,
                                                                errorText) != FALSE;
    if (prepared && m_bIncremental) {
        // The pre-scan's waits look at the run state only while it has a status window.
        const HWND status = m_start.hNotifyWnd != NULL_HWND ? m_start.hNotifyWnd : m_hWnd;
        m_pTargetSession->GetTargetContext().PreScanTargetFolder(status);
    }
    return prepared;
}

void CDlgExportMSGTherad::ExportItemToMailbox(const ST_MSG_ITEM_SUMMARY& summary) {
    if (!m_pScanContext || !m_pTargetSession) return;
    const CString& source = summary.strFilePath;
    const ST_ITEM_LOG_KEYS keys = GetItemLogKeys(summary);
    if (m_bIncremental && m_pTargetSession->IsDuplicateItem(keys.strFirstKey, source, CString(ITEM_LOG_TABLE))) {
        CountFilteredItemLocked(source);
        return;
    }
    ST_ITEM_SLOT* slot = AcquireItemSlot(m_pSlotPool.get(), PumpPendingMessages, IsRunStopped);
    if (slot) {
        slot->strMsgPath = source;
        slot->strStamp = source;
        slot->strFirstKey = keys.strFirstKey;
        slot->pSession = m_pTargetSession;
        slot->freeEvent.ResetEvent();
        auto* import = new ST_MAILBOX_IMPORT{slot, &m_start.hooks};
        if (AfxBeginThread(MailboxImportThreadProc, import, THREAD_PRIORITY_NORMAL, kImportStackBytes)) return;
        // No thread to be had: the item is imported here, once.
        delete import;
        ResetItemSlot(*slot);
    } else if (m_pSlotPool) {
        // Stopped while every slot was busy: as an import that starts after the stop.
        CountFailedItemLocked(source, CString());
        return;
    }
    CString errorText;
    const bool imported = TryImport(*m_pTargetSession, source, source, errorText);
    CountImport(imported, source, errorText);
}

UINT MailboxImportThreadProc(void* param) {
    std::unique_ptr<ST_MAILBOX_IMPORT> import(static_cast<ST_MAILBOX_IMPORT*>(param));
    if (!import || !import->pSlot) return 0;
    ST_ITEM_SLOT& slot = *import->pSlot;
    const ST_EXPORT_RUN_HOOKS& hooks = *import->pHooks;
    const CString stamp = slot.strStamp == slot.strFirstKey ? CString() : slot.strStamp;
    bool imported = false;
    for (int attempt = 1; attempt <= kImportTries && slot.pSession && !IsRunStopped(); ++attempt) {
        if (hooks.onImportTry) hooks.onImportTry(slot.strMsgPath, attempt);
        imported = TryImport(*slot.pSession, slot.strMsgPath, stamp, slot.strErrorText);
        if (imported) break;
    }
    CountImport(imported, slot.strMsgPath, slot.strErrorText);
    slot.freeEvent.SetEvent();  // the slot's last use here: the pool may go from now on
    return 0;
}
