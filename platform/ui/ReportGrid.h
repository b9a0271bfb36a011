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
  // Sorts the rows by the column's text (image index for cells without text).
  void SortByColumn(int column, bool ascending);

  wxImageList* GetRowImageList() const { return m_rowImages; }
  // Renderers of the row labels and the corner; null: the default ones.
  const wxGridRowHeaderRenderer* GetRowLabelRenderer() const { return m_rowLabels.get(); }
  const wxGridCornerHeaderRenderer* GetCornerLabelRenderer() const { return m_corner.get(); }

 protected:
  // The grid takes the renderers over.
  void SetRowLabelRenderer(wxGridRowHeaderRenderer* renderer) { m_rowLabels.reset(renderer); }
  void SetCornerLabelRenderer(wxGridCornerHeaderRenderer* renderer) { m_corner.reset(renderer); }

 private:
  void OnSortRequest(wxGridEvent& event);

  wxImageList* m_headerImages = nullptr;
  wxImageList* m_rowImages = nullptr;
  std::vector<int> m_headerImageOf;            // per column
  std::vector<std::vector<int>> m_cellImages;  // per row, per column
  std::unique_ptr<wxGridRowHeaderRenderer> m_rowLabels;
  std::unique_ptr<wxGridCornerHeaderRenderer> m_corner;
};
