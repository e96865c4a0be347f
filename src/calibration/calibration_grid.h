// The calibration editor's grid "grdCalibrate": a table widget with one fixed header row and
// one fixed header column, addressed in the grid's own numbering (row 0 and column 0 the headers).
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QAbstractButton;
class QTableWidget;
class QWidget;

namespace kestrova {

// Row 0 is the table's horizontal header and column 0 its vertical header, so both stay in
// view while the cells scroll; cell (row, col) of the grid is table cell (row - 1, col - 1).
// Every other cell is a text the user can select and edit by typing.
class CalibrationGrid final : public QObject {
  Q_OBJECT
 public:
  // Builds the table widget as a child of `parent`, with `columns` grid columns (headers
  // included) of `columnWidthTwips` each. The adapter lives as long as the table.
  CalibrationGrid(QWidget* parent, int columns, int columnWidthTwips);

  QTableWidget* Table() const { return table_; }

  // The row count, header row included. New rows are empty.
  int Rows() const;
  void SetRows(int rows);
  int Cols() const;

  // The text of a cell, header cells included; empty outside the grid.
  QString TextMatrix(int row, int col) const;
  void SetTextMatrix(int row, int col, const QString& text);

  // The current cell. Row 0 / column 0 when there is none.
  int Row() const;
  int Col() const;
  // Moves the current cell to `row` in the same column.
  void SetRow(int row);
  // Moves the current cell to (row, col); header cells are not current cells.
  void SetCurrentCell(int row, int col);
  // Scrolls so that the cell is in view.
  void ShowCell(int row, int col);

  // Asked before a text typed into cell (row, col) is taken; a false answer keeps the cell's
  // text as it was. Unset, every text is taken.
  std::function<bool(int row, int col, const QString& typed)> acceptTyped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintCorner();
  // Ctrl+Tab and Ctrl+Shift+Tab: Tab moves between the cells, these move out of the grid.
  void LeaveGrid(bool forward);

  QTableWidget* table_ = nullptr;
  QAbstractButton* corner_ = nullptr;  // the header cell (0, 0)
  QString cornerText_;
};

}  // namespace kestrova
