// The string grid: the record table shown and edited in a table view.
//
// The grid owns the record table, which is the only copy of the records;
// the view reads cells on demand through GridModel. Row 0 and column 0 are
// drawn as fixed cells by the view's headers while the header row is fixed
// (the corner shows the title of column 0); with the header row unfixed the
// column header goes and row 0 is an ordinary, editable row.
#pragma once

#include <QTableView>

#include "platform/grid_model.h"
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

  // Widths of columns 0 to 5 and the height of every row, in pixels, and
  // the grid lines between them, which come on top: a column takes its
  // width plus one line.
  static constexpr int kColWidths[RecordTable::ColCount] = {25, 101, 81, 87, 68, 156};
  static constexpr int kRowHeight = 24;
  static constexpr int kGridLineWidth = 1;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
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
  void ShowTableCurrent(bool scrollHome);
  void TakeViewSelection();
  void PaintCorner(QWidget* corner);
  void AnnounceCurrentCell();

  RecordTable table_;
  GridModel model_;
  QWidget* corner_ = nullptr;  // the view's corner button, found once
  bool syncing_ = false;       // the view and the table are being aligned
};
