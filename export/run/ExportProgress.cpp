/*
 * Keeps one view of the run's progress behind a mutex, so that the run's threads can write it
 * while the window reads whole copies. Each write raises a version number, by which a reader skips
 * copying when nothing is new.
 */
#include "ExportProgress.h"

void CExportProgress::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The version survives the reset and moves on. If it restarted at 0, it could climb back to
    // the number a reader last saw and hide the change.
    const uint64_t version = m_view.nVersion;
    m_view = ST_EXPORT_PROGRESS_VIEW();
    m_view.nVersion = version + 1;
}

void CExportProgress::SetFolderLines(const CString& folder, const CString& hierarchy) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.strFolder = folder;
    m_view.strHierarchy = hierarchy;
    Changed();
}

void CExportProgress::SetItemCount(int found, int processed) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.nFoundItems = found;
    m_view.nProcessedItems = processed;
    Changed();
}

void CExportProgress::AdvanceItemBar() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.nItemBar += 5;
    // From 95 the step gives 100, so the bar goes to 2, then 7, 12 and on to 97, and back to 2.
    if (m_view.nItemBar > 99) m_view.nItemBar = 2;
    Changed();
}

void CExportProgress::SetItemBar(int position) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.nItemBar = position;
    Changed();
}

void CExportProgress::SetFolderBar(int position) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.nFolderBar = position;
    Changed();
}

void CExportProgress::MarkFinished() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_view.bFinished = true;
    Changed();
}

ST_EXPORT_PROGRESS_VIEW CExportProgress::Read() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_view;
}

bool CExportProgress::ReadIfChanged(uint64_t& seenVersion, ST_EXPORT_PROGRESS_VIEW& view) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // The test, the copy and the new seenVersion share one lock, so no write can fall between them
    // unnoticed.
    if (m_view.nVersion == seenVersion) return false;
    view = m_view;
    seenVersion = m_view.nVersion;
    return true;
}

CString GetFolderLineText(const ST_EXPORT_PROGRESS_VIEW& view) { return u"MSG Files Folder Name:\t" + view.strFolder; }

CString GetHierarchyLineText(const ST_EXPORT_PROGRESS_VIEW& view) { return u"Folder Hierarchy:\t" + view.strHierarchy; }

CString GetItemCountText(const ST_EXPORT_PROGRESS_VIEW& view) {
    // With 12 found and 9 processed the text becomes "Process 9 of 12 Item".
    CString text = u"Process <<S>> of <<T>> Item";
    CString number;
    number.Format(u"%d", view.nFoundItems);
    text.Replace(u"<<T>>", number);
    number.Format(u"%d", view.nProcessedItems);
    text.Replace(u"<<S>>", number);
    return text;
}
