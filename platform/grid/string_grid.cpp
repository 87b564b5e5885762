// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The string grid's view settings and the two-way link between the view's
// current index and selection and the record table's.
#include "platform/grid/string_grid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>
#include <utility>

#include "platform/grid/cell_editor.h"
#include "platform/grid/grid_accessible.h"
#include "platform/text/code_page.h"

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
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setShowGrid(true);
  setCornerButtonEnabled(false);
  SetUpColumnHeader();
  SetUpRowHeader();

  // The corner is the fixed cell of row 0 and column 0: it shows that cell.
  corner_ = findChild<QAbstractButton*>();
  if (corner_) corner_->installEventFilter(this);

  connect(&model_, &GridModel::RecordsChanged, this, [this](TableShape before) {
    SetScrollRange();
    GridAccessible::RecordsChanged(this, before);
  });
  connect(&model_, &GridModel::RowNumbersChanged, this,
          [this] { verticalHeader()->viewport()->update(); });
  connect(&model_, &GridModel::CurrentCellChanged, this, &TStringGrid::ShowTableCurrent);
  connect(&model_, &GridModel::FixedRowsChanged, this,
          [this](int fixedRows) { horizontalHeader()->setVisible(fixedRows > 0); });
  ShowTableCurrent({});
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

void TStringGrid::ShowTableCurrent(CurrentChange change) {
  if (syncing_) return;
  putAside_.reset();  // a command changed the table: the put-aside editing is over
  // Only a move of the current cell scrolls: Add and Delete change the row
  // count and leave the view where it is.
  if (change.scrollHome) {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
  } else if (change.moved) {
    ShowRow(table_.Row(), EnsureVisible);
  }
  const bool indexMoved = ShowTableSelection();
  // The cell's place by arithmetic: the view's own would lay its rows out
  // first where a change is pending.
  const QModelIndex current = currentIndex();
  if (!change.scrollHome && change.moved && current.isValid() &&
      !viewport()->rect().contains(CellRect(table_.Current()))) {
    scrollTo(current, QAbstractItemView::EnsureVisible);
  }
  if (corner_) corner_->update();
  // A move of the current index is announced by the view's own change.
  if (!indexMoved) AnnounceCurrentCell();
}

bool TStringGrid::ShowTableSelection() {
  const QScopedValueRollback guard(syncing_, true);  // restored also when a call throws
  QItemSelectionModel* selection = selectionModel();
  const QModelIndex current = model_.IndexOf(table_.Current());
  const bool moved = selection->currentIndex() != current;
  if (moved) selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  // The table's selection, as far as it is in view.
  const GridRect rect = table_.Selection();
  const int firstShown = Coordinates().TableRowOfModelRow(0);
  const int top = std::max(rect.top, firstShown);
  const int bottom = std::min(rect.bottom, firstShown + model_.rowCount() - 1);
  QItemSelection wanted;
  if (top <= bottom) {
    wanted.select(model_.IndexOf({rect.left, top}), model_.IndexOf({rect.right, bottom}));
  }
  if (selection->selection() != wanted) {
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
  }
  return moved;
}

int TStringGrid::WholeRowsInView() const {
  // As the toolkit's view reckons it: a view that would show every row
  // without scroll bars has its whole size.
  QSize size = viewport()->size();
  const QSize most = mostViewport_;
  if (most.width() >= horizontalHeader()->length() && most.height() / kRowPixels >= RecordRows()) {
    size = most;
  }
  return std::clamp(size.height() / kRowPixels, 1, std::max(RecordRows(), 1));
}

int TStringGrid::RowsInView() const {
  return std::max(1, (viewport()->height() + kRowPixels - 1) / kRowPixels);
}

void TStringGrid::updateGeometries() {
  mostViewport_ = maximumViewportSize();  // asked of the style: once a layout
  {
    const QScopedValueRollback own(ownVertical_, true);
    QTableView::updateGeometries();
  }
  // The toolkit's view places its row header by the scroll bar's value,
  // which here counts record rows: the model's rows start at the top.
  // (It has placed the open editor by that offset too.)
  if (verticalHeader()->offset() != 0) {
    verticalHeader()->setOffset(0);
    updateEditorGeometries();
  }
  model_.SetCapacity(RowsInView());
  SetScrollRange();
}

void TStringGrid::SetScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int whole = WholeRowsInView();
  {
    const QScopedValueRollback own(ownVertical_, true);
    bar->setRange(0, std::max(0, RecordRows() - whole));
    bar->setPageStep(whole);
    bar->setSingleStep(1);
    bar->setValue(model_.Top());
  }
  // A range that shrank below the top row moved the bar.
  if (bar->value() != model_.Top()) ScrollToRecord(bar->value());
}

