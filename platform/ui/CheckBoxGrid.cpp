#include "CheckBoxGrid.h"

#include <wx/dc.h>
#include <wx/renderer.h>

#include <algorithm>

namespace {

constexpr int kBoxColumnWidth = 24;

int BoxFlags(int state) {
  if (state == 1) return wxCONTROL_CHECKED;
  if (state == 2) return wxCONTROL_UNDETERMINED;
  return 0;
}

wxRect BoxIn(wxWindow* window, const wxRect& rect) {
  const wxSize size = wxRendererNative::Get().GetCheckBoxSize(window);
  return wxRect(rect.x + (rect.width - size.x) / 2, rect.y + (rect.height - size.y) / 2, size.x, size.y);
}

class RowBoxRenderer : public wxGridRowHeaderRendererDefault {
 public:
  explicit RowBoxRenderer(const CCheckBoxGrid& grid) : m_grid(grid) {}
  void DrawLabel(const wxGrid& grid, wxDC& dc, const wxString&, const wxRect& rect, int, int, int) const override {
    const int row = grid.YToRow(rect.y + rect.height / 2, true);
    auto* window = const_cast<wxGrid*>(&grid);
    wxRendererNative::Get().DrawCheckBox(window, dc, BoxIn(window, rect), BoxFlags(m_grid.IsRowChecked(row) ? 1 : 0));
  }

 private:
  const CCheckBoxGrid& m_grid;
};

class CornerBoxRenderer : public wxGridCornerHeaderRendererDefault {
 public:
  explicit CornerBoxRenderer(const CCheckBoxGrid& grid) : m_grid(grid) {}
  void DrawBorder(const wxGrid& grid, wxDC& dc, wxRect& rect) const override {
    wxGridCornerHeaderRendererDefault::DrawBorder(grid, dc, rect);
    auto* window = const_cast<wxGrid*>(&grid);
    wxRendererNative::Get().DrawCheckBox(window, dc, BoxIn(window, rect), BoxFlags(m_grid.GetShownHeaderState()));
  }

 private:
  const CCheckBoxGrid& m_grid;
};

}  // namespace

CCheckBoxGrid::CCheckBoxGrid(wxWindow* parent, wxWindowID id) : CReportGrid(parent, id) {
  SetRowLabelSize(kBoxColumnWidth);
  SetRowLabelRenderer(new RowBoxRenderer(*this));
  SetCornerLabelRenderer(new CornerBoxRenderer(*this));
  Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &CCheckBoxGrid::OnLabelClick, this);
  EnableHeaderSorting(false);
}

bool CCheckBoxGrid::IsRowChecked(int row) const {
  return row >= 0 && size_t(row) < m_checks.size() && m_checks[size_t(row)];
}

void CCheckBoxGrid::SetRowChecked(int row, bool checked) {
  if (row < 0 || row >= GetNumberRows()) return;
  if (m_checks.size() <= size_t(row)) m_checks.resize(size_t(row) + 1, 0);
  m_checks[size_t(row)] = checked;
  GetGridRowLabelWindow()->Refresh();
}

bool CCheckBoxGrid::HasCheckedRow() const {
  for (int row = 0; row < GetNumberRows(); ++row)
    if (IsRowChecked(row)) return true;
  return false;
}

void CCheckBoxGrid::ShowHeaderState(int state) {
  m_nShownHeaderState = state;
  GetGridCornerLabelWindow()->Refresh();
}

int CCheckBoxGrid::CountedState() const {
  const int rows = GetNumberRows();
  int checked = 0;
  for (int row = 0; row < rows; ++row) checked += IsRowChecked(row);
  return (rows == 0 || checked == 0) ? 0 : checked == rows ? 1 : 2;
}

void CCheckBoxGrid::UpdateHeaderCheck() {
  m_nCountedRows = GetNumberRows();
  m_nHeaderState = CountedState();
  ShowHeaderState(m_nHeaderState);
}

void CCheckBoxGrid::ShowCountedHeaderState() { ShowHeaderState(CountedState()); }

void CCheckBoxGrid::SetAllRowsChecked(bool checked) {
  m_nCountedRows = GetNumberRows();
  m_checks.assign(size_t(m_nCountedRows), checked);
  GetGridRowLabelWindow()->Refresh();
}

void CCheckBoxGrid::CheckNewRows() {
  if (m_nHeaderState == 2) m_nHeaderState = 1;
  for (int row = m_nCountedRows; row < GetNumberRows(); ++row) SetRowChecked(row, m_nHeaderState != 0);
  m_nCountedRows = GetNumberRows();
  UpdateHeaderCheck();
}

void CCheckBoxGrid::OnRowCheckClicked(int row) {
  SetRowChecked(row, !IsRowChecked(row));
  UpdateHeaderCheck();
  m_nHeaderState = IsRowChecked(row) ? 1 : 0;  // the display keeps the count
}

void CCheckBoxGrid::OnHeaderCheckClicked() {
  int state = 0;
  switch (m_nShownHeaderState) {
    case 1: state = 0; break;
    case 0: state = 1; break;
    default: state = m_nHeaderState != 0 ? 1 : 0; break;
  }
  m_nHeaderState = state;
  ShowHeaderState(state);
  SetAllRowsChecked(state != 0);
}

void CCheckBoxGrid::RemoveAllRows() {
  CReportGrid::RemoveAllRows();
  m_checks.clear();
}

void CCheckBoxGrid::RemoveSelectedRows() {
  wxArrayInt rows = GetSelectedRows();
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  ClearSelection();
  for (int row : rows) {
    if (size_t(row) < m_checks.size()) m_checks.erase(m_checks.begin() + row);
    DeleteRow(row);
  }
}

void CCheckBoxGrid::OnLabelClick(wxGridEvent& event) {
  if (event.GetCol() >= 0) {
    event.Skip();  // a column header: sorting and moving as usual
    return;
  }
  if (event.GetRow() < 0) OnHeaderCheckClicked();
  else OnRowCheckClicked(event.GetRow());
}
