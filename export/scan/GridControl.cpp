#include "GridControl.h"

#include <string>

CString GetCellValueText(const ST_GRID_CELL& cell) {
    if (const CString* text = std::get_if<CString>(&cell.value)) return *text;
    if (const int* number = std::get_if<int>(&cell.value)) return CString(std::to_string(*number));
    return CString();
}

ST_GRID_CELL* CGridRow::Cell(int column) {
    return column >= 0 && column < GetCellCount() ? &m_cells[size_t(column)] : nullptr;
}

void CGridRow::SetImage(int column, int image) {
    if (ST_GRID_CELL* cell = Cell(column)) cell->nImage = image;
}

void CGridRow::SetText(int column, const CString& text) {
    if (ST_GRID_CELL* cell = Cell(column)) cell->value = text;
}

void CGridRow::SetInteger(int column, int value) {
    if (ST_GRID_CELL* cell = Cell(column)) cell->value = value;
}

void CGridRow::SetEditable(int column, bool editable) {
    if (ST_GRID_CELL* cell = Cell(column)) cell->bEditable = editable;
}
