// The kit's report control over wxGrid: read-only rows selected whole, columns of fixed or
// resizable width (a fixed column of width 0 stays hidden), header images instead of names,
// cells with an image of the row image list before their text, columns the user may drag, and
// click-to-sort on the header. GUI thread only.
#pragma once
#include <wx/grid.h>
#include <wx/imaglist.h>

#include <memory>
#include <vector>

class CReportGrid : public wxGrid {
 public:
  CReportGrid(wxWindow* parent, wxWindowID id);

  // The image lists are the caller's and must outlive the grid.
  void SetHeaderImageList(wxImageList* images) { m_headerImages = images; }
  void SetRowImageList(wxImageList* images) { m_rowImages = images; }

  // headerImage -1 shows the name.
  int AddColumn(const wxString& name, int width, bool fixedWidth, int headerImage = -1);
  int GetHeaderImage(int column) const;

  // Appends an empty row and returns its index.
  int AppendEmptyRow();
  void SetCellImage(int row, int column, int image);
  int GetCellImage(int row, int column) const;  // -1 when none

  virtual void RemoveAllRows();
  void DeleteRow(int row);
  // The selected row with the lowest index; -1 when no row is selected.
  int GetFirstSelectedRow() const;
  // Whether a click on a column header sorts the rows (on by default).
  void EnableHeaderSorting(bool enable) { m_sortOnHeaderClick = enable; }
  // Sorts the rows by the column's sort key and shows the column as the sorting one.
  void SortByColumn(int column, bool ascending);

  wxImageList* GetRowImageList() const { return m_rowImages; }
  // Renderers of the row labels and the corner; null: the default ones.
  const wxGridRowHeaderRenderer* GetRowLabelRenderer() const { return m_rowLabels.get(); }
  const wxGridCornerHeaderRenderer* GetCornerLabelRenderer() const { return m_corner.get(); }

 protected:
  // The text a row is sorted by in the column: by default the lower-case text, or the image
  // index for a cell without text.
  virtual wxString GetSortKey(int row, int column) const;
  // Called after a sort has put the rows in a new order.
  virtual void OnRowsReordered() {}
  // The grid takes the renderers over.
  void SetRowLabelRenderer(wxGridRowHeaderRenderer* renderer) { m_rowLabels.reset(renderer); }
  void SetCornerLabelRenderer(wxGridCornerHeaderRenderer* renderer) { m_corner.reset(renderer); }

 private:
  // The header: a click sorts by the column (again: the other way), a drag moves the column; a
  // press on a column's edge is left to the grid's resizing.
  void OnHeaderDown(wxMouseEvent& event);
  void OnHeaderMotion(wxMouseEvent& event);
  void OnHeaderUp(wxMouseEvent& event);
  int HeaderColumnAt(int x) const;
  // The arrow keys move the grid's cursor and clear the selection: the cursor's row becomes the
  // selection.
  void OnCursorMovedByKey(wxGridEvent& event);

  bool m_sortOnHeaderClick = true;
  int m_pressedColumn = -1;
  int m_pressX = 0;
  bool m_draggingColumn = false;
  bool m_keyDown = false;

  wxImageList* m_headerImages = nullptr;
  wxImageList* m_rowImages = nullptr;
  std::vector<int> m_headerImageOf;            // per column
  std::vector<std::vector<int>> m_cellImages;  // per row, per column
  std::unique_ptr<wxGridRowHeaderRenderer> m_rowLabels;
  std::unique_ptr<wxGridCornerHeaderRenderer> m_corner;
};
