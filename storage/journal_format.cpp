// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal's records: framing, payloads, reading and applying them.
#include "storage/journal_format.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "table/grid_error.h"
#include "table/header_titles.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"

namespace journal {

namespace {

// Writes the low byte first whatever the machine's own byte order, as Cursor::Get() reads it back:
// 300 in 4 bytes becomes 2C 01 00 00. Bits above `bytes` bytes are dropped, so the value must fit
// the width.
void Put(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads integers off the front of a payload; once it runs short every
// later read fails too.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Get(std::uint64_t& value, std::size_t bytes) {
    if (!ok_ || bytes_.size() < bytes) return ok_ = false;
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      // Where char is signed, a byte from 0x80 up would be negative and would spoil the higher
      // bits, hence the step through unsigned char.
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    }
    bytes_.remove_prefix(bytes);
    return true;
  }
  bool GetInt(int& value, std::size_t bytes) {
    std::uint64_t wide = 0;
    // A negative int stored in 4 bytes comes back above 0x7fffffff (-1 as 0xFFFFFFFF) and is
    // refused here, so an accepted value is never negative. On failure `value` keeps what it had.
    if (!Get(wide, bytes) || wide > 0x7fffffff) return ok_ = false;
    value = static_cast<int>(wide);
    return true;
  }
  bool Take(std::string_view& text, std::size_t size) {
    // On success `text` points into the bytes the cursor was given and copies nothing, so those
    // must outlive it.
    if (!ok_ || bytes_.size() < size) return ok_ = false;
    text = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return true;
  }
  std::string_view Rest() const { return bytes_; }
  bool Ok() const { return ok_; }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

constexpr XXH32_hash_t kChecksumSeed = 0x7461626Du;

std::uint32_t Checksum(std::string_view payload) {
  return XXH32(payload.data(), payload.size(), kChecksumSeed);
}

// A record's five fields, each its length and its bytes.
template <typename Fields>
void PutFields(std::string& out, const Fields& fields) {
  for (const std::string_view field : fields) {
    Put(out, field.size(), 4);
    out.append(field);
  }
}

void PutBaseHead(std::string& out, const KnownFile& known, int snapshot) {
  out.push_back(static_cast<char>(Kind::kBase));
  Put(out, static_cast<std::uint64_t>(known.GetState()), 1);
  Put(out, known.Digest().low, 8);
  Put(out, known.Digest().high, 8);
  Put(out, static_cast<std::uint64_t>(snapshot), 1);
}

// The payload of a base with the snapshot of `table`, given to `take` a
// piece at a time, so that a large table's journal needs no second copy
// of it in memory.
template <typename Take>
void SnapshotBasePieces(const KnownFile& known, const TableCopy& table, bool sessionStart,
                        Take&& take) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece;
  piece.reserve(kPiece + 1024);
  PutBaseHead(piece, known, sessionStart ? 2 : 1);
  Put(piece, static_cast<std::uint64_t>(table.RowCount()), 4);
  Put(piece, static_cast<std::uint64_t>(table.FixedRows()), 4);
  Put(piece, static_cast<std::uint64_t>(table.Current().col), 4);
  Put(piece, static_cast<std::uint64_t>(table.Current().row), 4);
  for (int row = 0; row < table.RowCount(); ++row) {
    PutFields(piece, table.Fields(row));
    if (piece.size() >= kPiece) {
      take(std::string_view(piece));
      piece.clear();
    }
  }
  take(std::string_view(piece));
}

void PutLoss(std::string& out, const FileLoss& loss) {
  Put(out, static_cast<std::uint64_t>(loss.rowCount), 4);
  Put(out, static_cast<std::uint64_t>(loss.current.col), 4);
  Put(out, static_cast<std::uint64_t>(loss.current.row), 4);
  Put(out, loss.rows.size(), 4);
  for (const LostRow& row : loss.rows) {
    Put(out, static_cast<std::uint64_t>(row.row), 4);
    Put(out, static_cast<std::uint64_t>(row.records), 4);
    PutFields(out, row.fields);
  }
}

