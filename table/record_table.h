// The record table: the grid of texts that holds the member list, with its
// row count, fixed header row, current cell and selection, and the rules
// that keep them consistent.
//
// Column 0 holds the row numbers, columns 1 to 5 the five fields; row 0 is the
// header row, rows 1 .. RowCount()-1 the records. Texts are Windows-1251 bytes.
// The cell store is not bounded by the row count: texts may be written and
// read at any row, and rows that drop out keep their texts.
//
// The store follows the file's layout: the fields' bytes lie in one block of
// text, each record's five fields one after the other, and a row is a small
// id of its record, so that Add, Delete and the sort move ids, not texts. An
// edit writes the record anew at the end of the block; the space of replaced
// texts is reclaimed once it outgrows the live texts. The row numbers of
// column 0 are not stored where they are what NumberRows() wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "page_allocator.h"
#include "table_observer.h"

struct GridCoord {
  int col = 0;
  int row = 0;
  friend bool operator==(const GridCoord&, const GridCoord&) = default;
};

class RecordTable {
 public:
  static constexpr int ColCount = 6;
  static constexpr int FixedCols = 1;
  static constexpr int FieldCount = 5;
  // The five fields of a record, as a value (for tests and samples).
  using Record = std::array<std::string, FieldCount>;

  // The state of a new window: two rows, the header row fixed, every cell
  // empty, the current cell at column 1, row 1.
  RecordTable();

  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  // The view to tell about changes; nullptr for none. Not owned.
  void SetObserver(TableObserver* observer) { observer_ = observer; }

  // The text last written at (col, row), else the empty text. Any row >= 0,
  // also at and beyond RowCount(); a column outside 0 .. 5 or a negative row
  // reads as the empty text.
  std::string Cell(int col, int row) const;
  // Field k (1 .. 5) of any row >= 0, without a copy: the bytes in the
  // store, valid until the table is next changed.
  std::string_view Field(int row, int k) const;
  // Fields 1 to 5 of any row >= 0 at once, like Field().
  std::array<std::string_view, FieldCount> Fields(int row) const;
  // Stores `text` at (col, row), also at and beyond RowCount(). Throws
  // EInvalidGridOperation("Grid index out of range") for a column outside
  // 0 .. 5 or a negative row.
  void SetCell(int col, int row, std::string_view text);
  // Writes the decimal row number into column 0 of rows 1 .. RowCount()-1;
  // rows beyond keep their texts.
  void NumberRows();

  int RowCount() const { return rowCount_; }
  // The row-count rule: a value below 1 is taken as 1; the fixed row count is
  // lowered below it first; the current row is pulled inside; the selection
  // becomes the current cell. Setting the present value does nothing. Never
  // fails and never changes a text.
  void SetRowCount(int value);

  int FixedRows() const { return fixedRows_; }
  // The fixed-row rule. Throws EInvalidGridOperation ("Grid index out of
  // range" for a negative value, "Fixed row count must be less than row
  // count" for RowCount() or more) and then changes nothing. On success the
  // current cell is column 1 of row `value`, alone selected, and the view is
  // asked to scroll to its top left.
  void SetFixedRows(int value);

  int Col() const { return current_.col; }
  int Row() const { return current_.row; }
  GridCoord Current() const { return current_; }
  // Move the current cell to another column / row. Setting the present value
  // does nothing; a column or row outside the table or in a fixed column or
  // row throws EInvalidGridOperation("Grid index out of range") and changes
  // nothing. After a move the selection is the current cell alone.
  void SetCol(int col);
  void SetRow(int row);

  // The selected rectangle; it always holds the current cell.
  GridRect Selection() const { return selection_; }
  // What a user's click, drag or Shift+arrow does: the current cell moves to
  // `current`, and `selection` (clipped to the movable cells, widened to hold
  // `current`) becomes the selection. Throws like SetCol/SetRow for a cell
  // that may not be current.
  void Select(GridCoord current, GridRect selection);

