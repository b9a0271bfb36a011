// A report grid with a check box before every row (drawn in the row label) and a select-all box
// in the corner of the header with three states: 0 none checked, 1 all checked, 2 some checked.
// A click on a row's box toggles it; a click on the header's box checks or unchecks every row.
// Rows keep their order (no sorting), so row indexes stay what the caller appended.
#pragma once
#include <vector>

#include "ReportGrid.h"

class CCheckBoxGrid : public CReportGrid {
 public:
  CCheckBoxGrid(wxWindow* parent, wxWindowID id);

  bool IsRowChecked(int row) const;
  void SetRowChecked(int row, bool checked);

  // The state the header shows, and the state the next header click starts from.
  int GetHeaderState() const { return m_nHeaderState; }
  int GetShownHeaderState() const { return m_nShownHeaderState; }

  // Counts the rows' states into the header.
  void UpdateHeaderCheck();
  // Shows the rows' counted state in the header box, keeping the header's state and the count of
  // rows that later new rows are taken from.
  void ShowCountedHeaderState();
  void SetAllRowsChecked(bool checked);
  // Rows added since the last count take the header's state (a mixed header counts as checked).
  void CheckNewRows();
  bool HasSelectedRow() const { return GetFirstSelectedRow() >= 0; }
  bool HasCheckedRow() const;

  void OnRowCheckClicked(int row);
  void OnHeaderCheckClicked();

  void RemoveAllRows() override;
  // Removes the selected rows, keeping the others' check states.
  void RemoveSelectedRows();

 private:
  void OnLabelClick(wxGridEvent& event);
  void ShowHeaderState(int state);
  int CountedState() const;  // 0 none, 1 all, 2 some rows checked

  std::vector<char> m_checks;  // per row; rows beyond the end are unchecked
  int m_nHeaderState = 1;
  int m_nShownHeaderState = 1;
  int m_nCountedRows = 0;
};
