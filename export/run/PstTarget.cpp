// The PST target: items imported into one PST file at a time, a new file begun when the current
// one reaches the split size or the store reports that it is full; incremental runs go on in the
// last file and skip what the item log already holds.
#include "ExportDriver.h"
#include "ExportReport.h"
#include "FileHelpers.h"
#include "LastExportRecord.h"
#include "ItemTexts.h"
#include "ReportLock.h"

namespace {
// The typed file name without a ".pst" ending (a dot in the first two characters stays).
CString PstBaseName(const CString& typed) {
    CString name = typed;
    const int dot = name.ReverseFind(u'.');
    // "ab.pst" has its dot at 2 and becomes "ab", while "a.pst" has it at 1 and stays whole. Other
    // endings, as in "mail.2020", are kept as part of the name.
    if (dot >= 2) {
        CString ending = name.Mid(dot + 1);
        if (ending.MakeUpper() == u"PST") name = name.Left(dot);
    }
    return name;
}

bool IsStoreFullText(const CString& text) {
    // The store-full code is recognised by its text, and Find is case-sensitive, so both spellings
    // of the last hex digit are tried.
    return text.Find(CString(u"0x8004060C")) >= 0 || text.Find(CString(u"0x8004060c")) >= 0;
}
}  // namespace

bool CDlgExportMSGTherad::OpenPstTarget() {
    const ST_PST_TARGET_CHOICES& pst = m_choices.pst;
    const CString folder = pst.strTargetFolder;
    m_strPstName = PstBaseName(pst.strFileName);
    // Text left in the password field counts only while the box is checked; every later file of
    // the run gets the same password.
    m_strPstPassword = pst.bPassword ? pst.strPassword : CString();
    CString name = m_strPstName, extension = u"pst", password = m_strPstPassword;
    const CString path = m_bIncremental ? GetContinuationPstPath(folder, name, extension, password, RecordedSplitSize())
                                        : GetUniqueFilePath(folder, name, extension);
    CString errorText;
    const bool opened = m_PstSession.OpenTargetPST(path, pst.strStoreName, errorText, 0, pst.bCreateUnicode ? TRUE : FALSE,
                                                   password) != FALSE;
    m_strPstPath = path;
    // Only a file that did open is recorded as the last export, so a failed start leaves the
    // earlier record for the next incremental run.
    if (opened) {
        m_ItemLog.SaveLastExport(folder, m_strPstPath, LastExportName(), password, RecordedSplitSize());
        m_ItemLog.Close();
        m_ItemLog.Open(folder, pst.strFileName, m_bIncremental);
    }
    if (g_pExportReport) {
        if (!opened) g_pExportReport->strErrorText = errorText;
        g_pExportReport->nTargetType = REPORT_TARGET_PST;
        g_pExportReport->strPstPath = path;
    }
    return opened;
}

// Selects the current source folder's counterpart in whichever PST is open, so it has to run again
// after every change of file.
bool CDlgExportMSGTherad::PrepareStoreTargetFolder(CString& errorText) {
    errorText.Empty();
    return m_PstSession.SelectTargetFolder(GetStoreFolderPath(m_strFolderHierarchy),
                                           CString(u"IPM.Note") + FOLDER_PATH_SEPARATOR, errorText) != FALSE;
}

void CDlgExportMSGTherad::ExportItemToPst(const ST_MSG_ITEM_SUMMARY& summary) {
    if (!m_pScanContext) return;
    const CString& source = summary.strFilePath;
    CString errorText;
    // The size is tested before the import, so a file can outgrow the split size by its last item:
    // with a limit of 1000 bytes, a file of 990 still takes an item of any size.
    CheckPstSplit(errorText);
    const ST_ITEM_LOG_KEYS keys = GetItemLogKeys(summary);
    if (m_bIncremental && m_ItemLog.IsItemLogged(keys.LookupKey(), ITEM_LOG_TABLE)) {
        CountFilteredItemLocked(source);
        return;
    }
    errorText.Empty();
    bool imported = m_PstSession.ImportMsgFile(source, CString(), errorText) != FALSE;
    if (!imported) {
        // 0 means another kind of error and the item simply fails; 1 means a new file is ready and
        // the item gets one more try. If that try fails too, even on a full store, no further
        // switch is made.
        switch (SwitchPstOnStoreFull(errorText)) {
            case 1:
                errorText.Empty();
                imported = m_PstSession.ImportMsgFile(source, CString(), errorText) != FALSE;
                break;
            case 2:
                // No file takes the item: it is failed, in the report of the file that could not be had.
                CountFailedItemLocked(source, errorText);
                return;
            default: break;
        }
    }
    if (imported) {
        // Logged only after a successful import, so a failed item is tried again by the next
        // incremental run. Full runs log as well, which gives a later incremental run something to
        // skip.
        m_ItemLog.LogItem(keys.LookupKey(), ITEM_LOG_TABLE);
        g_nProcessedItems += 1;
        CountExportedItemLocked(source);
    } else {
        CountFailedItemLocked(source, errorText);
    }
}

bool CDlgExportMSGTherad::CheckPstSplit(CString& errorText) {
    if (!m_choices.pst.bSplit) return true;
    const int64_t size = GetFileSize64(m_strPstPath);
    // Reaching the limit is enough: with a split size of 1000, 999 bytes stay in the file and 1000
    // switch.
    if (size < m_choices.pst.nSplitSizeBytes) return true;
    return SwitchToNextPst(errorText);
}

int CDlgExportMSGTherad::SwitchPstOnStoreFull(const CString& errorText) {
    if (!IsStoreFullText(errorText)) return 0;
    // The switch counts its own error against the folder, so the caller keeps the store-full text
    // for the item.
    CString switchError;
    return SwitchToNextPst(switchError) ? 1 : 2;
}

// Needs m_pScanContext, which a failure writes to. The item log stays open across the switch, so
// duplicates are found whichever file of the run took the item.
bool CDlgExportMSGTherad::SwitchToNextPst(CString& errorText) {
    const ST_PST_TARGET_CHOICES& pst = m_choices.pst;
    m_PstSession.Close();
    errorText.Empty();
    // Starts from the base name each time, not from the name of the previous file.
    CString name = m_strPstName, extension = u"pst";
    const CString path = GetUniqueFilePath(pst.strTargetFolder, name, extension);
    const bool opened = m_PstSession.OpenTargetPST(path, pst.strStoreName, errorText, 0, pst.bCreateUnicode ? TRUE : FALSE,
                                                   m_strPstPassword) != FALSE;
    if (opened) m_strPstPath = path;
    {
        // The guard ends with this block because the failure counts below lock the report
        // themselves.
        CReportLockGuard guard;
        if (g_pExportReport)
            BeginFolderReport(g_pExportReport, m_strPstPath + FOLDER_PATH_SEPARATOR + m_strFolder, m_strDisplayHierarchy);
    }
    if (!opened) {
        // Stops the scan through its own copy of the state; the user's state in CExportRunState is
        // not changed.
        m_pScanContext->nRunState = EXPORT_STOP;
        CountFailedItemLocked(m_strDisplayHierarchy, errorText);
        return false;
    }
    m_ItemLog.SaveLastExport(pst.strTargetFolder, m_strPstPath, LastExportName(), m_strPstPassword, RecordedSplitSize());
    CString prepareError;
    // The new file does not have the current folder selected yet, and the next import needs it.
    if (!PrepareStoreTargetFolder(prepareError)) {
        m_pScanContext->nRunState = EXPORT_STOP;
        CountFailedItemLocked(m_strDisplayHierarchy, prepareError);
        return false;
    }
    return true;
}
