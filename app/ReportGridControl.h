// The item grids as the folder walks see them: calls from any thread are carried out on the GUI
// thread, in the order they come, while the calling walk waits. A grid whose window has been
// destroyed is left alone: it reads as empty and takes no rows.
#pragma once
// wx/weakref.h uses std::is_base_of without including its header.
#include <type_traits>

#include <chrono>

#include <wx/timer.h>
#include <wx/weakref.h>

#include "GridControl.h"
#include "ReportGrid.h"

class CReportGridControl : public IGridControl {
 public:
  explicit CReportGridControl(CReportGrid* grid);
  ~CReportGridControl() override;
  CReportGridControl(const CReportGridControl&) = delete;
  CReportGridControl& operator=(const CReportGridControl&) = delete;

  int GetColumnCount() const override { return m_columns; }
  int GetRowCount() const override;
  std::vector<CString> GetColumnTexts(int column) const override;
  void AppendRow(const CGridRow& row) override;

 private:
  void EndPaintBatch();

  wxWeakRef<CReportGrid> m_grid;  // touched on the GUI thread only
  const int m_columns;
  // Rows that stream in are painted together, a few times a second, rather than one by one. A
  // batch ends at the latest when its time is up, also when no further row comes.
  bool m_batching = false;
  std::chrono::steady_clock::time_point m_batchStart;
  wxTimer m_batchEnd;
};
