// The EML target: one .eml file per item, in a folder tree below the chosen folder that mirrors
// the source hierarchy.
#include <filesystem>

#include "ExportDriver.h"
#include "ExportReport.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "ItemTexts.h"
#include "ReportLock.h"

namespace {
// The typed folder as an absolute, normal path without a trailing separator; "" for no folder.
CString NormalFolderPath(const CString& typed) {
    CString text = typed;
    text.Trim();
    if (text.IsEmpty()) return CString();
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text.ToUtf8()), error);
    if (error) return CString();
    CString normal(path.lexically_normal().string());
    if (normal.GetLength() > 1) normal.TrimRight(PATH_SEPARATOR);
    return normal;
}
}  // namespace

bool CDlgExportMSGTherad::OpenEmlTarget() {
    const CString folder = NormalFolderPath(m_choices.eml.strTargetFolder);
    if (!g_pExportReport) return !folder.IsEmpty();
    g_pExportReport->nTargetType = REPORT_TARGET_EML;
    g_pExportReport->strTargetFolder = folder;
    if (folder.IsEmpty()) g_pExportReport->strErrorText = u"Please select the target folder to save MSG items To MSG Items.";
    return !folder.IsEmpty();
}

void CDlgExportMSGTherad::PrepareEmlTargetFolder() {
    const CString target = g_pExportReport ? g_pExportReport->strTargetFolder
                                           : NormalFolderPath(m_choices.eml.strTargetFolder);
    m_strEmlOutputFolder = target;
    if (m_choices.eml.bFolderNameHierarchy) {
        // Each "\" level of the hierarchy becomes a folder level; empty levels are dropped.
        CString path = target;
        bool nested = false;
        int start = 0;
        const CString& hierarchy = m_strDisplayHierarchy;
        while (start <= hierarchy.GetLength()) {
            int end = hierarchy.Find(u'\\', start);
            if (end < 0) end = hierarchy.GetLength();
            const CString level = SanitizeFolderName(hierarchy.Mid(start, end - start));
            if (!level.IsEmpty()) {
                path += PATH_SEPARATOR;
                path += level;
                nested = true;
            }
            start = end + 1;
        }
        if (nested) {
            const CString created = CreateFolderPath(path);
            if (!created.IsEmpty()) m_strEmlOutputFolder = created;
        }
    }
    m_EmlNames.SetFolder(m_strEmlOutputFolder);
}

void CDlgExportMSGTherad::ExportItemAsEml(const ST_MSG_ITEM_SUMMARY& summary) {
    if (!m_pScanContext || !m_start.pReadSession) return;
    const CString& source = summary.strFilePath;
    const CString file = m_EmlNames.NextPath(GetItemSubject(summary), u".eml");
    CString errorText;
    if (!file.IsEmpty() && m_start.pReadSession->ConvertMsgToEml(source, file, errorText)) {
        g_nProcessedItems += 1;
        CountExportedItemLocked(source);
        return;
    }
    // A file left half-written (a full disk) is not an export.
    if (!file.IsEmpty()) DeleteFileW(file);
    CountFailedItemLocked(source, errorText);
}
