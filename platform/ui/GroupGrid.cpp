#include "GroupGrid.h"

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace {

// The button inside a cell's rectangle, a little inset so that neighbouring buttons stay apart.
wxRect ButtonIn(const wxRect& cell) { return cell.Deflate(2, 1); }

class ButtonRenderer : public wxGridCellStringRenderer {
 public:
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override {
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);  // background
    const wxRect button = ButtonIn(rect);
    wxRendererNative::Get().DrawPushButton(&grid, dc, button, 0);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    dc.SetFont(attr.GetFont());
    grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), button, wxALIGN_CENTRE, wxALIGN_CENTRE);
  }
  wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
    wxSize size = wxGridCellStringRenderer::GetBestSize(grid, attr, dc, row, col);
    return wxSize(size.x + 16, size.y + 6);
  }
  wxGridCellRenderer* Clone() const override { return new ButtonRenderer; }
};

}  // namespace

CGroupGrid::CGroupGrid(wxWindow* parent, wxWindowID id) : CReportGrid(parent, id) {
  SetDefaultRowSize(GetDefaultRowSize() + 4, true);
  Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CGroupGrid::OnCellClick, this);
  // Sorting would tear rows away from their group.
  Bind(wxEVT_GRID_COL_SORT, [](wxGridEvent& event) { event.Veto(); });
}

int CGroupGrid::AppendGroupRow(const wxString& text) {
  const int row = AppendEmptyRow();
  m_groupRows.insert(row);
  SetCellValue(row, 0, text);
  if (GetNumberCols() > 1) SetCellSize(row, 0, 1, GetNumberCols());
  wxGridCellAttr* attr = new wxGridCellAttr;
  attr->SetFont(GetDefaultCellFont().Bold());
  attr->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetRowAttr(row, attr);
  return row;
}

void CGroupGrid::SetCellButton(int row, int column) {
  if (row < 0 || column < 0 || row >= GetNumberRows() || column >= GetNumberCols()) return;
  m_buttons.insert({row, column});
  SetCellRenderer(row, column, new ButtonRenderer);
}

bool CGroupGrid::PressCellButton(int row, int column) {
  if (!HasCellButton(row, column)) return false;
  if (m_onButton) m_onButton(row, column);
  return true;
}

wxRect CGroupGrid::GetCellButtonRect(int row, int column) const {
  wxRect cell = CellToRect(row, column);
  int x = 0, y = 0;
  CalcScrolledPosition(cell.x, cell.y, &x, &y);
  cell.SetPosition(GetGridWindow()->ClientToScreen(wxPoint(x, y)));
  return ButtonIn(cell);
}

void CGroupGrid::RemoveAllRows() {
  CReportGrid::RemoveAllRows();
  m_groupRows.clear();
  m_buttons.clear();
}

void CGroupGrid::OnCellClick(wxGridEvent& event) {
  event.Skip();  // the row is selected as usual
  // The button fills its cell: a click in the cell presses it, once the click's handling is done.
  const int row = event.GetRow(), column = event.GetCol();
  if (HasCellButton(row, column)) CallAfter([this, row, column] { PressCellButton(row, column); });
}
