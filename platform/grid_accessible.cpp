// The string grid's accessible table and its cells.
#include "platform/grid_accessible.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include "platform/string_grid.h"

namespace {

// One child of the table: a cell, a header cell (row or column -1) or the
// corner (both -1). It keeps its place, not its record: the table forgets
// its children when rows come or go.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCellAccessible(QTableView* view, int row, int column)
      : view_(view), row_(row), column_(column) {}

  int Row() const { return row_; }
  int Column() const { return column_; }

  // Row and column -1 pass these bounds whatever the model holds, so the corner stays valid in an
  // empty table. The view pointer turns null when the view is destroyed, which makes every method
  // that checks here first answer with nothing.
  bool isValid() const override {
    return view_ && view_->model() && row_ < view_->model()->rowCount() &&
           column_ < view_->model()->columnCount();
  }
  // No QObject stands behind a cell, so its window and parent are worked out from the view
  // instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // Only the name is answered; other kinds of text come back empty. The corner has to be tested
  // before the row and column tests, because it has -1 in both and would otherwise be read as a
  // column header.
  QString text(QAccessible::Text type) const override {
    if (type != QAccessible::Name || !isValid()) return {};
    const QAbstractItemModel* model = view_->model();
    if (IsCorner()) return view_->property("cornerText").toString();
    if (row_ < 0) return model->headerData(column_, Qt::Horizontal).toString();
    if (column_ < 0) return model->headerData(row_, Qt::Vertical).toString();
    return Index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  // The result is in screen coordinates, as the accessibility interface expects, while the view
  // and its headers give positions relative to their own viewports.
  QRect rect() const override {
    if (!isValid()) return {};
    if (IsCorner()) {
      QWidget* corner = Corner();
      return corner ? QRect(corner->mapToGlobal(QPoint(0, 0)), corner->size()) : QRect();
    }
    if (row_ < 0) return SectionRect(view_->horizontalHeader(), column_);
    if (column_ < 0) return SectionRect(view_->verticalHeader(), row_);
    QRect cell = view_->visualRect(Index());
    cell.translate(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    return cell;
  }

  QAccessible::Role role() const override {
    if (IsCorner()) return QAccessible::Pane;
    if (row_ < 0) return QAccessible::ColumnHeader;
    if (column_ < 0) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    // This has to come before the rest: rect() and Index() rely on a live view and a place inside
    // the model.
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    // Scrolled out of view counts as invisible. An empty rectangle intersects nothing, so a part
    // without geometry is invisible too.
    const QRect shown(view_->mapToGlobal(QPoint(0, 0)), view_->size());
    if (!shown.intersects(rect())) state.invisible = true;
    if (row_ < 0 && !view_->horizontalHeader()->isVisible()) state.invisible = true;
    if (column_ < 0 && !view_->verticalHeader()->isVisible()) state.invisible = true;
    // Headers have no model index, so selection, focus and editing are left unset for them.
    if (IsHeader()) return state;

    const QModelIndex index = Index();
    const Qt::ItemFlags flags = index.flags();
    state.focusable = true;
    state.selectable = (flags & Qt::ItemIsSelectable) != 0;
    state.selected = view_->selectionModel()->isSelected(index);
    // The current cell is active even while the keyboard is elsewhere; it is focused only when the
    // view itself has the focus.
    const bool current = view_->currentIndex() == index;
    state.active = current;
    state.focused = current && view_->hasFocus();
    // Both must agree: the model lets this cell be edited, and the view has some trigger that
    // starts editing.
    state.editable =
        (flags & Qt::ItemIsEditable) && view_->editTriggers() != QAbstractItemView::NoEditTriggers;
    return state;
  }

  // The cast matters: with two base classes the cell interface lies at its own address within the
  // object, and a void pointer to the object itself would be misread by the caller. Header cells
  // and the corner do not offer this interface.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface && !IsHeader()) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  bool isSelected() const override {
    return isValid() && view_->selectionModel()->isSelected(Index());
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
  // Meaningful only for a data cell, and only after isValid(), since the view is used unchecked.
  QModelIndex Index() const { return view_->model()->index(row_, column_, view_->rootIndex()); }
  // The first button found among the view's descendants is taken as the corner; rect() answers an
  // empty rectangle where there is none.
  QWidget* Corner() const { return view_->findChild<QAbstractButton*>(); }

  // The header gives a section's place along its own direction only; across it, the section takes
  // the header's full height or width. A column section at 101, 82 wide, in a header 20 high gives
  // (101, 0, 82, 20), which is then moved to the screen.
  static QRect SectionRect(const QHeaderView* header, int section) {
    QRect rect = header->orientation() == Qt::Horizontal
                     ? QRect(header->sectionViewportPosition(section), 0,
                             header->sectionSize(section), header->height())
                     : QRect(0, header->sectionViewportPosition(section), header->width(),
                             header->sectionSize(section));
    rect.translate(header->viewport()->mapToGlobal(QPoint(0, 0)));
    return rect;
  }

  // The header cell is asked of the table rather than made here, so a client gets the same object
  // as when it walks the table's children. The list is empty where the table has no such child.
  QList<QAccessibleInterface*> Header(int row, int column) const {
    QAccessibleInterface* grid = parent();
    if (!grid || !isValid()) return {};
    QAccessibleInterface* header =
        grid->child(GridAccessible::ChildIndex(row, column, view_->model()->columnCount()));
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }

  // Guarded because cells are registered with Qt's accessibility cache and do not belong to the
  // view.
  QPointer<QTableView> view_;
  int row_;
  int column_;
};

}  // namespace

GridAccessible::GridAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}

