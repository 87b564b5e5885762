// The toolkit's view of the record table: a table model that reads the
// record table's cells on demand and never copies them.
//
// Row 0 and column 0 of the record table are the model's headers while the
// header row is fixed; with the header row unfixed, row 0 is the model's
// first row. The model's columns are the field columns 1 to 5.
#pragma once

#include <QAbstractTableModel>
#include <cstddef>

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

  // Between the record table's cells and the model's indexes.
  QModelIndex IndexOf(GridCoord cell) const;
  GridCoord CellOf(const QModelIndex& index) const;

 signals:
  // The record table's current cell or selection changed (or its shape did,
  // which may have cost the view its current index).
  void CurrentCellChanged(bool scrollHome);
  void FixedRowsChanged(int fixedRows);

 private:
  void ShapeChanged() noexcept override;
  void CellsChanged(const GridRect& cells) noexcept override;
  void CurrentChanged(bool scrollHome) noexcept override;

  RecordTable& table_;
  int shownRows_;
  int fixedRows_;
};
