// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The string grid's accessible table and its cells.
#include "platform/grid/grid_accessible.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include "platform/grid/string_grid.h"
#include "platform/text/code_page.h"

namespace {

// One child of the table: a cell, a header cell (row or column -1) or the
// corner (both -1), by its record row (0 is the first row below the fixed
// ones) and field column (0 is field 1), in view or not. It keeps its
// place, not its record: the table forgets its children when rows come or
// go.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // Presents the grid to assistive technology as a table of records, whose children are made when
  // first asked for and then kept by child index. A child stores only its record row and column,
  // and reads text, position and state from the grid at each call, converting to table coordinates
  // on the way. GridAccessible finds children by index, place, screen point or focus, and answers
  // selection queries from the grid's one selection rectangle. When the number of records changes,
  // it drops the children that no longer fit and sends an event in records; events from the view's
  // own model are rewritten into records too.
  GridCellAccessible(TStringGrid* grid, int row, int column)
      : grid_(grid), row_(row), column_(column) {}

  int Row() const { return row_; }
  int Column() const { return column_; }

  // Only the upper bounds are tested, since -1 stands for a header. A child turns invalid when the
  // grid is destroyed, which clears the QPointer, or when the records shrink below its row.
  // Methods that call Cell() check this first, because Cell() uses grid_ unguarded.
  bool isValid() const override {
    return grid_ && row_ < grid_->RecordRows() && column_ < RecordTable::FieldCount;
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(grid_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text type) const override {
    if (type != QAccessible::Name || !isValid()) return {};
    // The corner has to be tested first: its row and column are both negative, so it would also
    // pass for a column header.
    if (IsCorner()) return grid_->CornerText();
    const RecordTable& table = grid_->Table();
    if (row_ < 0) return ToUnicode(table.Cell(GridCoordinates::TableColOf(column_), 0));
    if (column_ < 0) return ToUnicode(table.Cell(0, Cell().row));
    // The field is cut before it is converted, so a very long cell costs no more than its first
    // kShownPrefix characters.
    return ToUnicode(table.Field(Cell().row, Cell().col).substr(0, GridModel::kShownPrefix));
  }
  void setText(QAccessible::Text, const QString&) override {}

  // In screen coordinates, as QAccessible expects. Cells and headers are measured in their own
  // viewports, so each is shifted by the global origin of the viewport it belongs to.
  QRect rect() const override {
    if (!isValid()) return {};
    if (IsCorner()) {
      QWidget* corner = Corner();
      return corner ? QRect(corner->mapToGlobal(QPoint(0, 0)), corner->size()) : QRect();
    }
    if (row_ < 0) return ColumnHeaderRect(grid_->horizontalHeader(), column_);
    if (column_ < 0) {
      return grid_->RowHeaderRect(Cell().row)
          .translated(grid_->verticalHeader()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    return grid_->CellRect(Cell()).translated(grid_->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  QAccessible::Role role() const override {
    if (IsCorner()) return QAccessible::Pane;
    if (row_ < 0) return QAccessible::ColumnHeader;
    if (column_ < 0) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    // A child scrolled out of view still exists and can be asked for; it is reported as invisible
    // when its rectangle lies wholly outside the grid.
    const QRect shown(grid_->mapToGlobal(QPoint(0, 0)), grid_->size());
    if (!shown.intersects(rect())) state.invisible = true;
    if (row_ < 0 && !grid_->horizontalHeader()->isVisible()) state.invisible = true;
    if (column_ < 0 && !grid_->verticalHeader()->isVisible()) state.invisible = true;
    // Headers can be neither selected nor focused, so they leave before the states of a data cell
    // are set.
    if (IsHeader()) return state;

    const bool current = grid_->Table().Current() == Cell();
    state.focusable = true;
    state.selectable = true;
    state.selected = isSelected();
    state.active = current;
    state.focused = current && grid_->hasFocus();
    // Taken from the grid's edit triggers, so the answer is the same for every data cell.
    state.editable = grid_->editTriggers() != QAbstractItemView::NoEditTriggers;
    return state;
  }

  // The result travels as void*, so the cast to the second base class must come first: that base
  // lies at another address than `this`. Headers get null and so do not pass for data cells.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface && !IsHeader()) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  // Compared in table coordinates, with all four edges of the selection counted as inside.
  bool isSelected() const override {
    if (!isValid() || IsHeader()) return false;
    const GridRect rect = grid_->Table().Selection();
    const GridCoord cell = Cell();
    return cell.col >= rect.left && cell.col <= rect.right && cell.row >= rect.top &&
           cell.row <= rect.bottom;
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return Header(-1, column_); }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return Header(row_, -1); }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  bool IsHeader() const { return row_ < 0 || column_ < 0; }
  bool IsCorner() const { return row_ < 0 && column_ < 0; }
  // Converted anew at each call, so the result follows the grid's fixed rows as they stand now.
  GridCoord Cell() const { return grid_->Coordinates().CellOf({row_, column_}); }
  // QTableView has no accessor for its corner button, so the first button found among the grid's
  // descendants is taken for it.
  QWidget* Corner() const { return grid_->findChild<QAbstractButton*>(); }

  static QRect ColumnHeaderRect(const QHeaderView* header, int section) {
    const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                     header->height());
    return rect.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  // Goes through the table's child() instead of making an object here, so a header reached from a
  // cell is the same interface as one reached by index.
  QList<QAccessibleInterface*> Header(int row, int column) const {
    QAccessibleInterface* grid = parent();
    if (!grid || !isValid()) return {};
    QAccessibleInterface* header = grid->child(GridCoordinates::ChildIndex(row, column));
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }

  QPointer<TStringGrid> grid_;
  int row_;
  int column_;
};

// A change the grid tells of in records, not in the rows of its view.
class RecordsEvent : public QAccessibleTableModelChangeEvent {
 public:
  // The type doubles as a mark: modelChange recognises it and leaves its row numbers alone, as
  // they already count records. All columns are covered, since a change of records touches whole
  // rows.
  RecordsEvent(TStringGrid* grid, ModelChangeType type, int first, int last)
      : QAccessibleTableModelChangeEvent(grid, type) {
    setFirstRow(first);
    setLastRow(last);
    setFirstColumn(0);
    setLastColumn(RecordTable::FieldCount - 1);
  }
};

}  // namespace

GridAccessible::GridAccessible(TStringGrid* view) : QAccessibleWidget(view, QAccessible::Table) {}

// The children are registered with QAccessible, which keeps them until they are deleted by id;
// destroying cells_ alone would free only the ids.
GridAccessible::~GridAccessible() { ForgetCells(); }

// Has the shape of a QAccessible factory. Null for any other class of object lets Qt go on to its
// other factories.
QAccessibleInterface* GridAccessible::Create(const QString&, QObject* object) {
  auto* grid = qobject_cast<TStringGrid*>(object);
  return grid ? new GridAccessible(grid) : nullptr;
}

TStringGrid* GridAccessible::View() const { return static_cast<TStringGrid*>(widget()); }

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::rowCount() const { return View()->RecordRows(); }
int GridAccessible::columnCount() const { return RecordTable::FieldCount; }

// The header row and the header column each add one: 10 records of 4 fields would give 11 * 5 = 55
// children, namely 40 cells, 10 row headers, 4 column headers and the corner.
int GridAccessible::childCount() const { return (rowCount() + 1) * (columnCount() + 1); }

// Accepts -1 for headers and gives null for anything out of range. The same place gives the same
// interface until ForgetCells drops it, so a client can compare what it gets.
QAccessibleInterface* GridAccessible::Cell(int row, int column) const {
  if (row < -1 || column < -1 || row >= rowCount() || column >= columnCount()) return nullptr;
  const int index = GridCoordinates::ChildIndex(row, column);
  if (const auto found = cells_.constFind(index); found != cells_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  QAccessibleInterface* cell = new GridCellAccessible(View(), row, column);
  // QAccessible owns the interface from here on; cells_ keeps only its id.
  cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

QAccessibleInterface* GridAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  const auto [record, field] = GridCoordinates::RecordCellOfChild(index);
  return Cell(record, field);
}

// Only data cells are reachable this way. Cell() alone would take -1 and return a header.
QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
  return row >= 0 && column >= 0 ? Cell(row, column) : nullptr;
}

// A child of another grid, or one whose row has gone since, has no index here.
int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
  if (!cell || cell->parent() != this || !cell->isValid()) return -1;
  return GridCoordinates::ChildIndex(cell->Row(), cell->Column());
}

// Takes a screen point and tries the cells, the column header, the row header and the corner in
// turn. The point is mapped into each widget's own coordinates, and a hidden widget is passed
// over.
QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
  const TStringGrid* view = View();
  const QPoint point(x, y);
  auto inside = [&point](const QWidget* widget) {
    return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(point));
  };
  if (inside(view->viewport())) {
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(point));
    // Inside the viewport but beyond the last row or column there is no child.
    if (!index.isValid()) return nullptr;
    const auto [record, field] = view->Coordinates().RecordCellOf(view->CellOfIndex(index));
    return Cell(record, field);
  }
  const QHeaderView* columns = view->horizontalHeader();
  if (inside(columns)) {
    const int column = columns->logicalIndexAt(columns->viewport()->mapFromGlobal(point));
    return column >= 0 ? Cell(-1, column) : nullptr;
  }
  const QHeaderView* rows = view->verticalHeader();
  if (inside(rows)) {
    const int row = rows->logicalIndexAt(rows->viewport()->mapFromGlobal(point));
    // The header numbers only the rows in view, from 0, so the first record shown is added: with
    // record 200 on top, section 3 is record 203.
    return row >= 0 ? Cell(view->FirstRecordShown() + row, -1) : nullptr;
  }
  const QWidget* corner = view->findChild<QAbstractButton*>();
  return corner && inside(corner) ? Cell(-1, -1) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
  const TStringGrid* view = View();
  // Null too while a child widget, such as an open editor, has the focus instead of the grid
  // itself.
  if (!view->hasFocus()) return nullptr;
  const auto [record, field] = view->Coordinates().RecordCellOf(view->Table().Current());
  return Cell(record, field);
}