  // Bulk operations on the field columns 1 to 5 of the cell store, for the
  // row commands and the sort; they touch neither the row count nor the
  // current cell.
  //
  // Every row i of first+1 .. last takes the fields of row i-1, and row
  // `first` becomes empty (what the store held at row `last` is gone).
  void ShiftFieldsDown(int first, int last);
  // Every row i of first .. last-1 takes the fields of row i+1; row `last`
  // keeps its fields.
  void ShiftFieldsUp(int first, int last);
  // Reorders the fields of rows 1 .. order.size(): row 1+i takes the fields
  // that row 1+order[i] held. `order` must be a permutation of 0 .. size-1.
  void PermuteRecords(const std::vector<std::size_t>& order);
  // Reserves room in the cell store for `rows` rows.
  void ReserveRows(std::size_t rows);
  // The fields of one stored row, as a copy; an empty record beyond the store.
  Record RecordAt(int row) const;

  // What the store holds, for tests of its upkeep: the bytes of its text
  // block, and of the texts that stored records refer to.
  std::size_t StoreBytes() const { return text_.size(); }
  std::size_t LiveTextBytes() const { return liveBytes_; }
  // "" when the store is consistent, else what is wrong: every row an id of
  // its own record, every record inside the text block, the live bytes
  // counted right.
  std::string StoreViolation() const;

  // Holds back the observer's calls until the outermost scope ends, so that
  // a command reaches the view as one change.
  class UpdateScope {
   public:
    explicit UpdateScope(RecordTable& table) : table_(table) { table_.BeginUpdate(); }
    ~UpdateScope() { table_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    RecordTable& table_;
  };

  // Appends records in one go, the loader's way: `fill(Appender&)` appends
  // them; they take rows `first`, first+1, ... (each row's former fields
  // are gone), their bytes written straight into the text block. Then the
  // row count is set to `first` and then to `first` plus the records' count,
  // as if each record had grown it by one; also when `fill` throws, which
  // leaves the records appended before. Nothing is told to the observer
  // before the end.
  template <typename Fill>
  void AppendRecords(int first, Fill fill);

  // What AppendRecords() hands its `fill`. Past the records' bytes the text
  // block is scratch: a loader may read a file's bytes there and write the
  // records over them.
  class Appender {
   public:
    // Room past the scratch, for reads and writes that overshoot.
    static constexpr std::size_t kSlack = 64;
    using Lengths = std::array<std::uint64_t, FieldCount>;

    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    // Makes offsets below `size` of the text block scratch past End() (and
    // kSlack more addressable); may move the block, offsets stay.
    void Reserve(std::uint64_t size) {
      if (size + kSlack > table_.text_.size()) table_.text_.resize(size + kSlack);
    }
    // The text block, valid until the next Reserve().
    char* Data() { return table_.text_.data(); }
    // The offset where the next record's bytes go.
    std::uint64_t End() const { return end_; }
    // The next record: fields of `lengths`, whose bytes the caller has
    // written one after the other from End().
    void Append(const Lengths& lengths) { AppendAt(end_, lengths); }
    // The next record, whose bytes the caller has written one after the
    // other from `offset` (at or past End(), inside the block); End() is
    // then past them. The bytes skipped are dead.
    void AppendAt(std::uint64_t offset, const Lengths& lengths);
    int Count() const { return count_; }

   private:
    friend class RecordTable;
    Appender(RecordTable& table, int first)
        : table_(table), first_(first), end_(table.text_.size()) {}
    // Gives the records their rows and drops the scratch.
    void Commit();

    RecordTable& table_;
    int first_;
    int count_ = 0;
    std::uint64_t end_;
  };

 private:
  void BeginUpdate();
  void EndUpdate();
  void MarkShape();
  void MarkCells(const GridRect& cells);
  void MarkCurrent(bool scrollHome = false);
  void CollapseSelection();
  // A record's place in the text block: its fields one after the other,
  // from a 48-bit offset, in 16 bytes. Lengths up to 65,534 bytes are in the
  // slot; a record with a longer field has kLong as its first length and
  // its lengths in longLengths_.
  struct Slot {
    std::uint32_t offsetLow = 0;
    std::uint16_t offsetHigh = 0;
    std::array<std::uint16_t, FieldCount> length{};
  };
  static_assert(sizeof(Slot) == 16);
  static constexpr std::uint16_t kLong = 0xFFFF;
  using Lengths = std::array<std::uint64_t, FieldCount>;

