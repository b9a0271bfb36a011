/*
 * Passes grid reads and row appends to the GUI thread and groups the appends into paint batches.
 * AppendRow opens a batch with the first row; EndPaintBatch closes it, called by a later row, by
 * the timer or by the destructor. The batch state is touched on the GUI thread, so it needs no
 * lock.
 */
#include "ReportGridControl.h"

#include "GuiThread.h"
#include "WxText.h"

namespace {
constexpr auto kPaintInterval = std::chrono::milliseconds(100);
}

// The column count is read once here, so GetColumnCount answers from any thread without a switch
// to the GUI thread.
CReportGridControl::CReportGridControl(CReportGrid* grid) : m_grid(grid), m_columns(grid->GetNumberCols()) {
  m_batchEnd.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndPaintBatch(); });
}

CReportGridControl::~CReportGridControl() {
  // An open batch would leave the grid unpainted after this object is gone.
  RunOnGuiThread([this] { EndPaintBatch(); });
}

void CReportGridControl::EndPaintBatch() {
  m_batchEnd.Stop();
  if (m_batching && m_grid) m_grid->EndBatch();
  m_batching = false;
}

int CReportGridControl::GetRowCount() const {
  int rows = 0;
  RunOnGuiThread([&] { rows = m_grid ? m_grid->GetNumberRows() : 0; });
  return rows;
}

std::vector<CString> CReportGridControl::GetColumnTexts(int column) const {
  std::vector<CString> texts;
  RunOnGuiThread([&] {
    if (!m_grid || column < 0 || column >= m_grid->GetNumberCols()) return;
    for (int row = 0; row < m_grid->GetNumberRows(); ++row) texts.push_back(FromWx(m_grid->GetCellValue(row, column)));
  });
  return texts;
}

void CReportGridControl::AppendRow(const CGridRow& row) {
  RunOnGuiThread([&] {
    if (!m_grid) return;
    if (!m_batching) {
      m_grid->BeginBatch();
      m_batching = true;
      m_batchStart = std::chrono::steady_clock::now();
      m_batchEnd.StartOnce(int(kPaintInterval.count()));
    }
    const int index = m_grid->AppendEmptyRow();
    // Surplus cells are dropped, and a short row leaves its last columns as they are.
    const int cells = std::min(row.GetCellCount(), m_grid->GetNumberCols());
    for (int column = 0; column < cells; ++column) {
      const ST_GRID_CELL& cell = row.GetCell(column);
      m_grid->SetCellValue(index, column, ToWx(GetCellValueText(cell)));
      m_grid->SetCellImage(index, column, cell.nImage);
      m_grid->SetReadOnly(index, column, !cell.bEditable);
    }
    // During a steady stream this check ends the batch; the timer covers the pause after the last
    // row.
    if (std::chrono::steady_clock::now() - m_batchStart >= kPaintInterval) EndPaintBatch();
  });
}