// The selection in record coordinates, both ends included. The selection queries below rest on it
// and so must use the same numbering as rowCount() and columnCount().
GridRect GridAccessible::SelectedRecords() const {
  const TStringGrid* view = View();
  return view->Coordinates().RecordRectOf(view->Table().Selection());
}

int GridAccessible::selectedCellCount() const {
  const GridRect rect = SelectedRecords();
  // The ends are inclusive, hence the + 1: columns 1 to 3 of row 2 alone make 3 * 1 = 3 cells.
  return (rect.right - rect.left + 1) * (rect.bottom - rect.top + 1);
}

int GridAccessible::selectedColumnCount() const {
  return static_cast<int>(selectedColumns().size());
}

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QString GridAccessible::columnDescription(int column) const {
  return View()->model()->headerData(column, Qt::Horizontal).toString();
}

QString GridAccessible::rowDescription(int row) const {
  const TStringGrid* view = View();
  return ToUnicode(view->Table().Cell(0, view->Coordinates().TableRowOf(row)));
}

// Makes and registers an interface for each selected cell not asked for before, so a large
// selection is costly here, while selectedCellCount() only multiplies.
QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
  const GridRect rect = SelectedRecords();
  QList<QAccessibleInterface*> cells;
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int column = rect.left; column <= rect.right; ++column) {
      if (QAccessibleInterface* cell = Cell(row, column)) cells << cell;
    }
  }
  return cells;
}

