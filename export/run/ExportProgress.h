// The progress of an export run as the progress panel shows it: the folder lines, the item count
// and the two bars. The run writes it from its threads; the window reads it on its own timer (at
// most every 100 ms) and once more after the run's end message, never called by the run.
#pragma once
#include <cstdint>
#include <mutex>

#include "CString.h"

struct ST_EXPORT_PROGRESS_VIEW {
    CString strFolder;     // the current source folder
    CString strHierarchy;  // its hierarchy, levels separated by "\"
    int nFoundItems = 0;
    int nProcessedItems = 0;
    int nItemBar = 0;    // 0-100; cycles by 5 per item to show activity
    int nFolderBar = 0;  // 0-100; share of folders done
    bool bFinished = false;
    uint64_t nVersion = 0;  // grows with every change
};

class CExportProgress {
public:
    // Empty lines, no counts, both bars at 0, not finished.
    void Reset();
    void SetFolderLines(const CString& folder, const CString& hierarchy);
    void SetItemCount(int found, int processed);
    // Moves the item bar on by 5; past 99 it starts again at 2.
    void AdvanceItemBar();
    void SetItemBar(int position);
    void SetFolderBar(int position);
    // The run is over: the values are final.
    void MarkFinished();

    ST_EXPORT_PROGRESS_VIEW Read() const;
    // The values when they changed since `seenVersion` (which is then moved on).
    bool ReadIfChanged(uint64_t& seenVersion, ST_EXPORT_PROGRESS_VIEW& view) const;

private:
    void Changed() { ++m_view.nVersion; }

    mutable std::mutex m_lock;
    ST_EXPORT_PROGRESS_VIEW m_view;
};

// The panel's texts for the values.
CString GetFolderLineText(const ST_EXPORT_PROGRESS_VIEW& view);     // "MSG Files Folder Name:\t..."
CString GetHierarchyLineText(const ST_EXPORT_PROGRESS_VIEW& view);  // "Folder Hierarchy:\t..."
CString GetItemCountText(const ST_EXPORT_PROGRESS_VIEW& view);      // "Process <<S>> of <<T>> Item"
