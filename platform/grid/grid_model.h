// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The toolkit's view of the record table: a table model of the rows in
// view only, which reads the record table's cells on demand and never
// copies them.
//
// The view lays its rows out from a list of one entry per model row, which
// it walks and moves on every row that comes or goes; so the model holds no
// more rows than the view has room for, and the record rows it stands for
// start at `Top()`, a place the grid's scroll bar chooses. Telling the view
// of a million rows, or of one row in or out, is then telling it of the
// rows in view.
//
// Row 0 and column 0 of the record table are the model's headers while the
// header row is fixed; with the header row unfixed, row 0 is an ordinary
// row. The model's columns are the field columns 1 to 5.
#pragma once

#include <QAbstractTableModel>
#include <cstddef>

#include "platform/grid/grid_coordinates.h"
#include "table/record_table.h"

class GridModel : public QAbstractTableModel, private TableObserver {
  Q_OBJECT

 public:
  explicit GridModel(RecordTable& table, QObject* parent = nullptr);
  ~GridModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // The display text of a cell is at most this many leading characters of
  // it, more than the widest column (156 pixels) can show in any font the
  // grid uses; the whole text is the edit text.
  static constexpr std::size_t kShownPrefix = 256;

  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The rows below the fixed ones, all of them, whether in view or not.
  int Records() const { return coordinates_.RecordOf(table_.RowCount()); }
  // The record row (0 is the first row below the fixed ones) that model
  // row 0 stands for.
  int Top() const { return coordinates_.Top(); }
  // The grid's coordinates, as the model's rows stand now.
  const GridCoordinates& Coordinates() const { return coordinates_; }
  // How many rows the view has room for, the last one perhaps in part.
  void SetCapacity(int rows);
  // Makes model row 0 stand for record row `top` (kept within the records);
  // the indexes the view keeps follow their records, and those of records
  // no longer in the model become invalid.
  void SetTop(int top);

  // Between the record table's cells and the model's indexes; a cell not in
  // view has the invalid index.
  QModelIndex IndexOf(GridCoord cell) const;
  GridCoord CellOf(const QModelIndex& index) const;

 signals:
  // The record table's current cell or selection changed (or its shape did,
  // which may have cost the view its current index: then nothing moved).
  void CurrentCellChanged(CurrentChange change);
  void FixedRowsChanged(int fixedRows);
  // The record rows changed in number, from `before` (the fixed rows as
  // they were) to Records(); the view's scroll range follows. Rows come and
  // go at the end: a record keeps its place (an Add or a Delete moves the
  // texts, which CellsChanged tells).
  void RecordsChanged(TableShape before);
  // Texts of column 0 in view changed: the row header is drawn again. (The
  // toolkit's view lays every row out anew on a change of header data.)
  void RowNumbersChanged();

 private:
  // The rows of the model for the records and the capacity as they are
  // now, inserted or removed at its end.
  void FitRows();

  void ShapeChanged(TableShape before) noexcept override;
  void CellsChanged(const GridRect& cells) noexcept override;
  void CurrentChanged(CurrentChange change) noexcept override;

  RecordTable& table_;
  int shownRows_ = 0;
  GridCoordinates coordinates_;
  int capacity_ = 0;
};
