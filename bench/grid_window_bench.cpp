// The grid's rows placed by arithmetic, measured as a prototype beside the
// shown grid: the toolkit's table view over a model of only the rows in
// view, and a scroll bar that maps the view onto the record table. A row
// command tells such a view of the rows in view, whatever the row count;
// BM_GridAddDelete and BM_GridAdopt give the same commands through the grid.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "bench/floor.h"
#include "bench/sample_table.h"
#include "platform/code_page.h"
#include "table/record_table.h"
#include "table/row_commands.h"

namespace {

constexpr int kRowPixels = 25;

// The record table's rows from `top` on, as many as the view shows.
class RowsInView : public QAbstractTableModel, private TableObserver {
 public:
  RowsInView(RecordTable& table, QScrollBar& scroll) : table_(table), scroll_(scroll) {
    table_.SetObserver(this);
    QObject::connect(&scroll_, &QScrollBar::valueChanged, this, [this](int top) { Scroll(top); });
  }
  ~RowsInView() override { table_.SetObserver(nullptr); }

  void SetCapacity(int rows) {
    capacity_ = rows;
    ShapeChanged();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : shown_;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : RecordTable::FieldCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return ToUnicode(table_.Field(TableRow(index.row()), index.column() + 1).substr(0, 256));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return ToUnicode(table_.Cell(section + 1, 0));
    return ToUnicode(table_.Cell(0, TableRow(section)));
  }

 private:
  int TableRow(int row) const { return table_.FixedRows() + top_ + row; }
  int Records() const { return table_.RowCount() - table_.FixedRows(); }

  void Scroll(int top) {
    top_ = top;
    EveryRowChanged();
  }

  void EveryRowChanged() {
    if (shown_ == 0) return;
    emit dataChanged(index(0, 0), index(shown_ - 1, RecordTable::FieldCount - 1));
    emit headerDataChanged(Qt::Vertical, 0, shown_ - 1);
  }

  void ShapeChanged() noexcept override {
    const int shown = std::min(capacity_, Records());
    if (shown > shown_) {
      beginInsertRows({}, shown_, shown - 1);
      shown_ = shown;
      endInsertRows();
    } else if (shown < shown_) {
      beginRemoveRows({}, shown, shown_ - 1);
      shown_ = shown;
      endRemoveRows();
    }
    const QSignalBlocker quiet(scroll_);
    scroll_.setRange(0, std::max(0, Records() - capacity_));
    top_ = scroll_.value();
  }
  void CellsChanged(const GridRect& cells) noexcept override {
    const int first = std::max(cells.top - table_.FixedRows() - top_, 0);
    const int last = std::min(cells.bottom - table_.FixedRows() - top_, shown_ - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, RecordTable::FieldCount - 1));
    emit headerDataChanged(Qt::Vertical, first, last);
  }
  void CurrentChanged(bool) noexcept override {}

  RecordTable& table_;
  QScrollBar& scroll_;
  int capacity_ = 0;
  int shown_ = 0;
  int top_ = 0;
};

// The prototype's view: the toolkit's table view without a scroll bar of its
// own, and the scroll bar of the table beside it.
struct WindowedGrid {
  RecordTable table;
  QWidget frame;
  QTableView view{&frame};
  QScrollBar scroll{Qt::Vertical, &frame};
  RowsInView rows{table, scroll};

  WindowedGrid() {
    frame.resize(545, 457);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowPixels);
    view.setGeometry(0, 0, 545 - 16, 457);
    scroll.setGeometry(545 - 16, 0, 16, 457);
    view.setModel(&rows);
    rows.SetCapacity(457 / kRowPixels + 1);
    frame.show();
    QApplication::processEvents();
  }
};

void BM_WindowedAddDelete(benchmark::State& state) {
  FloorIs(state, "BM_AddDelete", state.range(0), 1);
  WindowedGrid grid;
  FillTable(grid.table, SampleRecords(static_cast<int>(state.range(0))));
  grid.table.SetRow(1);
  QApplication::processEvents();
  for (auto _ : state) {
    AddRow(grid.table);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
    DeleteRow(grid.table);
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowedAddDelete)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_WindowedAdopt(benchmark::State& state) {
  if (state.range(0) > 10) FloorIs(state, "BM_WindowedAdopt", 10);
  WindowedGrid grid;
  RecordTable loaded;
  FillTable(loaded, SampleRecords(static_cast<int>(state.range(0))));
  QImage image(grid.frame.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid.table.Adopt(loaded);
    grid.frame.render(&image);
    state.PauseTiming();
    loaded.Adopt(grid.table);
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowedAdopt)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
