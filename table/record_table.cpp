// The record table's cell store and the rules of its row count, fixed rows
// and current cell.
#include "record_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "grid_error.h"
#include "preconditions.h"

namespace {

#if defined(TABRIX_CHECK_PRECONDITIONS)
// Whether `order` holds each of 0 .. size-1 once.
bool IsPermutation(const std::vector<std::size_t>& order) {
  std::vector<bool> seen(order.size());
  for (std::size_t i : order) {
    if (i >= order.size() || seen[i]) return false;
    seen[i] = true;
  }
  return true;
}
#endif

// Below this much dead text the block is not worth compacting.
constexpr std::uint64_t kReclaimFloor = 1 << 20;

std::string Decimal(int number) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

}  // namespace

RecordTable::RecordTable() = default;

RecordTable::Lengths RecordTable::LengthsOf(std::uint32_t id) const {
  const Slot& slot = slots_[id];
  if (slot.length[0] == kLong) return longLengths_.at(id);
  Lengths lengths{};
  for (std::size_t k = 0; k < FieldCount; ++k) lengths[k] = slot.length[k];
  return lengths;
}

std::uint64_t RecordTable::SizeOf(std::uint32_t id) const {
  std::uint64_t size = 0;
  for (const std::uint64_t length : LengthsOf(id)) size += length;
  return size;
}

void RecordTable::SetPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths) {
  if (offset >= (std::uint64_t{1} << 48)) throw std::length_error("text block too large");
  Slot& slot = slots_[id];
  slot.offsetLow = static_cast<std::uint32_t>(offset);
  slot.offsetHigh = static_cast<std::uint16_t>(offset >> 32);
  const bool longField = std::any_of(lengths.begin(), lengths.end(),
                                     [](std::uint64_t length) { return length >= kLong; });
  if (longField) {
    longLengths_[id] = lengths;
    slot.length[0] = kLong;
    return;
  }
  if (slot.length[0] == kLong) longLengths_.erase(id);
  for (std::size_t k = 0; k < FieldCount; ++k)
    slot.length[k] = static_cast<std::uint16_t>(lengths[k]);
}

void RecordTable::Release(std::uint32_t id) {
  liveBytes_ -= SizeOf(id);
  if (slots_[id].length[0] == kLong) longLengths_.erase(id);
  slots_[id] = Slot{};
}

std::string_view RecordTable::Field(int row, int k) const {
  if (k < 1 || k > FieldCount) return {};
  return Fields(row)[static_cast<std::size_t>(k - 1)];
}

std::string RecordTable::Cell(int col, int row) const {
  if (row < 0) return {};
  if (col == 0) {
    const auto text = columnZero_.find(row);
    if (text != columnZero_.end()) return text->second;
    return row >= 1 && row <= numbered_ ? Decimal(row) : std::string();
  }
  return std::string(Field(row, col));
}

void RecordTable::SetCell(int col, int row, std::string_view text) {
  if (row < 0 || col < 0 || col >= ColCount) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (Cell(col, row) == text) return;
  if (col == 0) {
    const bool numbered = row >= 1 && row <= numbered_;
    // What the row would read without a text of its own needs none.
    if (numbered ? text == Decimal(row) : text.empty()) {
      columnZero_.erase(row);
    } else {
      columnZero_[row] = std::string(text);
    }
  } else {
    EnsureStoredRows(static_cast<std::size_t>(row) + 1);
    RewriteRecord(IdOf(static_cast<std::size_t>(row)), static_cast<std::size_t>(col - 1), text, 0);
  }
  MarkCells({col, row, col, row});
}

void RecordTable::NumberRows() {
  const int last = rowCount_ - 1;
  if (last < 1) return;
  // Texts written over the numbers of these rows give way; rows beyond the
  // row count keep theirs (a number written earlier among them).
  columnZero_.erase(columnZero_.lower_bound(1), columnZero_.upper_bound(last));
  numbered_ = std::max(numbered_, last);
  MarkCells({0, 1, 0, last});
}

void RecordTable::SetRowCount(int value) {
  if (value == rowCount_) return;
  UpdateScope scope(*this);
  if (value < 1) value = 1;
  if (fixedRows_ >= value) SetFixedRows(value - 1);
  if (rowCount_ != value) {
    MarkShape();
    rowCount_ = value;
  }
  if (current_.row >= value) current_.row = value - 1;
  CollapseSelection();
}

void RecordTable::SetFixedRows(int value) {
  if (value == fixedRows_) return;
  if (value < 0) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (value >= rowCount_) throw EInvalidGridOperation(kFixedRowsTooMany);
  UpdateScope scope(*this);
  MarkShape();
  fixedRows_ = value;
  current_ = {FixedCols, value};
  CollapseSelection();
  MarkCurrent(true);
}

