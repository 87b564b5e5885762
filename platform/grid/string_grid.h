// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The string grid: the record table shown and edited in a table view.
//
// The grid owns the record table, which is the only copy of the records;
// the view reads cells on demand through GridModel, which holds only the
// rows in view: the vertical scroll bar counts record rows, and its value
// is the record row at the top of the view. Every row has one height, so
// where a row is follows from that row and the top one. Row 0 and column 0 are
// drawn as fixed cells by the view's headers while the header row is fixed
// (the corner shows the title of column 0); with the header row unfixed the
// column header goes and row 0 is an ordinary, editable row.
//
// The current cell, the selection and the anchor a selection grows from
// are the record table's, and kept there only. The view's current index
// and selection are their part in view: ShowTableSelection writes them from
// the table, and TakeViewSelection gives the table what the view's own key
// and mouse handling made of them.
#pragma once

#include <QAccessible>
#include <QTableView>
#include <optional>

#include "platform/grid/edited_line.h"
#include "platform/grid/grid_model.h"
#include "table/record_table.h"

class TStringGrid : public QTableView {
  Q_OBJECT
  // The text of the corner, the fixed cell of row 0 and column 0.
  Q_PROPERTY(QString cornerText READ CornerText)

 public:
  explicit TStringGrid(QWidget* parent = nullptr);

  RecordTable& Table() { return table_; }
  QString CornerText() const;
  const RecordTable& Table() const { return table_; }

  // Between the record table's cells and the view's indexes, which exist
  // for the rows in view only (the invalid index for a cell out of view).
  QModelIndex IndexOfCell(GridCoord cell) const { return model_.IndexOf(cell); }
  GridCoord CellOfIndex(const QModelIndex& index) const { return model_.CellOf(index); }
  // The rows below the fixed ones, and the first of them in view.
  int RecordRows() const { return model_.Records(); }
  int FirstRecordShown() const { return model_.Top(); }
  // The grid's coordinates, through which every place converts.
  const GridCoordinates& Coordinates() const { return model_.Coordinates(); }
  // Where a cell of a field column is in the viewport, and where a row's
  // number is in the row header; also for a row out of view.
  QRect CellRect(GridCoord cell) const;
  QRect RowHeaderRect(int row) const;

  // Widths of columns 0 to 5 and the height of every row, in pixels, and
  // the grid lines between them, which come on top: a column takes its
  // width plus one line.
  static constexpr int kColWidths[RecordTable::ColCount] = {25, 101, 81, 87, 68, 156};
  static constexpr int kRowHeight = GridCoordinates::kRowHeight;
  static constexpr int kGridLineWidth = GridCoordinates::kGridLineWidth;
  static constexpr int kRowPixels = GridCoordinates::kRowPixels;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // The view's scroll bar and geometry: the vertical scroll bar in record
  // rows, its value the top row; the rows of the model as many as fit.
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // The cell a key moves to, reckoned on the record table and brought into
  // view first, so that a move is not bounded by the rows in view.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // An editor that closes while its window has not the keyboard (a box in
  // front of it) leaves the window's keyboard to the grid, as when the
  // window has it: the keys typed ahead go there, not to the closed editor.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  // The fixed header row and number column: fixed sizes, no moving, no
  // clicking.
  void SetUpColumnHeader();
  void SetUpRowHeader();
  void ShowTableCurrent(CurrentChange change);
  // The view's current index and selection set from the table's, for the
  // rows in view.
  bool ShowTableSelection();  // true where the current index moved
  // The table's current cell and selection set from the view's, after a
  // key or a click: extended from the table's anchor where the key or the
  // mouse extends it.
  void TakeViewSelection();
  // The record rows a view of this height shows whole (at least one), and
  // has room for, the last perhaps in part.
  int WholeRowsInView() const;
  int RowsInView() const;
  void SetScrollRange();
  // Record row `top` at the top of the view. An editor whose cell leaves
  // the view closes (its text is in the cell already) and is put aside with
  // its cursor, selection and undo history; it opens again as it was when
  // its cell, still the current one, comes back into view, or at the next
  // key, which brings it back.
  void ScrollToRecord(int top);
  void TakeUpPutAside();
  void ShowRow(int row, ScrollHint hint);
  GridCoord MoveTarget(CursorAction action, Qt::KeyboardModifiers modifiers) const;
  static bool Extends(Qt::KeyboardModifiers modifiers);
  void AnnounceSelection(const QItemSelection& cells, QAccessible::Event type);
  void PaintCorner(QWidget* corner);
  void AnnounceCurrentCell();

  RecordTable table_;
  GridModel model_;
  QWidget* corner_ = nullptr;  // the view's corner button, found once
  bool syncing_ = false;       // the view and the table are being aligned
  bool scrolling_ = false;     // the rows in view are being moved
  bool ownVertical_ = false;   // the toolkit's view is setting the vertical scroll bar
  QSize mostViewport_;         // the viewport's size without scroll bars, at the last layout
  bool extending_ = false;     // a key or the mouse is extending the selection from the anchor
  struct PutAside {
    GridCoord cell;
    EditedLine line;
    bool focused;  // the editor had the keyboard
  };
  std::optional<PutAside> putAside_;
};