// What the file loses, as PutLoss put it; none where the bytes are not
// that, or the rows do not ascend.
std::optional<FileLoss> ReadLoss(std::string_view bytes) {
  Cursor in(bytes);
  FileLoss loss;
  int count = 0;
  in.GetInt(loss.rowCount, 4), in.GetInt(loss.current.col, 4), in.GetInt(loss.current.row, 4),
      in.GetInt(count, 4);
  for (int i = 0; in.Ok() && i < count; ++i) {
    LostRow row;
    in.GetInt(row.row, 4), in.GetInt(row.records, 4);
    for (std::string& field : row.fields) {
      std::uint64_t size = 0;
      std::string_view text;
      if (in.Get(size, 4) && in.Take(text, size)) field = text;
    }
    const bool ascends = loss.rows.empty() || loss.rows.back().row < row.row;
    if (!in.Ok() || !ascends || row.row < 1 || row.row >= loss.rowCount) return std::nullopt;
    loss.rows.push_back(std::move(row));
  }
  if (!in.Ok() || !in.Rest().empty()) return std::nullopt;
  return loss;
}

std::optional<Change> ReadChange(std::string_view payload) {
  Change change;
  change.kind = static_cast<Kind>(payload[0]);
  Cursor in(payload.substr(1));
  switch (change.kind) {
    case Kind::kText:
      in.GetInt(change.col, 1), in.GetInt(change.row, 4), in.Get(change.at, 8),
          in.Get(change.removed, 8);
      change.inserted = in.Rest();
      break;
    case Kind::kRowAdded:
    case Kind::kRowDeleted: in.GetInt(change.col, 1), in.GetInt(change.row, 4); break;
    case Kind::kSorted: in.GetInt(change.field, 1); break;
    case Kind::kTableAnew: break;
    case Kind::kRecord:
      in.GetInt(change.row, 4);
      for (std::string_view& field : change.fields) {
        std::uint64_t size = 0;
        if (in.Get(size, 4)) in.Take(field, size);
      }
      break;
    default: return std::nullopt;
  }
  if (!in.Ok() || (change.kind != Kind::kText && !in.Rest().empty())) return std::nullopt;
  return change;
}

std::optional<Base> ReadBase(std::string_view payload) {
  if (static_cast<Kind>(payload[0]) != Kind::kBase) return std::nullopt;
  Cursor in(payload.substr(1));
  std::uint64_t state = 0;
  std::uint64_t snapshot = 0;
  Base base;
  in.Get(state, 1), in.Get(base.digest.low, 8), in.Get(base.digest.high, 8), in.Get(snapshot, 1);
  if (!in.Ok() || state > 3 || snapshot > 3) return std::nullopt;
  base.state = static_cast<KnownFile::State>(state);
  base.sessionStart = snapshot == 2;
  if (snapshot == 3) {
    base.loss = ReadLoss(in.Rest());
    if (!base.loss) return std::nullopt;
  } else if (snapshot != 0) {
    base.snapshot = in.Rest();
  } else if (!in.Rest().empty()) {
    return std::nullopt;
  }
  return base;
}

// The frame at the front of `bytes`: its payload, and the bytes after it;
// none where the frame runs past the end. `whole` says whether its
// checksum holds.
struct Frame {
  std::string_view payload;
  std::string_view rest;
  bool whole = false;
};
std::optional<Frame> FrameAt(std::string_view bytes) {
  Cursor in(bytes);
  std::uint64_t length = 0;
  std::uint64_t checksum = 0;
  Frame frame;
  if (!in.Get(length, 4) || !in.Get(checksum, 4) || !in.Take(frame.payload, length)) {
    return std::nullopt;
  }
  frame.rest = in.Rest();
  frame.whole = !frame.payload.empty() && Checksum(frame.payload) == checksum;
  return frame;
}

// The next record's payload; none at the end or a torn end (`damaged`
// false), or at damage (true).
std::optional<std::string_view> NextPayload(std::string_view& bytes, bool& damaged) {
  const std::optional<Frame> frame = FrameAt(bytes);
  if (frame && frame->whole) {
    bytes = frame->rest;
    return frame->payload;
  }
  // A frame cut short, or bytes the disk never wrote (zeros where the
  // file's size ran ahead of its data), or a frame whose checksum fails
  // with no whole frame after it: the torn end of the last write, as a
  // database's log takes it. A bad frame followed by a whole one is damage.
  const std::optional<Frame> next = frame ? FrameAt(frame->rest) : std::nullopt;
  damaged = next && next->whole;
  return std::nullopt;
}

}  // namespace