QList<int> GridAccessible::selectedColumns() const {
  QList<int> columns;
  for (int column = 0; column < columnCount(); ++column) {
    if (isColumnSelected(column)) columns << column;
  }
  return columns;
}

QList<int> GridAccessible::selectedRows() const {
  const GridRect rect = SelectedRecords();
  QList<int> rows;
  // The selection is one rectangle, so a single test serves all its rows: either it spans every
  // column and they all count as selected, or none does.
  if (rect.left > 0 || rect.right < columnCount() - 1) return rows;
  for (int row = rect.top; row <= rect.bottom; ++row) rows << row;
  return rows;
}

bool GridAccessible::isColumnSelected(int column) const {
  const GridRect rect = SelectedRecords();
  // A column counts as selected only when the selection reaches from the first record to the last.
  // The comparisons allow a selection that begins above the first record.
  return column >= rect.left && column <= rect.right && rect.top <= 0 &&
         rect.bottom >= rowCount() - 1;
}

bool GridAccessible::isRowSelected(int row) const {
  const GridRect rect = SelectedRecords();
  return row >= rect.top && row <= rect.bottom && rect.left <= 0 && rect.right >= columnCount() - 1;
}

// To be called after the change, with the shape the table had before it: TellRecords reads the new
// shape from the grid itself. Nothing is done while no assistive client is active.
void GridAccessible::RecordsChanged(TStringGrid* grid, TableShape before) {
  if (!QAccessible::isActive()) return;
  auto* table = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
  if (table != nullptr) table->TellRecords(before);
}