void RecordTable::CheckCurrent(GridCoord cell) const {
  if (cell.col < FixedCols || cell.col >= ColCount || cell.row < fixedRows_ ||
      cell.row >= rowCount_) {
    throw EInvalidGridOperation(kGridIndexOutOfRange);
  }
}

void RecordTable::SetCol(int col) {
  if (col == current_.col) return;
  CheckCurrent({col, current_.row});
  UpdateScope scope(*this);
  current_.col = col;
  CollapseSelection();
}

void RecordTable::SetRow(int row) {
  if (row == current_.row) return;
  CheckCurrent({current_.col, row});
  UpdateScope scope(*this);
  current_.row = row;
  CollapseSelection();
}

void RecordTable::Select(GridCoord current, GridRect selection) {
  CheckCurrent(current);
  selection.left = std::clamp(std::min(selection.left, current.col), FixedCols, ColCount - 1);
  selection.right = std::clamp(std::max(selection.right, current.col), FixedCols, ColCount - 1);
  selection.top = std::clamp(std::min(selection.top, current.row), fixedRows_, rowCount_ - 1);
  selection.bottom = std::clamp(std::max(selection.bottom, current.row), fixedRows_, rowCount_ - 1);
  if (current == current_ && selection == selection_) return;
  UpdateScope scope(*this);
  current_ = current;
  selection_ = selection;
  MarkCurrent();
}

void RecordTable::CollapseSelection() {
  selection_ = {current_.col, current_.row, current_.col, current_.row};
  MarkCurrent();
}

