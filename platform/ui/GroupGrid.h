// A report grid whose rows can be gathered under group rows (a full-width row that shows the
// group's text) and whose cells can carry a push button showing the cell's text; pressing it
// calls the grid's button handler with the cell. Rows keep the order they were added in.
#pragma once
#include <functional>
#include <set>
#include <utility>

#include "ReportGrid.h"

class CGroupGrid : public CReportGrid {
 public:
  CGroupGrid(wxWindow* parent, wxWindowID id);

  // Add the columns first: a group row spans the columns there are.
  int AppendGroupRow(const wxString& text);
  bool IsGroupRow(int row) const { return m_groupRows.count(row) != 0; }

  void SetCellButton(int row, int column);
  bool HasCellButton(int row, int column) const { return m_buttons.count({row, column}) != 0; }
  using ButtonHandler = std::function<void(int row, int column)>;
  void SetButtonHandler(ButtonHandler handler) { m_onButton = std::move(handler); }
  // Presses the cell's button as a click does; false when the cell has none.
  bool PressCellButton(int row, int column);
  // The screen rectangle of a cell's button.
  wxRect GetCellButtonRect(int row, int column) const;

  void RemoveAllRows() override;

 private:
  void OnCellClick(wxGridEvent& event);

  std::set<int> m_groupRows;
  std::set<std::pair<int, int>> m_buttons;
  ButtonHandler m_onButton;
};
