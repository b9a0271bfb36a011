#include "ReportGrid.h"

#include <wx/dc.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// Draws a cell's image, then its text to the right of the image.
class ImageTextRenderer : public wxGridCellStringRenderer {
 public:
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override {
    auto& report = static_cast<CReportGrid&>(grid);
    const int image = report.GetCellImage(row, col);
    wxImageList* images = report.GetRowImageList();
    if (image < 0 || !images || image >= images->GetImageCount()) {
      wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
      return;
    }
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);  // background
    int width = 0, height = 0;
    images->GetSize(image, width, height);
    const bool textless = grid.GetCellValue(row, col).empty();
    const int x = textless ? rect.x + (rect.width - width) / 2 : rect.x + 2;
    dc.SetClippingRegion(rect);
    images->Draw(image, dc, x, rect.y + (rect.height - height) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
    dc.DestroyClippingRegion();
    if (textless) return;
    wxRect textRect = rect;
    textRect.x += width + 4;
    textRect.width -= width + 4;
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), textRect, wxALIGN_LEFT, wxALIGN_CENTRE);
  }
  wxGridCellRenderer* Clone() const override { return new ImageTextRenderer; }
};

// Shows a column's header image in place of its name.
class HeaderImageRenderer : public wxGridColumnHeaderRendererDefault {
 public:
  explicit HeaderImageRenderer(const CReportGrid& grid, wxImageList* const& images)
      : m_grid(grid), m_images(images) {}
  void DrawLabel(const wxGrid& grid, wxDC& dc, const wxString& value, const wxRect& rect, int horizAlign,
                 int vertAlign, int textOrientation) const override {
    const int column = grid.XToCol(rect.x + rect.width / 2, true);
    const int image = m_grid.GetHeaderImage(column);
    if (image < 0 || !m_images || image >= m_images->GetImageCount()) {
      wxGridColumnHeaderRendererDefault::DrawLabel(grid, dc, value, rect, horizAlign, vertAlign, textOrientation);
      return;
    }
    int width = 0, height = 0;
    m_images->GetSize(image, width, height);
    m_images->Draw(image, dc, rect.x + (rect.width - width) / 2,
                                              rect.y + (rect.height - height) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
  }

 private:
  const CReportGrid& m_grid;
  wxImageList* const& m_images;
};

class ReportAttrProvider : public wxGridCellAttrProvider {
 public:
  ReportAttrProvider(const CReportGrid& grid, wxImageList* const& images) : m_grid(grid), m_header(grid, images) {}
  const wxGridColumnHeaderRenderer& GetColumnHeaderRenderer(int) override { return m_header; }
  const wxGridRowHeaderRenderer& GetRowHeaderRenderer(int row) override {
    const wxGridRowHeaderRenderer* own = m_grid.GetRowLabelRenderer();
    return own ? *own : wxGridCellAttrProvider::GetRowHeaderRenderer(row);
  }
  const wxGridCornerHeaderRenderer& GetCornerRenderer() override {
    const wxGridCornerHeaderRenderer* own = m_grid.GetCornerLabelRenderer();
    return own ? *own : wxGridCellAttrProvider::GetCornerRenderer();
  }

 private:
  const CReportGrid& m_grid;
  HeaderImageRenderer m_header;
};

}  // namespace

CReportGrid::CReportGrid(wxWindow* parent, wxWindowID id) : wxGrid(parent, id) {
  CreateGrid(0, 0, wxGridSelectRows);
  GetTable()->SetAttrProvider(new ReportAttrProvider(*this, m_headerImages));
  EnableEditing(false);
  HideRowLabels();
  DisableDragRowSize();
  EnableDragColMove(true);
  SetCellHighlightPenWidth(0);
  SetDefaultRenderer(new ImageTextRenderer);
  SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
  wxWindow* header = GetGridColLabelWindow();
  header->Bind(wxEVT_LEFT_DOWN, &CReportGrid::OnHeaderDown, this);
  header->Bind(wxEVT_MOTION, &CReportGrid::OnHeaderMotion, this);
  header->Bind(wxEVT_LEFT_UP, &CReportGrid::OnHeaderUp, this);
  header->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_pressedColumn = -1; });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    m_keyDown = true;
    event.Skip();
  });
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
    m_keyDown = false;
    event.Skip();
  });
  Bind(wxEVT_GRID_SELECT_CELL, &CReportGrid::OnCursorMovedByKey, this);
}

int CReportGrid::AddColumn(const wxString& name, int width, bool fixedWidth, int headerImage) {
  AppendCols(1);
  const int column = GetNumberCols() - 1;
  SetColLabelValue(column, name);
  SetColSize(column, width);
  if (fixedWidth) DisableColResize(column);
  m_headerImageOf.push_back(headerImage);
  for (auto& images : m_cellImages) images.resize(size_t(GetNumberCols()), -1);
  return column;
}