void TStringGrid::scrollContentsBy(int dx, int dy) {
  if (dx != 0) QTableView::scrollContentsBy(dx, 0);
  if (dy != 0 && !ownVertical_) ScrollToRecord(verticalScrollBar()->value());
}

void TStringGrid::ScrollToRecord(int top) {
  if (top == model_.Top()) return;
  const QScopedValueRollback guard(scrolling_, true);
  const QModelIndex edited = currentIndex();
  QWidget* editor = state() == EditingState ? indexWidget(edited) : nullptr;
  const int record = Coordinates().RecordOf(model_.CellOf(edited).row);
  if (editor && (record < top || record >= top + RowsInView())) {
    if (auto* cell = qobject_cast<CellEditor*>(editor)) {
      putAside_ = PutAside{model_.CellOf(edited), cell->Line(), editor->hasFocus()};
    }
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  model_.SetTop(top);
  ShowTableSelection();
  TakeUpPutAside();
  updateEditorGeometries();
  viewport()->update();
  verticalHeader()->viewport()->update();
}

void TStringGrid::TakeUpPutAside() {
  if (!putAside_) return;
  if (putAside_->cell != table_.Current()) {
    putAside_.reset();
    return;
  }
  const QModelIndex index = model_.IndexOf(putAside_->cell);
  if (!index.isValid() || state() == EditingState) return;
  const PutAside aside = std::move(*putAside_);
  putAside_.reset();
  QWidget* const focus = QApplication::focusWidget();
  edit(index, AllEditTriggers, nullptr);
  auto* editor = qobject_cast<CellEditor*>(indexWidget(index));
  if (editor == nullptr) return;
  // A command may have rewritten the cell meanwhile: then the editor shows
  // the new text, as an open one would.
  if (editor->WholeText() == aside.line.Text()) editor->GoOnWith(aside.line);
  if (!aside.focused && focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
}

void TStringGrid::ShowRow(int row, ScrollHint hint) {
  const int record = Coordinates().RecordOf(row);
  if (record < 0) return;
  const int whole = WholeRowsInView();
  int top = model_.Top();
  switch (hint) {
    case PositionAtTop: top = record; break;
    case PositionAtBottom: top = record - whole + 1; break;
    case PositionAtCenter: top = record - whole / 2; break;
    case EnsureVisible:
      if (record < top) {
        top = record;
      } else if (record >= top + whole) {
        top = record - whole + 1;
      }
      break;
  }
  verticalScrollBar()->setValue(top);  // its change moves the rows
}

void TStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || scrolling_) return;
  const int row = model_.CellOf(index).row;
  {
    // The toolkit's view scrolls the columns; the rows are placed here.
    const QScopedValueRollback own(ownVertical_, true);
    QTableView::scrollTo(index, hint);
    verticalScrollBar()->setValue(model_.Top());
  }
  ShowRow(row, hint);
}

GridCoord TStringGrid::MoveTarget(CursorAction action, Qt::KeyboardModifiers modifiers) const {
  const int first = Coordinates().TableRowOf(0);
  const int last = table_.RowCount() - 1;
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  const int page = viewport()->height();
  GridCoord cell = table_.Current();
  const int record = Coordinates().RecordOf(cell.row);
  switch (action) {
    case MoveUp: cell.row = std::max(cell.row - 1, first); break;
    case MoveDown: cell.row = std::min(cell.row + 1, last); break;
    case MoveLeft: cell.col = std::max(cell.col - 1, RecordTable::FixedCols); break;
    case MoveRight: cell.col = std::min(cell.col + 1, RecordTable::ColCount - 1); break;
    case MoveHome:
      cell.col = RecordTable::FixedCols;
      if (control) cell.row = first;
      break;
    case MoveEnd:
      cell.col = RecordTable::ColCount - 1;
      if (control) cell.row = last;
      break;
    case MovePageUp: {
      // The row a page above the cell's bottom edge, as the toolkit's view.
      const qint64 y = qint64{record} * kRowPixels + kRowHeight - 1 - page;
      cell.row = y < 0 ? first : first + static_cast<int>(y / kRowPixels);
      break;
    }
    case MovePageDown: {
      const qint64 y = qint64{record} * kRowPixels + page;
      cell.row = static_cast<int>(std::min<qint64>(first + y / kRowPixels, last));
      break;
    }
    default: break;
  }
  return cell;
}