void AppendRecord(std::string& out, std::string_view payload) {
  Put(out, payload.size(), 4);
  Put(out, Checksum(payload), 4);
  out.append(payload);
}

std::string BasePayload(const KnownFile& known, const TableCopy* snapshotOf, bool sessionStart) {
  std::string out;
  if (snapshotOf == nullptr) {
    PutBaseHead(out, known, 0);
  } else {
    SnapshotBasePieces(known, *snapshotOf, sessionStart,
                       [&](std::string_view piece) { out.append(piece); });
  }
  return out;
}

int WriteSnapshotBase(const KnownFile& known, const TableCopy& table, bool sessionStart,
                      const std::function<int(std::string_view)>& write) {
  // Its length and checksum, which its frame begins with, then its bytes.
  const std::unique_ptr<XXH32_state_t, decltype(&XXH32_freeState)> sum(XXH32_createState(),
                                                                       &XXH32_freeState);
  if (!sum) return ENOMEM;
  XXH32_reset(sum.get(), kChecksumSeed);
  std::uint64_t size = 0;
  SnapshotBasePieces(known, table, sessionStart, [&](std::string_view piece) {
    XXH32_update(sum.get(), piece.data(), piece.size());
    size += piece.size();
  });
  if (size > kMaxPayload) return EFBIG;
  std::string frame;
  Put(frame, size, 4);
  Put(frame, XXH32_digest(sum.get()), 4);
  int error = write(frame);
  SnapshotBasePieces(known, table, sessionStart, [&](std::string_view piece) {
    if (error == 0) error = write(piece);
  });
  return error;
}

std::string BasePayload(const KnownFile& known, const FileLoss& loss) {
  if (loss.rows.empty()) return BasePayload(known, nullptr);  // the file gives the table back
  std::string out;
  PutBaseHead(out, known, 3);
  PutLoss(out, loss);
  return out;
}

std::string TextPayload(int col, int row, std::size_t at, std::size_t removed,
                        std::string_view inserted) {
  std::string out(1, static_cast<char>(Kind::kText));
  out.reserve(22 + inserted.size());
  Put(out, static_cast<std::uint64_t>(col), 1);
  Put(out, static_cast<std::uint64_t>(row), 4);
  Put(out, at, 8);
  Put(out, removed, 8);
  out.append(inserted);
  return out;
}

std::string RowPayload(Kind kind, GridCoord current) {
  std::string out(1, static_cast<char>(kind));
  Put(out, static_cast<std::uint64_t>(current.col), 1);
  Put(out, static_cast<std::uint64_t>(current.row), 4);
  return out;
}

std::string RecordPayload(int row,
                          const std::array<std::string_view, RecordTable::FieldCount>& fields) {
  std::string out(1, static_cast<char>(Kind::kRecord));
  Put(out, static_cast<std::uint64_t>(row), 4);
  PutFields(out, fields);
  return out;
}

std::string TableAnewPayload() { return std::string(1, static_cast<char>(Kind::kTableAnew)); }

std::string SortPayload(int field) {
  std::string out(1, static_cast<char>(Kind::kSorted));
  Put(out, static_cast<std::uint64_t>(field), 1);
  return out;
}

// Changes read before a damaged record are kept, with `damaged` set beside them, so the caller can
// still use them. An empty journal gives no base and no damage.
Contents Read(std::string_view bytes) {
  Contents contents;
  bool damaged = false;
  const std::optional<std::string_view> first = NextPayload(bytes, damaged);
  if (!first) {
    contents.damaged = damaged;
    return contents;
  }
  contents.base = ReadBase(*first);
  if (!contents.base) {
    contents.damaged = true;
    return contents;
  }
  while (const std::optional<std::string_view> payload = NextPayload(bytes, damaged)) {
    const std::optional<Change> change = ReadChange(*payload);
    if (!change) {
      damaged = true;
      break;
    }
    contents.changes.push_back(*change);
  }
  contents.damaged = damaged;
  return contents;
}

