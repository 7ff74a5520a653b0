#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <quibo/Controls.h>

enum class TGridOption : std::uint8_t {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
    goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
    goAlwaysShowEditor, goThumbTracking
};
using enum TGridOption;

// A set of grid options.
class TGridOptions {
public:
    constexpr TGridOptions() = default;
    constexpr TGridOptions(std::initializer_list<TGridOption> items)
    {
        for (auto item : items) FBits |= Bit(item);
    }
    constexpr bool Contains(TGridOption item) const { return (FBits & Bit(item)) != 0; }
    constexpr void Include(TGridOption item) { FBits |= Bit(item); }
    constexpr void Exclude(TGridOption item) { FBits &= static_cast<std::uint16_t>(~Bit(item)); }
    constexpr bool operator==(const TGridOptions&) const = default;

private:
    static constexpr std::uint16_t Bit(TGridOption item) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(item)); }
    std::uint16_t FBits = 0;
};

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

// A grid of texts. The first FixedCols columns and FixedRows rows are
// headings; the current cell (Col, Row) is always outside them. A new grid
// has no current cell (Col and Row are -1) until the user picks one or the
// app sets one, so that nothing is acted on by mistake. Cells keep their
// texts when the grid grows or shrinks around them.
class QB_API TStringGrid : public TWinControl {
    QB_CLASS(TStringGrid, TWinControl)

    explicit TStringGrid(TComponent* AOwner);

    // At least 1; fewer columns than fixed ones reduce FixedCols.
    int ColCount() const { return FColCount; }
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    // Must stay below the count: std::invalid_argument otherwise.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value);

    // std::out_of_range outside the grid.
    const std::string& Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const std::string& value);

    // Setting a default resets every column width (row height) to it.
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    int ColWidths(int index) const { return FColWidths.at(static_cast<std::size_t>(index)); }
    void SetColWidths(int index, int value) { FColWidths.at(static_cast<std::size_t>(index)) = value; Changed(); }
    int RowHeights(int index) const { return FRowHeights.at(static_cast<std::size_t>(index)); }
    void SetRowHeights(int index, int value) { FRowHeights.at(static_cast<std::size_t>(index)) = value; Changed(); }

    // The current cell, -1 for none. Moving asks OnSelectCell first; a cell
    // outside the non-fixed area throws std::out_of_range. Setting one of
    // the two while there is none takes the first non-fixed one of the other.
    int Col() const { return FCol; }
    void SetCol(int value) { FocusCell(value, FRow < 0 ? FFixedRows : FRow); Changed(); }
    int Row() const { return FRow; }
    void SetRow(int value) { FocusCell(FCol < 0 ? FFixedCols : FCol, value); Changed(); }
    bool HasCurrentCell() const { return FRow >= 0; }
    // Moves to both at once, asking OnSelectCell once; false when refused.
    bool FocusCell(int ACol, int ARow);

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value) { FOptions = value; Changed(); }

    TEventProperty<TSelectCellEvent> OnSelectCell;

private:
    void Resize(int cols, int rows);

    int FColCount = 0;
    int FRowCount = 0;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    int FCol = -1;
    int FRow = -1;
    std::vector<std::vector<std::string>> FCells;  // [row][col]
    std::vector<int> FColWidths;
    std::vector<int> FRowHeights;
    TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
};