void RecordTable::EnsureStoredRows(std::size_t rows) {
  const std::size_t first = slots_.size();
  if (first >= rows) return;
  if (rows > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many rows");
  // New rows get new ids, the next ones.
  if (!rows_.empty()) {
    rows_.resize(rows);
    for (std::size_t r = first; r < rows; ++r) rows_[r] = static_cast<std::uint32_t>(r);
  }
  slots_.resize(rows);
}

void RecordTable::MaterializeRows() {
  if (!rows_.empty() || slots_.empty()) return;
  rows_.resize(slots_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = static_cast<std::uint32_t>(r);
}

void RecordTable::Appender::Commit() {
  table_.text_.resize(end_);
  // A load again over the rows replaces every record: without this the
  // block would grow by the whole list with each load.
  table_.ReclaimIfWorthIt();
  if (count_ == 0) return;
  table_.SetRowCount(first_);
  table_.MarkCells({1, first_, ColCount - 1, first_ + count_ - 1});
  table_.SetRowCount(first_ + count_);
}

void RecordTable::RewriteRecord(std::uint32_t id, std::size_t k, std::string_view text,
                                std::uint32_t from) {
  // A text from the store itself (a cell copied to another) would move with
  // the block as it grows.
  std::string held;
  if (!text.empty() && text.data() >= text_.data() && text.data() < text_.data() + text_.size()) {
    held.assign(text);
    text = held;
  }
  const std::uint32_t sourceId = k < FieldCount ? id : from;
  const Lengths sourceLengths = LengthsOf(sourceId);
  std::uint64_t at = OffsetOf(slots_[sourceId]);
  Lengths lengths = sourceLengths;
  if (k < FieldCount) lengths[k] = text.size();
  std::uint64_t size = 0;
  for (const std::uint64_t length : lengths) size += length;
  const std::uint64_t offset = text_.size();
  text_.resize(offset + size);  // may move the block; offsets stay
  Release(id);
  SetPlace(id, offset, lengths);
  liveBytes_ += size;
  char* to = text_.data() + offset;
  for (std::size_t j = 0; j < FieldCount; ++j) {
    if (j == k) {
      if (!text.empty()) std::memcpy(to, text.data(), text.size());
    } else if (sourceLengths[j] > 0) {
      std::memcpy(to, text_.data() + at, sourceLengths[j]);
    }
    to += lengths[j];
    at += sourceLengths[j];
  }
  ReclaimIfWorthIt();
}

void RecordTable::ReclaimIfWorthIt() {
  const std::uint64_t dead = text_.size() - liveBytes_;
  if (dead < kReclaimFloor || dead < liveBytes_) return;
  Store<char> packed;
  packed.reserve(liveBytes_ + liveBytes_ / 4);
  for (std::uint32_t id = 0; id < slots_.size(); ++id) {
    const std::uint64_t size = SizeOf(id);
    const std::uint64_t from = OffsetOf(slots_[id]);
    const std::uint64_t offset = packed.size();
    packed.insert(packed.end(), text_.begin() + static_cast<std::ptrdiff_t>(from),
                  text_.begin() + static_cast<std::ptrdiff_t>(from + size));
    SetPlace(id, offset, LengthsOf(id));
  }
  text_.swap(packed);
}

void RecordTable::ShiftFieldsDown(int first, int last) {
  if (first < 0 || last < first) return;
  EnsureStoredRows(static_cast<std::size_t>(last) + 1);
  MaterializeRows();
  // The record at `last` goes; its id comes back empty at `first`, and the
  // ids between move down one row: no text is copied.
  const auto begin = rows_.begin();
  std::rotate(begin + first, begin + last, begin + last + 1);
  Release(rows_[static_cast<std::size_t>(first)]);
  MarkCells({1, first, ColCount - 1, last});
}

void RecordTable::ShiftFieldsUp(int first, int last) {
  if (first < 0 || last <= first) return;
  EnsureStoredRows(static_cast<std::size_t>(last) + 1);
  MaterializeRows();
  const auto begin = rows_.begin();
  std::rotate(begin + first, begin + first + 1, begin + last + 1);
  // Row `last` keeps its fields: the record that went takes a copy of them.
  RewriteRecord(rows_[static_cast<std::size_t>(last)], FieldCount, {},
                rows_[static_cast<std::size_t>(last) - 1]);
  MarkCells({1, first, ColCount - 1, last - 1});
}

void RecordTable::PermuteRecords(const std::vector<std::size_t>& order) {
  TABRIX_REQUIRE(IsPermutation(order));
  if (order.empty()) return;
  EnsureStoredRows(order.size() + 1);
  MaterializeRows();
  std::vector<std::uint32_t> ids(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) ids[i] = rows_[1 + order[i]];
  std::copy(ids.begin(), ids.end(), rows_.begin() + 1);
  MarkCells({1, 1, ColCount - 1, static_cast<int>(order.size())});
}

void RecordTable::ReserveRows(std::size_t rows) { slots_.reserve(rows); }

RecordTable::Record RecordTable::RecordAt(int row) const {
  Record record;
  for (int k = 1; k <= FieldCount; ++k) record[static_cast<std::size_t>(k - 1)] = Field(row, k);
  return record;
}

std::string RecordTable::StoreViolation() const {
  if (!rows_.empty()) {
    std::vector<bool> used(slots_.size(), false);
    for (std::uint32_t id : rows_) {
      if (id >= slots_.size()) return "a row names no record";
      if (used[id]) return "two rows share a record";
      used[id] = true;
    }
    if (slots_.size() != rows_.size()) return "a record of no row";
  }
  std::uint64_t live = 0;
  for (std::uint32_t id = 0; id < slots_.size(); ++id) {
    if (OffsetOf(slots_[id]) + SizeOf(id) > text_.size()) return "a record outside the text block";
    live += SizeOf(id);
  }
  for (const auto& [id, lengths] : longLengths_) {
    if (id >= slots_.size() || slots_[id].length[0] != kLong) return "long lengths of no record";
  }
  if (live != liveBytes_) return "live text bytes miscounted";
  return "";
}

void RecordTable::BeginUpdate() { ++updateDepth_; }

void RecordTable::EndUpdate() {
  if (--updateDepth_ > 0) return;
  const bool shape = std::exchange(shapeDirty_, false);
  const bool cells = std::exchange(cellsDirty_, false);
  const bool current = std::exchange(currentDirty_, false);
  const bool home = std::exchange(scrollHome_, false);
  if (!observer_) return;
  if (shape && (oldRowCount_ != rowCount_ || oldFixedRows_ != fixedRows_)) {
    observer_->ShapeChanged();
  }
  if (cells) observer_->CellsChanged(dirtyCells_);
  if (current) observer_->CurrentChanged(home);
}

void RecordTable::MarkShape() {
  UpdateScope scope(*this);
  if (!shapeDirty_) {
    shapeDirty_ = true;
    oldRowCount_ = rowCount_;
    oldFixedRows_ = fixedRows_;
  }
}

void RecordTable::MarkCells(const GridRect& cells) {
  UpdateScope scope(*this);
  if (!cellsDirty_) {
    cellsDirty_ = true;
    dirtyCells_ = cells;
    return;
  }
  dirtyCells_.left = std::min(dirtyCells_.left, cells.left);
  dirtyCells_.top = std::min(dirtyCells_.top, cells.top);
  dirtyCells_.right = std::max(dirtyCells_.right, cells.right);
  dirtyCells_.bottom = std::max(dirtyCells_.bottom, cells.bottom);
}

void RecordTable::MarkCurrent(bool scrollHome) {
  UpdateScope scope(*this);
  currentDirty_ = true;
  scrollHome_ = scrollHome_ || scrollHome;
}