// On false the table may already be partly filled, so it is not to be taken for the session's
// table.
bool RestoreSnapshot(RecordTable& table, std::string_view snapshot) {
  Cursor in(snapshot);
  int rows = 0;
  int fixed = 0;
  GridCoord current;
  in.GetInt(rows, 4), in.GetInt(fixed, 4), in.GetInt(current.col, 4), in.GetInt(current.row, 4);
  // At most one fixed row, and at least one row that is not: 1 row with 1 fixed is refused.
  if (!in.Ok() || rows < 1 || fixed > 1 || fixed >= rows) return false;
  RecordTable::UpdateScope scope(table);
  WriteHeaderTitles(table);
  table.SetRowCount(rows);
  table.SetFixedRows(fixed);
  for (int row = 0; row < rows; ++row) {
    for (int k = 1; k <= RecordTable::FieldCount; ++k) {
      std::uint64_t size = 0;
      std::string_view text;
      if (!in.Get(size, 4) || !in.Take(text, size)) return false;
      table.SetCell(k, row, text);
    }
  }
  RenumberRows(table);
  try {
    // Comes after the rows are in place, since the current cell is one of theirs; a cell the grid
    // refuses makes the snapshot invalid.
    table.Select(current, {current.col, current.row, current.col, current.row});
  } catch (const EInvalidGridOperation&) {
    return false;
  }
  return in.Rest().empty();
}

namespace {

// Rows a fitted text may bring in: past these it is taken as damage.
constexpr int kMostRowsFitted = 1 << 26;

bool ApplyText(RecordTable& table, const Change& change, bool strict) {
  if (change.col < 0 || change.col >= RecordTable::ColCount) return false;
  // A text beyond the rows of a list that has fewer now would not be saved.
  if (!strict && change.row >= table.RowCount() && change.row < kMostRowsFitted) {
    table.SetRowCount(change.row + 1);
  }
  std::string text = table.Cell(change.col, change.row);
  std::uint64_t at = change.at;
  std::uint64_t removed = change.removed;
  // Subtracting only once `at` is known to lie within the text avoids the overflow that `at +
  // removed` could have with damaged numbers.
  if (at > text.size() || removed > text.size() - at) {
    if (strict) return false;
    // For a text of 5 bytes, at 3 with 4 removed becomes at 3 with 2 removed; at 9 becomes at 5
    // with none removed, so the insertion is appended.
    at = std::min<std::uint64_t>(at, text.size());
    removed = std::min<std::uint64_t>(removed, text.size() - at);
  }
  text.replace(at, removed, change.inserted);
  table.SetCell(change.col, change.row, text);
  return true;
}

bool ApplyRow(RecordTable& table, const Change& change, bool strict) {
  GridCoord current{change.col, change.row};
  if (!strict) {
    current.col = std::clamp(current.col, RecordTable::FixedCols, RecordTable::ColCount - 1);
    current.row = std::clamp(current.row, table.FixedRows(), table.RowCount() - 1);
  }
  try {
    table.Select(current, {current.col, current.row, current.col, current.row});
  } catch (const EInvalidGridOperation&) {
    return false;
  }
  if (change.kind == Kind::kRowAdded) {
    AddRow(table);
  } else {
    DeleteRow(table);
  }
  return true;
}

}  // namespace

bool Apply(RecordTable& table, const Change& change, bool strict) {
  switch (change.kind) {
    case Kind::kText: return ApplyText(table, change, strict);
    case Kind::kRowAdded:
    case Kind::kRowDeleted: return ApplyRow(table, change, strict);
    case Kind::kSorted:
      if (change.field < 1 || change.field > RecordTable::FieldCount) return false;
      SortByColumn(table, change.field);
      return true;
    // Changes nothing; a strict replay checks the row is as the session had it.
    case Kind::kRecord: return !strict || table.Fields(change.row) == change.fields;
    // The table after it is none the journal can make.
    case Kind::kTableAnew:
    default: return false;
  }
}