int CReportGrid::GetHeaderImage(int column) const {
  return column >= 0 && size_t(column) < m_headerImageOf.size() ? m_headerImageOf[size_t(column)] : -1;
}

int CReportGrid::AppendEmptyRow() {
  AppendRows(1);
  m_cellImages.emplace_back(size_t(GetNumberCols()), -1);
  return GetNumberRows() - 1;
}

void CReportGrid::SetCellImage(int row, int column, int image) {
  if (row < 0 || column < 0 || row >= GetNumberRows() || column >= GetNumberCols()) return;
  m_cellImages[size_t(row)][size_t(column)] = image;
}

int CReportGrid::GetCellImage(int row, int column) const {
  if (row < 0 || column < 0 || size_t(row) >= m_cellImages.size()) return -1;
  const auto& images = m_cellImages[size_t(row)];
  return size_t(column) < images.size() ? images[size_t(column)] : -1;
}

void CReportGrid::RemoveAllRows() {
  ClearSelection();
  if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
  m_cellImages.clear();
}

void CReportGrid::DeleteRow(int row) {
  if (row < 0 || row >= GetNumberRows()) return;
  DeleteRows(row, 1);
  if (size_t(row) < m_cellImages.size()) m_cellImages.erase(m_cellImages.begin() + row);
}

int CReportGrid::GetFirstSelectedRow() const {
  const wxArrayInt rows = GetSelectedRows();
  if (rows.empty()) return -1;
  return *std::min_element(rows.begin(), rows.end());
}

wxString CReportGrid::GetSortKey(int row, int column) const {
  const wxString text = GetCellValue(row, column);
  return text.empty() ? wxString::Format("%08d", GetCellImage(row, column) + 1) : text.Lower();
}

void CReportGrid::SortByColumn(int column, bool ascending) {
  const int rows = GetNumberRows(), columns = GetNumberCols();
  if (column < 0 || column >= columns) return;
  SetSortingColumn(column, ascending);
  if (rows < 2) return;
  std::vector<int> order(static_cast<size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::vector<wxString> keys(static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) keys[size_t(row)] = GetSortKey(row, column);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
  });
  std::vector<std::vector<wxString>> texts(static_cast<size_t>(rows), std::vector<wxString>(static_cast<size_t>(columns)));
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) texts[size_t(row)][size_t(col)] = GetCellValue(row, col);
  std::vector<std::vector<int>> images = m_cellImages;
  BeginBatch();
  for (int row = 0; row < rows; ++row) {
    const int from = order[size_t(row)];
    for (int col = 0; col < columns; ++col) SetCellValue(row, col, texts[size_t(from)][size_t(col)]);
    m_cellImages[size_t(row)] = images[size_t(from)];
  }
  EndBatch();
  ClearSelection();
  OnRowsReordered();
}

int CReportGrid::HeaderColumnAt(int x) const {
  int unscrolled = 0;
  CalcUnscrolledPosition(x, 0, &unscrolled, nullptr);
  return XToCol(unscrolled, true);
}

void CReportGrid::OnHeaderDown(wxMouseEvent& event) {
  int unscrolled = 0;
  CalcUnscrolledPosition(event.GetX(), 0, &unscrolled, nullptr);
  const int edge = XToEdgeOfCol(unscrolled);
  const int column = HeaderColumnAt(event.GetX());
  if ((edge >= 0 && CanDragColSize(edge)) || column < 0) {
    event.Skip();
    return;
  }
  m_pressedColumn = column;
  m_pressX = event.GetX();
  m_draggingColumn = false;
  GetGridColLabelWindow()->CaptureMouse();
}

void CReportGrid::OnHeaderMotion(wxMouseEvent& event) {
  if (m_pressedColumn < 0) {
    event.Skip();
    return;
  }
  if (std::abs(event.GetX() - m_pressX) > 3) m_draggingColumn = true;
}

void CReportGrid::OnHeaderUp(wxMouseEvent& event) {
  if (m_pressedColumn < 0) {
    event.Skip();
    return;
  }
  const int pressed = m_pressedColumn;
  m_pressedColumn = -1;
  if (GetGridColLabelWindow()->HasCapture()) GetGridColLabelWindow()->ReleaseMouse();
  const int target = HeaderColumnAt(event.GetX());
  if (!m_draggingColumn) {
    if (target == pressed && m_sortOnHeaderClick) SortByColumn(pressed, !(IsSortingBy(pressed) && IsSortOrderAscending()));
    return;
  }
  if (target < 0 || target == pressed) return;
  SetColPos(pressed, GetColPos(target));
  ForceRefresh();
}

void CReportGrid::OnCursorMovedByKey(wxGridEvent& event) {
  event.Skip();
  if (m_keyDown && event.GetRow() >= 0 && !IsSelection()) SelectRow(event.GetRow());
}
