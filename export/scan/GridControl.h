// The grids that folder walks fill: the main window's item list and the folder grid of the folder
// search. The grids themselves belong to the user interface; walks see them through this
// interface, and build each row as a value that the grid takes over whole.
//
// Walks call a grid from their own thread. An implementation over a window toolkit hands each
// call to the toolkit's thread and keeps the rows in the order they were appended.
#pragma once
#include <variant>
#include <vector>

#include "CString.h"

// One cell of a new row: an image index, a text or an integer value, and whether the user may
// edit it. A cell nobody set stays blank and editable.
struct ST_GRID_CELL {
    int nImage = -1;  // -1: no image
    std::variant<std::monostate, CString, int> value;
    bool bEditable = true;
};

// A cell's value as the grid shows it: the text, an integer's decimal digits, or "".
CString GetCellValueText(const ST_GRID_CELL& cell);

// A row being built, with one cell per column of the grid that created it. Columns outside the
// row are ignored.
class CGridRow {
public:
    explicit CGridRow(int columns) : m_cells(size_t(columns < 0 ? 0 : columns)) {}

    void SetImage(int column, int image);
    void SetText(int column, const CString& text);
    void SetInteger(int column, int value);
    void SetEditable(int column, bool editable);

    int GetCellCount() const { return int(m_cells.size()); }
    const ST_GRID_CELL& GetCell(int column) const { return m_cells.at(size_t(column)); }

private:
    ST_GRID_CELL* Cell(int column);
    std::vector<ST_GRID_CELL> m_cells;
};

class IGridControl {
public:
    virtual ~IGridControl() = default;

    virtual int GetColumnCount() const = 0;
    virtual int GetRowCount() const = 0;
    // The value of one column in every row, in row order, as text (an integer as its decimal
    // digits, a blank cell as "").
    virtual std::vector<CString> GetColumnTexts(int column) const = 0;
    // Adds the row at the end and asks for a layout refresh.
    virtual void AppendRow(const CGridRow& row) = 0;

    // A new row with as many cells as the grid has columns.
    CGridRow CreateRow() const { return CGridRow(GetColumnCount()); }
};