// Compares only the number of records, so rows are told of as added or removed at the end wherever
// the change took place. Going from 10 records to 13 reports rows 10 to 12 inserted, and going
// back reports the same rows removed.
void GridAccessible::TellRecords(TableShape before) {
  using Change = QAccessibleTableModelChangeEvent;
  const int records = rowCount();
  const int was = before.rowCount - before.fixedRows;
  Change::ModelChangeType type = Change::ModelReset;
  int first = 0;
  int last = records - 1;
  if (before.fixedRows != View()->Table().FixedRows()) {
    // Every record is another table row now, and the header row came or went.
    ForgetCells();
  } else if (records > was) {
    type = Change::RowsInserted;
    first = was;
  } else if (records < was) {
    // Children below the new count stay, as each stands for a place and reads whatever record is
    // there now. The rest go before the event is sent, so a client that answers it cannot be
    // handed one of them.
    ForgetCells(records);
    type = Change::RowsRemoved;
    first = records;
    last = was - 1;
  } else {
    return;
  }
  RecordsEvent event(View(), type, first, last);
  QAccessible::updateAccessibility(&event);
}

// QAccessible passes a table model event through here before it reaches the platform, so changing
// it in place changes what clients hear.
void GridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  if (dynamic_cast<const RecordsEvent*>(event) != nullptr) return;  // told by TellRecords
  // The view's own: its model holds the rows in view, which come and go as
  // it scrolls or grows. In records, that is the texts in view read anew;
  // a screen reader hears it so, and every cell stays.
  const TStringGrid* view = View();
  const int first = view->FirstRecordShown();
  event->setModelChangeType(QAccessibleTableModelChangeEvent::DataChanged);
  event->setFirstRow(first);
  // The last row is inclusive: 30 rows in view from record 200 on become 200 to 229.
  event->setLastRow(first + view->model()->rowCount() - 1);
  event->setFirstColumn(0);
  event->setLastColumn(columnCount() - 1);
}

// Drops the children from `record` on, their row headers included; interface pointers to them are
// invalid afterwards. The id has to leave cells_ together with the interface, or Cell() would look
// up one that is no longer registered.
void GridAccessible::ForgetCells(int record) {
  for (auto cell = cells_.begin(); cell != cells_.end();) {
    if (GridCoordinates::RecordCellOfChild(cell.key()).record >= record) {
      QAccessible::deleteAccessibleInterface(*cell);
      cell = cells_.erase(cell);
    } else {
      ++cell;
    }
  }
}