// Shift extends the selection with a move; Ctrl with it or without it
// moves the current cell alone, as in the toolkit's views.
bool TStringGrid::Extends(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier);
}

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // The view asks for a first cell where it has no current index (a focus
  // that comes while the current cell is out of view): it stays where it is.
  if (action == MoveNext || action == MovePrevious) return model_.IndexOf(table_.Current());
  const GridCoord target = MoveTarget(action, modifiers);
  if (target == table_.Current()) return currentIndex();  // no move: the view stays
  ShowRow(target.row, EnsureVisible);
  return model_.IndexOf(target);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  // A key for the current cell while it is out of view (one that edits)
  // brings it into view first; a move goes from it wherever it is, and a
  // modifier alone does nothing.
  static constexpr int kMoves[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left, Qt::Key_Right,
                                   Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
  const int key = event->key();
  const bool move = std::find(std::begin(kMoves), std::end(kMoves), key) != std::end(kMoves);
  const bool modifierAlone = (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) ||
                             key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
                             key == Qt::Key_Super_R;
  if (!modifierAlone && (putAside_ || (!move && !currentIndex().isValid()))) {
    ShowRow(table_.Row(), EnsureVisible);
    ShowTableSelection();
    TakeUpPutAside();
    // The key is the editor's, as it was typed while its editing went on.
    if (QWidget* editor = indexWidget(currentIndex()); editor && state() == EditingState) {
      QCoreApplication::sendEvent(editor, event);
      return;
    }
  }
  const QScopedValueRollback extending(extending_, Extends(event->modifiers()));
  QTableView::keyPressEvent(event);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool extends =
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != Qt::NoModifier;
  const QScopedValueRollback extending(extending_, extends);
  QTableView::mousePressEvent(event);
  // The view tells of no change where the selection it shows (the part in
  // view) already is the one the click makes: the table takes it all the
  // same.
  if (index.isValid() && event->button() == Qt::LeftButton) TakeViewSelection();
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
  const QScopedValueRollback extending(extending_, (event->buttons() & Qt::LeftButton) != 0);
  QTableView::mouseMoveEvent(event);
}

QRect TStringGrid::CellRect(GridCoord cell) const {
  const int column = GridCoordinates::FieldOf(cell.col);
  const int y = Coordinates().YOf(cell.row);
  return {columnViewportPosition(column), y, columnWidth(column) - kGridLineWidth, kRowHeight};
}

QRect TStringGrid::RowHeaderRect(int row) const {
  return {0, Coordinates().YOf(row), verticalHeader()->width(), kRowPixels};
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
  const auto [record, field] = Coordinates().RecordCellOf(model_.CellOf(current));
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(GridCoordinates::ChildIndex(record, field));
  QAccessible::updateAccessibility(&event);
}

void TStringGrid::AnnounceSelection(const QItemSelection& cells, QAccessible::Event type) {
  // As the toolkit's table view does, the first cell of the change.
  if (!QAccessible::isActive() || scrolling_) return;
  const QModelIndex first = cells.indexes().value(0);
  if (!first.isValid()) return;
  const auto [record, field] = Coordinates().RecordCellOf(model_.CellOf(first));
  QAccessibleEvent event(this, type);
  event.setChild(GridCoordinates::ChildIndex(record, field));
  QAccessible::updateAccessibility(&event);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool windowKeyboard = editor != nullptr && window()->focusWidget() == editor;
  QTableView::closeEditor(editor, hint);
  if (windowKeyboard && window()->focusWidget() == editor) setFocus(Qt::OtherFocusReason);
}

// The toolkit's table view would name cells by their place among the rows
// in view; the grid names them among all rows, so its item view's handlers
// are called past the table view's.
void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (!scrolling_) AnnounceCurrentCell();
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::currentChanged(current, previous);
  TakeViewSelection();
}

void TStringGrid::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  AnnounceSelection(selected, QAccessible::SelectionAdd);
  AnnounceSelection(deselected, QAccessible::SelectionRemove);
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::selectionChanged(selected, deselected);
  TakeViewSelection();
}

void TStringGrid::TakeViewSelection() {
  if (syncing_ || scrolling_) return;
  const QModelIndex current = selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const GridCoord cell = model_.CellOf(current);
  if (putAside_ && putAside_->cell != cell) putAside_.reset();
  if (extending_) {
    // From the table's anchor, which may be out of view by now; the view's
    // selection is then the part of it in view.
    {
      const QScopedValueRollback guard(syncing_, true);
      table_.ExtendTo(cell);
    }
    ShowTableSelection();
    return;
  }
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