  static std::uint64_t OffsetOf(const Slot& slot) {
    return slot.offsetLow | (std::uint64_t{slot.offsetHigh} << 32);
  }
  Lengths LengthsOf(std::uint32_t id) const;
  std::uint64_t SizeOf(std::uint32_t id) const;
  // Gives record `id` its place: `offset` and `lengths`.
  void SetPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths);
  // Empties record `id`; its bytes are dead.
  void Release(std::uint32_t id);

  // The stored rows are rows 0 .. slots_.size()-1.
  void EnsureStoredRows(std::size_t rows);
  // Gives rows_ a row index before ids change rows.
  void MaterializeRows();
  std::uint32_t IdOf(std::size_t row) const {
    return rows_.empty() ? static_cast<std::uint32_t>(row) : rows_[row];
  }
  void CheckCurrent(GridCoord cell) const;
  // Rewrites record `id` with field k replaced by `text` (k 0 .. 4), or with
  // the fields of record `from` when k is FieldCount.
  void RewriteRecord(std::uint32_t id, std::size_t k, std::string_view text, std::uint32_t from);
  void ReclaimIfWorthIt();

  template <typename T>
  using Store = std::vector<T, PageAllocator<T>>;

  Store<char> text_;                              // the fields' bytes
  std::uint64_t liveBytes_ = 0;                   // of text_, what records refer to
  Store<Slot> slots_;                             // by record id
  std::map<std::uint32_t, Lengths> longLengths_;  // of records with a field of 65,535 bytes or more
  // By stored row: its record's id; empty while each row's id is the row
  // itself (a loaded list), so that a load needs no row index.
  Store<std::uint32_t> rows_;
  int numbered_ = 0;                       // column 0 of rows 1 .. numbered_ reads the row number
  std::map<int, std::string> columnZero_;  // other texts of column 0, by row
  int rowCount_ = 2;
  int fixedRows_ = 1;
  GridCoord current_{1, 1};
  GridRect selection_{1, 1, 1, 1};

  TableObserver* observer_ = nullptr;
  int updateDepth_ = 0;
  bool shapeDirty_ = false;
  int oldRowCount_ = 0;
  int oldFixedRows_ = 0;
  bool cellsDirty_ = false;
  GridRect dirtyCells_;
  bool currentDirty_ = false;
  bool scrollHome_ = false;
};

inline std::array<std::string_view, RecordTable::FieldCount> RecordTable::Fields(int row) const {
  std::array<std::string_view, FieldCount> fields{};
  if (row < 0 || static_cast<std::size_t>(row) >= slots_.size()) return fields;
  const std::uint32_t id = IdOf(static_cast<std::size_t>(row));
  const Slot& slot = slots_[id];
  const char* p = text_.data() + OffsetOf(slot);
  if (slot.length[0] != kLong) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      fields[k] = {p, slot.length[k]};
      p += slot.length[k];
    }
  } else {
    const Lengths lengths = LengthsOf(id);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      fields[k] = {p, lengths[k]};
      p += lengths[k];
    }
  }
  return fields;
}

inline void RecordTable::Appender::AppendAt(std::uint64_t offset, const Lengths& lengths) {
  const auto row = static_cast<std::size_t>(first_) + static_cast<std::size_t>(count_);
  RecordTable& t = table_;
  std::uint32_t id = 0;
  if (row == t.slots_.size() && row < UINT32_MAX) {
    id = static_cast<std::uint32_t>(row);  // the next id
    if (!t.rows_.empty()) t.rows_.push_back(id);
    t.slots_.emplace_back();
  } else {
    t.EnsureStoredRows(row + 1);
    id = t.IdOf(row);
    t.Release(id);
  }
  std::uint64_t size = 0;
  for (const std::uint64_t length : lengths) size += length;
  t.SetPlace(id, offset, lengths);
  t.liveBytes_ += size;
  end_ = offset + size;
  ++count_;
}

template <typename Fill>
void RecordTable::AppendRecords(int first, Fill fill) {
  UpdateScope scope(*this);
  Appender append(*this, first);
  try {
    fill(append);
  } catch (...) {
    append.Commit();
    throw;
  }
  append.Commit();
}
