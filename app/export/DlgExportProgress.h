// The "Export Status" group of the "Export Item" dialog: the current folder and hierarchy, the
// item and folder bars and the item count, painted from the run's progress model.
#pragma once
#include <wx/panel.h>

#include "ExportProgress.h"

class wxGauge;
class wxStaticText;

class CDlgExportProgress : public wxPanel {
 public:
  explicit CDlgExportProgress(wxWindow* parent);

  void ResetProgress();
  void ShowProgress(const ST_EXPORT_PROGRESS_VIEW& view);

  wxStaticText* GetFolderLine() const { return m_pFolder; }
  wxStaticText* GetHierarchyLine() const { return m_pHierarchy; }
  wxStaticText* GetCountLine() const { return m_pCount; }
  wxGauge* GetItemBar() const { return m_pItemBar; }
  wxGauge* GetFolderBar() const { return m_pFolderBar; }
  int GetPaintCount() const { return m_nPaints; }

 private:
  wxStaticText* m_pFolder = nullptr;     // 1047
  wxStaticText* m_pHierarchy = nullptr;  // 1051
  wxGauge* m_pItemBar = nullptr;         // 1048
  wxGauge* m_pFolderBar = nullptr;       // 1049
  wxStaticText* m_pCount = nullptr;      // 1050
  int m_nPaints = 0;
};
