// The string grid's view settings and the two-way link between the view's
// current index and selection and the record table's.
#include "platform/string_grid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>

#include "platform/cell_editor.h"
#include "platform/code_page.h"
#include "platform/grid_accessible.h"

namespace {

// A header of fixed thickness: its size hint is that thickness, where the
// toolkit's own measures the texts of up to some hundred sections after
// every change of the row count.
class FixedHeader : public QHeaderView {
 public:
  FixedHeader(Qt::Orientation orientation, int thickness, QWidget* parent)
      : QHeaderView(orientation, parent), thickness_(thickness) {}
  QSize sizeHint() const override {
    return orientation() == Qt::Horizontal ? QSize(length(), thickness_)
                                           : QSize(thickness_, length());
  }

 private:
  int thickness_;
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), model_(table_) {
  setHorizontalHeader(new FixedHeader(Qt::Horizontal, kRowHeight + kGridLineWidth, this));
  setVerticalHeader(new FixedHeader(Qt::Vertical, kColWidths[0] + kGridLineWidth, this));
  setModel(&model_);
  setItemDelegate(new CellDelegate(this));
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setShowGrid(true);
  setCornerButtonEnabled(false);
  SetUpColumnHeader();
  SetUpRowHeader();

  // The corner is the fixed cell of row 0 and column 0: it shows that cell.
  corner_ = findChild<QAbstractButton*>();
  if (corner_) corner_->installEventFilter(this);

  connect(&model_, &GridModel::CurrentCellChanged, this, &TStringGrid::ShowTableCurrent);
  connect(&model_, &GridModel::FixedRowsChanged, this,
          [this](int fixedRows) { horizontalHeader()->setVisible(fixedRows > 0); });
  ShowTableCurrent(false);
}

void TStringGrid::SetUpColumnHeader() {
  QHeaderView* columns = horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Fixed);
  columns->setSectionsMovable(false);
  columns->setSectionsClickable(false);
  columns->setHighlightSections(false);
  columns->setMinimumSectionSize(1);
  columns->setFixedHeight(kRowHeight + kGridLineWidth);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int col = 1; col < RecordTable::ColCount; ++col) {
    columns->resizeSection(col - 1, kColWidths[col] + kGridLineWidth);
  }
}

void TStringGrid::SetUpRowHeader() {
  QHeaderView* rows = verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setSectionsMovable(false);
  rows->setSectionsClickable(false);
  rows->setHighlightSections(false);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(kRowHeight + kGridLineWidth);
  rows->setFixedWidth(kColWidths[0] + kGridLineWidth);
  rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Добавить and Удалить renumber every row below the current one; the
  // header keeps none of those texts, so only the rows in view are redrawn
  // (the header's own handler walks every row of the range).
  disconnect(&model_, &QAbstractItemModel::headerDataChanged, rows, nullptr);
  connect(&model_, &QAbstractItemModel::headerDataChanged, rows,
          [rows](Qt::Orientation orientation, int first, int last) {
            if (orientation != Qt::Vertical) return;
            const int inViewFirst = rows->logicalIndexAt(0);
            int inViewLast = rows->logicalIndexAt(rows->viewport()->height() - 1);
            if (inViewFirst < 0) return;
            if (inViewLast < 0) inViewLast = rows->count() - 1;
            first = std::max(first, inViewFirst);
            last = std::min(last, inViewLast);
            if (first <= last) rows->headerDataChanged(orientation, first, last);
          });
}

bool TStringGrid::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Paint && object == corner_) {
    PaintCorner(corner_);
    return true;
  }
  return QTableView::eventFilter(object, event);
}

void TStringGrid::PaintCorner(QWidget* corner) {
  QStyleOptionHeader option;
  option.initFrom(corner);
  // The corner is a disabled button; it is drawn like the other fixed cells.
  option.palette = horizontalHeader()->palette();
  option.state |= QStyle::State_Enabled;
  option.rect = corner->rect();
  option.position = QStyleOptionHeader::OnlyOneSection;
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.text = CornerText();
  QPainter painter(corner);
  corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
}

void TStringGrid::ShowTableCurrent(bool scrollHome) {
  if (syncing_) return;
  const QScopedValueRollback guard(syncing_, true);  // restored also when a call throws
  const QModelIndex current = model_.IndexOf(table_.Current());
  const GridRect rect = table_.Selection();
  QItemSelectionModel* selection = selectionModel();
  // A move of the current index is announced by the view itself.
  const bool moved = selection->currentIndex() != current;
  if (moved) selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  const QItemSelection wanted(model_.IndexOf({rect.left, rect.top}),
                              model_.IndexOf({rect.right, rect.bottom}));
  if (selection->selection() != wanted) {
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
  }
  if (scrollHome) {
    scrollToTop();
    horizontalScrollBar()->setValue(0);
  } else if (current.isValid() && !viewport()->rect().contains(visualRect(current))) {
    // Only when the cell is not wholly in view: the view's own check walks
    // the rows above the current one.
    scrollTo(current, QAbstractItemView::EnsureVisible);
  }
  if (corner_) corner_->update();
  if (!moved) AnnounceCurrentCell();
}

QString TStringGrid::CornerText() const { return ToUnicode(table_.Cell(0, 0)); }

void TStringGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // After the event: the toolkit names the grid as focused once its focus
  // event is handled, and the cell is to be the last word.
  QMetaObject::invokeMethod(this, &TStringGrid::AnnounceCurrentCell, Qt::QueuedConnection);
}

void TStringGrid::AnnounceCurrentCell() {
  // The grid's own focus event names the grid; a screen reader is to hear
  // the cell the user is on, after a command, a closed editor or dialog.
  if (!QAccessible::isActive() || !hasFocus()) return;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(GridAccessible::ChildIndex(current.row(), current.column(), model_.columnCount()));
  QAccessible::updateAccessibility(&event);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool windowKeyboard = editor != nullptr && window()->focusWidget() == editor;
  QTableView::closeEditor(editor, hint);
  if (windowKeyboard && window()->focusWidget() == editor) setFocus(Qt::OtherFocusReason);
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  TakeViewSelection();
}

void TStringGrid::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  TakeViewSelection();
}

void TStringGrid::TakeViewSelection() {
  if (syncing_) return;
  const QModelIndex current = selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const GridCoord cell = model_.CellOf(current);
  GridRect rect{cell.col, cell.row, cell.col, cell.row};
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    const GridCoord topLeft = model_.CellOf(range.topLeft());
    const GridCoord bottomRight = model_.CellOf(range.bottomRight());
    rect.left = std::min(rect.left, topLeft.col);
    rect.top = std::min(rect.top, topLeft.row);
    rect.right = std::max(rect.right, bottomRight.col);
    rect.bottom = std::max(rect.bottom, bottomRight.row);
  }
  const QScopedValueRollback guard(syncing_, true);
  table_.Select(cell, rect);
}
