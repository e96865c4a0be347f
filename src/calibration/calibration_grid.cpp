// The calibration editor's grid "grdCalibrate": a table widget with one fixed header row and
// one fixed header column, addressed in the grid's own numbering (row 0 and column 0 the headers).
#include "calibration/calibration_grid.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "ui/twips.h"

namespace kestrova {

namespace {

// A lower bound, not a fixed height: 255 twips of 1/1440 inch are 17 pixels at 96 dpi, and the
// constructor takes more where the font needs it.
constexpr int kRowHeightTwips = 255;

QTableWidgetItem* NewHeaderItem() { return new QTableWidgetItem(QString()); }

// Takes what was typed into a cell only when the grid's owner accepts it.
class CheckedCellDelegate final : public QStyledItemDelegate {
 public:
  // Keeps a reference to the grid, not a copy of its callback, so acceptTyped may be set or
  // replaced after the delegate is installed.
  CheckedCellDelegate(const CalibrationGrid& grid, QObject* parent)
      : QStyledItemDelegate(parent), grid_(grid) {}

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    // Returning before the base call leaves the model untouched, which is how a refused text is
    // dropped. The callback gets grid numbering: index (0, 0) is asked about as (1, 1).
    const auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    if (lineEdit != nullptr && grid_.acceptTyped &&
        !grid_.acceptTyped(index.row() + 1, index.column() + 1, lineEdit->text())) {
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  const CalibrationGrid& grid_;
};

}  // namespace

CalibrationGrid::CalibrationGrid(QWidget* parent, int columns, int columnWidthTwips)
    : QObject(nullptr), table_(new QTableWidget(0, std::max(columns - 1, 0), parent)) {
  // The QObject base is built before table_ exists, so the parent can be set no earlier than here.
  // From now on the table deletes this adapter along with itself.
  setParent(table_);
  table_->setObjectName(QStringLiteral("grdCalibrate"));
  // A section without an item would show its number as a caption; empty items keep the headers
  // blank until text is set.
  for (int c = 0; c < table_->columnCount(); ++c) {
    table_->setHorizontalHeaderItem(c, NewHeaderItem());
  }

  const int columnWidth = TwipsToPixels(columnWidthTwips);
  // With a font 20 pixels high the row becomes 24 pixels, not 17, so large fonts are not clipped.
  const int rowHeight =
      std::max(TwipsToPixels(kRowHeightTwips), table_->fontMetrics().height() + 4);
  QHeaderView* top = table_->horizontalHeader();
  QHeaderView* left = table_->verticalHeader();
  for (QHeaderView* header : {top, left}) {
    // Fixed cells: they neither select nor resize.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  // The style's minimum section size could widen narrow sections, so it is lowered before the
  // default size is set; the same goes for the row header.
  top->setMinimumSectionSize(1);
  top->setDefaultSectionSize(columnWidth);
  top->setFixedHeight(rowHeight);
  left->setMinimumSectionSize(1);
  left->setDefaultSectionSize(rowHeight);
  // Column 0 of the grid is this header, so it gets the width of an ordinary column.
  left->setFixedWidth(columnWidth);
  left->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
  table_->setWordWrap(false);
  // setItemDelegate takes no ownership; the table as parent is what frees the delegate.
  table_->setItemDelegate(new CheckedCellDelegate(*this, table_));

  // Shortcuts, so that they also leave a cell that is being edited.
  const auto leaveBy = [this](QKeyCombination keys, bool forward) {
    auto* shortcut = new QShortcut(QKeySequence(keys), table_);
    // A cell's editor is a descendant of the table, so this context lets the keys work while it
    // has the focus.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, forward] { LeaveGrid(forward); });
  };
  leaveBy(Qt::CTRL | Qt::Key_Tab, true);
  leaveBy(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, false);
  // Shift+Tab can arrive as Key_Backtab, so backward leaving is bound to both forms.
  leaveBy(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, false);

  // The top-left cell is the table's corner button; it gets the header text painted on it
  // and does not select the whole table.
  table_->setCornerButtonEnabled(false);
  // Qt has no accessor for the corner button, so it is looked up by type among the direct
  // children. It may come back null, hence the checks wherever corner_ is used.
  corner_ = table_->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  if (corner_ != nullptr) corner_->installEventFilter(this);
}

int CalibrationGrid::Rows() const { return table_->rowCount() + 1; }

// The count includes the header: 95 gives 94 table rows, and 1 or less gives none. Rows that
// remain keep their text, as items are created just for the added ones.
void CalibrationGrid::SetRows(int rows) {
  const int oldCount = table_->rowCount();
  const int newCount = std::max(rows - 1, 0);
  table_->setRowCount(newCount);
  for (int r = oldCount; r < newCount; ++r) {
    table_->setVerticalHeaderItem(r, NewHeaderItem());
    for (int c = 0; c < table_->columnCount(); ++c) table_->setItem(r, c, new QTableWidgetItem());
  }
  // The first cell past the headers is current, as in a freshly built grid.
  if (table_->currentRow() < 0 && newCount > 0 && table_->columnCount() > 0) {
    table_->setCurrentCell(0, 0);
  }
}

int CalibrationGrid::Cols() const { return table_->columnCount() + 1; }

QString CalibrationGrid::TextMatrix(int row, int col) const {
  if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return {};
  // The corner has no table item, so its text lives in cornerText_ and is drawn by PaintCorner.
  if (row == 0 && col == 0) return cornerText_;
  const QTableWidgetItem* item = row == 0   ? table_->horizontalHeaderItem(col - 1)
                                 : col == 0 ? table_->verticalHeaderItem(row - 1)
                                            : table_->item(row - 1, col - 1);
  return item != nullptr ? item->text() : QString();
}

// Writes to the item directly, not through the delegate, so acceptTyped is not asked about text
// set by the program.
void CalibrationGrid::SetTextMatrix(int row, int col, const QString& text) {
  if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return;
  if (row == 0 && col == 0) {
    cornerText_ = text;
    if (corner_ != nullptr) corner_->update();
    return;
  }
  QTableWidgetItem* item = row == 0   ? table_->horizontalHeaderItem(col - 1)
                           : col == 0 ? table_->verticalHeaderItem(row - 1)
                                      : table_->item(row - 1, col - 1);
  // The table owns the item once it is placed, so nothing here deletes it.
  if (item == nullptr) {
    item = new QTableWidgetItem();
    if (row == 0) {
      table_->setHorizontalHeaderItem(col - 1, item);
    } else if (col == 0) {
      table_->setVerticalHeaderItem(row - 1, item);
    } else {
      table_->setItem(row - 1, col - 1, item);
    }
  }
  item->setText(text);
}

// Without a current cell the table reports -1, which becomes 0, the header's number.
int CalibrationGrid::Row() const { return table_->currentRow() + 1; }

int CalibrationGrid::Col() const { return table_->currentColumn() + 1; }

void CalibrationGrid::SetRow(int row) {
  if (row < 1 || row >= Rows()) return;
  // A missing current column (-1) is taken as the first one.
  table_->setCurrentCell(row - 1, std::max(table_->currentColumn(), 0));
}

void CalibrationGrid::SetCurrentCell(int row, int col) {
  if (row < 1 || row >= Rows() || col < 1 || col >= Cols()) return;
  table_->setCurrentCell(row - 1, col - 1);
}

void CalibrationGrid::LeaveGrid(bool forward) {
  // The next control in the window's tab order that is not part of the grid itself.
  QWidget* next = table_;
  for (;;) {
    // The focus chain is a ring, so coming back to the table means no other control qualifies and
    // the focus stays put.
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next == nullptr || next == table_) return;
    // Passes over the grid's own editor, headers and scroll bars, which are in the chain too.
    if (table_->isAncestorOf(next) || next->window() != table_->window()) continue;
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        next->isVisibleTo(table_->window())) {
      // The reason tells the control how the focus came; a line edit, for one, selects its text on
      // Tab.
      next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

void CalibrationGrid::ShowCell(int row, int col) {
  // Without rows or columns the upper bound below would be 0, under the lower bound 1, which
  // std::clamp does not allow.
  if (table_->rowCount() == 0 || table_->columnCount() == 0) return;
  // A header cell is always in view; scroll its row or column in.
  const int tableRow = std::clamp(row, 1, Rows() - 1) - 1;
  // Clamped in grid numbering, then shifted: with 5 grid columns, 0 and 1 both give table column
  // 0, and 9 gives 3.
  const int tableCol = std::clamp(col, 1, Cols() - 1) - 1;
  table_->scrollTo(table_->model()->index(tableRow, tableCol), QAbstractItemView::EnsureVisible);
}

bool CalibrationGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == corner_ && event->type() == QEvent::Paint) {
    PaintCorner();
    // Stops the button from painting over the text; its other events go on as usual.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void CalibrationGrid::PaintCorner() {
  QStylePainter painter(corner_);
  QStyleOptionHeader option;
  // Copies the header's palette, font and state so the corner matches it. It also copies the
  // header's rectangle, so the button's own must be set afterwards.
  option.initFrom(table_->horizontalHeader());
  option.state |= QStyle::State_Enabled | QStyle::State_Raised;
  option.rect = corner_->rect();
  option.position = QStyleOptionHeader::OnlyOneSection;
  option.text = cornerText_;
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  painter.drawControl(QStyle::CE_Header, option);
}

}  // namespace kestrova