// The cells are registered separately, so they would outlive the table if not deleted here. This
// works by id and does not need the view.
GridAccessible::~GridAccessible() { ForgetCells(); }

// A factory for QAccessible: null for any other kind of object leaves that object to other
// factories.
QAccessibleInterface* GridAccessible::Create(const QString&, QObject* object) {
  auto* grid = qobject_cast<TStringGrid*>(object);
  return grid ? new GridAccessible(grid) : nullptr;
}

// The cast holds because the constructor accepts nothing but a QTableView.
QTableView* GridAccessible::View() const { return static_cast<QTableView*>(widget()); }

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::rowCount() const { return View()->model()->rowCount(); }
int GridAccessible::columnCount() const { return View()->model()->columnCount(); }

// One extra row and column for the headers: 3 rows and 5 columns make 4 * 6 = 24 children, while
// rowCount() and columnCount() leave the headers out.
int GridAccessible::childCount() const { return (rowCount() + 1) * (columnCount() + 1); }

// Cells are made on first request and kept by child index, so repeated requests yield the same
// object. A row or column of -1 is allowed and means a header.
QAccessibleInterface* GridAccessible::Cell(int row, int column) const {
  if (row < -1 || column < -1 || row >= rowCount() || column >= columnCount()) return nullptr;
  // The key depends on the number of columns: by the reckoning in child(), 13 is cell (1, 0) with
  // 5 columns but (1, 2) with 4. Keys must not survive a change of columns.
  const int index = ChildIndex(row, column, columnCount());
  if (const auto found = cells_.constFind(index); found != cells_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  QAccessibleInterface* cell = new GridCellAccessible(View(), row, column);
  // Registering hands ownership to Qt, so only the id is kept and the cell must be deleted through
  // it.
  cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

// Children run row by row, headers first. With 5 columns there are 6 to a row: 0 is the corner, 1
// the header of column 0, 6 the header of row 0, and 7 the cell (0, 0).
QAccessibleInterface* GridAccessible::child(int index) const {
  const int columns = columnCount() + 1;
  if (index < 0 || index >= childCount()) return nullptr;
  return Cell(index / columns - 1, index % columns - 1);
}

// Headers are refused here, though Cell() would give them: the table interface counts data cells
// only.
QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
  return row >= 0 && column >= 0 ? Cell(row, column) : nullptr;
}

// A foreign interface, a cell of another table, or one whose place has gone from the model gives
// -1.
int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
  if (!cell || cell->parent() != this || !cell->isValid()) return -1;
  return ChildIndex(cell->Row(), cell->Column(), columnCount());
}

// The point is in screen coordinates, and each part is asked in those of its own viewport. Empty
// space past the last row or column gives null.
QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
  const QTableView* view = View();
  const QPoint point(x, y);
  auto inside = [&point](const QWidget* widget) {
    // Visibility is tested as well, since a hidden header can still have a rectangle that contains
    // the point.
    return widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(point));
  };
  if (inside(view->viewport())) {
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(point));
    return index.isValid() ? Cell(index.row(), index.column()) : nullptr;
  }
  const QHeaderView* columns = view->horizontalHeader();
  if (inside(columns)) {
    const int column = columns->logicalIndexAt(columns->viewport()->mapFromGlobal(point));
    return column >= 0 ? Cell(-1, column) : nullptr;
  }
  const QHeaderView* rows = view->verticalHeader();
  if (inside(rows)) {
    const int row = rows->logicalIndexAt(rows->viewport()->mapFromGlobal(point));
    return row >= 0 ? Cell(row, -1) : nullptr;
  }
  const QWidget* corner = view->findChild<QAbstractButton*>();
  return corner && inside(corner) ? Cell(-1, -1) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
  const QModelIndex current = View()->currentIndex();
  if (!View()->hasFocus() || !current.isValid()) return nullptr;
  return Cell(current.row(), current.column());
}

int GridAccessible::selectedCellCount() const {
  return static_cast<int>(View()->selectionModel()->selectedIndexes().size());
}

int GridAccessible::selectedColumnCount() const {
  return static_cast<int>(selectedColumns().size());
}

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QString GridAccessible::columnDescription(int column) const {
  return View()->model()->headerData(column, Qt::Horizontal).toString();
}

QString GridAccessible::rowDescription(int row) const {
  return View()->model()->headerData(row, Qt::Vertical).toString();
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (const QModelIndex& index : View()->selectionModel()->selectedIndexes()) {
    if (QAccessibleInterface* cell = Cell(index.row(), index.column())) cells << cell;
  }
  return cells;
}

// Only columns selected in every row count: with 2 of 3 cells selected, a column is not listed,
// though selectedCells() has both cells. Rows follow the same rule in selectedRows().
QList<int> GridAccessible::selectedColumns() const {
  QList<int> columns;
  for (const QModelIndex& index : View()->selectionModel()->selectedColumns()) {
    columns << index.column();
  }
  return columns;
}

QList<int> GridAccessible::selectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows << index.row();
  return rows;
}

bool GridAccessible::isColumnSelected(int column) const {
  return View()->selectionModel()->isColumnSelected(column, View()->rootIndex());
}

bool GridAccessible::isRowSelected(int row) const {
  return View()->selectionModel()->isRowSelected(row, View()->rootIndex());
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  // A text that changed keeps its cell; rows that came or went move every
  // cell after them, so the places are made afresh.
  if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) ForgetCells();
}

// Pointers to cells handed out earlier are dead after this. The ids must be cleared along with the
// cells, or Cell() would find an old id and look up an interface that no longer exists.
void GridAccessible::ForgetCells() {
  for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}
