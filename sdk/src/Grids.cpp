/*
 * A string grid whose cells, column widths and row heights are resized together. At least one
 * column and one row always remain, and the fixed rows and columns always leave one movable cell.
 * When there is a current cell it stays outside the fixed area. FocusCell moves it and lets
 * OnSelectCell veto the move.
 */
#include <quibo/Grids.h>

#include <algorithm>
#include <stdexcept>

TStringGrid::TStringGrid(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    Resize(5, 5);
}

void TStringGrid::Resize(int cols, int rows)
{
    Changed();
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    FCells.resize(static_cast<std::size_t>(rows));
    for (auto& row : FCells) row.resize(static_cast<std::size_t>(cols));
    // Existing columns keep their widths; only new columns take the default.
    FColWidths.resize(static_cast<std::size_t>(cols), FDefaultColWidth);
    FRowHeights.resize(static_cast<std::size_t>(rows), FDefaultRowHeight);
    FColCount = cols;
    FRowCount = rows;
    // Example: with 3 fixed columns, shrinking to 2 columns leaves 1 fixed column.
    FFixedCols = std::min(FFixedCols, cols - 1);
    FFixedRows = std::min(FFixedRows, rows - 1);
    if (HasCurrentCell()) {
        FCol = std::clamp(FCol, FFixedCols, cols - 1);
        FRow = std::clamp(FRow, FFixedRows, rows - 1);
    }
}

void TStringGrid::SetColCount(int value)
{
    Changed();
    Resize(value, FRowCount);
}

void TStringGrid::SetRowCount(int value)
{
    Changed();
    Resize(FColCount, value);
}

void TStringGrid::SetFixedCols(int value)
{
    Changed();
    // Rejected before anything changes, so the grid keeps at least one non-fixed column.
    if (value < 0 || value >= FColCount) throw std::invalid_argument("TStringGrid: fixed columns must be fewer than columns");
    FFixedCols = value;
    // A current cell inside the new fixed area is pushed to the first movable column.
    if (HasCurrentCell()) FCol = std::max(FCol, value);
}

void TStringGrid::SetFixedRows(int value)
{
    Changed();
    if (value < 0 || value >= FRowCount) throw std::invalid_argument("TStringGrid: fixed rows must be fewer than rows");
    FFixedRows = value;
    if (HasCurrentCell()) FRow = std::max(FRow, value);
}

const std::string& TStringGrid::Cells(int ACol, int ARow) const
{
    if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) throw std::out_of_range("TStringGrid: cell out of range");
    return FCells[static_cast<std::size_t>(ARow)][static_cast<std::size_t>(ACol)];
}

void TStringGrid::SetCells(int ACol, int ARow, const std::string& value)
{
    Changed();
    // Goes through Cells for the bounds check; the string itself belongs to this non-const grid.
    const_cast<std::string&>(Cells(ACol, ARow)) = value;
}

void TStringGrid::SetDefaultColWidth(int value)
{
    Changed();
    FDefaultColWidth = value;
    // Overwrites every column's width, including widths that were set one by one.
    FColWidths.assign(FColWidths.size(), value);
}

void TStringGrid::SetDefaultRowHeight(int value)
{
    Changed();
    FDefaultRowHeight = value;
    FRowHeights.assign(FRowHeights.size(), value);
}

bool TStringGrid::FocusCell(int ACol, int ARow)
{
    Changed();
    if (ACol < FFixedCols || ACol >= FColCount || ARow < FFixedRows || ARow >= FRowCount)
        throw std::out_of_range("TStringGrid: the current cell must be a non-fixed cell");
    // Focusing the current cell again succeeds without asking OnSelectCell.
    if (ACol == FCol && ARow == FRow) return true;
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, canSelect);
    // A veto leaves the current cell unchanged and returns false.
    if (!canSelect) return false;
    FCol = ACol;
    FRow = ARow;
    return true;
}