namespace {

// The records the session touched, as the replay without the list knows
// them: each record by its fields, and which of them each row shows since
// rows last moved.
class TouchedRecords {
 public:
  void Take(const Change& change) {
    switch (change.kind) {
      case Kind::kRecord: Seen(change.row, change.fields); break;
      case Kind::kText: Changed(change); break;
      case Kind::kRowAdded:
        Add({});  // the new row: empty, until its first change tells of it
        RowsMoved();
        break;
      case Kind::kRowDeleted:
        if (const auto shown = rows_.find(change.row); shown != rows_.end()) {
          Forget(shown->second);
          deleted_[shown->second] = true;
        }
        RowsMoved();
        break;
      case Kind::kSorted:
      case Kind::kTableAnew: RowsMoved(); break;
      case Kind::kBase: break;
    }
  }

  // The records left with a text, in the order first touched.
  std::vector<RecordTable::Record> Left() const {
    std::vector<RecordTable::Record> left;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const RecordTable::Record& record = records_[i];
      const bool text = std::any_of(record.begin(), record.end(),
                                    [](const std::string& field) { return !field.empty(); });
      if (!deleted_[i] && text) left.push_back(record);
    }
    return left;
  }

 private:
  static std::string Key(const RecordTable::Record& record) {
    std::string key;
    for (const std::string& field : record)
      key.append(std::to_string(field.size())).append(1, ':').append(field);
    return key;
  }

  std::size_t Add(RecordTable::Record record) {
    byContent_.emplace(Key(record), records_.size());
    records_.push_back(std::move(record));
    deleted_.push_back(false);
    return records_.size() - 1;
  }
  void Forget(std::size_t record) {
    auto [from, to] = byContent_.equal_range(Key(records_[record]));
    for (; from != to; ++from) {
      if (from->second == record) {
        byContent_.erase(from);
        return;
      }
    }
  }
  void RowsMoved() {
    rows_.clear();
    shown_.clear();
  }

  // Row `row` shows the record of `fields`: one of these fields that no
  // row shows since rows last moved, else one the session had not touched.
  void Seen(int row, const std::array<std::string_view, RecordTable::FieldCount>& fields) {
    RecordTable::Record record;
    std::copy(fields.begin(), fields.end(), record.begin());
    std::optional<std::size_t> found;
    for (auto [from, to] = byContent_.equal_range(Key(record)); from != to && !found; ++from) {
      if (shown_.count(from->second) == 0) found = from->second;
    }
    const std::size_t index = found ? *found : Add(std::move(record));
    if (const auto before = rows_.find(row); before != rows_.end()) shown_.erase(before->second);
    rows_[row] = index;
    shown_.insert(index);
  }
  void Changed(const Change& change) {
    const auto shown = rows_.find(change.row);
    if (change.col < RecordTable::FixedCols || change.col >= RecordTable::ColCount ||
        shown == rows_.end()) {
      return;  // the row number's column, or a row no record tells of
    }
    const std::size_t index = shown->second;
    Forget(index);
    std::string& text = records_[index][static_cast<std::size_t>(change.col - 1)];
    const std::uint64_t at = std::min<std::uint64_t>(change.at, text.size());
    const std::uint64_t removed = std::min<std::uint64_t>(change.removed, text.size() - at);
    text.replace(at, removed, change.inserted);
    byContent_.emplace(Key(records_[index]), index);
  }

  std::vector<RecordTable::Record> records_;
  std::vector<bool> deleted_;
  std::unordered_multimap<std::string, std::size_t> byContent_;  // the records not deleted
  std::unordered_map<int, std::size_t> rows_;  // row -> record, since rows last moved
  std::unordered_set<std::size_t> shown_;      // the records rows_ shows
};

}  // namespace

bool TableMadeAnew(const Contents& contents) {
  return std::any_of(contents.changes.begin(), contents.changes.end(),
                     [](const Change& change) { return change.kind == Kind::kTableAnew; });
}

std::optional<std::vector<RecordTable::Record>> ChangedRecords(const Contents& contents) {
  const bool kept = std::any_of(contents.changes.begin(), contents.changes.end(),
                                [](const Change& change) { return change.kind == Kind::kRecord; });
  if (!kept) return std::nullopt;
  TouchedRecords touched;
  for (const Change& change : contents.changes) touched.Take(change);
  return touched.Left();
}

}  // namespace journal
