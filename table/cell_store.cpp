// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The store of the records' fields.
#include "table/cell_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "table/preconditions.h"

namespace {

#if defined(TABRIX_CHECK_PRECONDITIONS)
// Whether `order` holds each of 0 .. size-1 once.
bool IsPermutation(const std::vector<std::size_t>& order) {
  // No value out of range and none twice, in a list of that size, leaves none missing: {2, 0, 2}
  // fails at its second 2.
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

}  // namespace

CellStore::Lengths CellStore::LengthsOf(std::uint32_t id) const {
  const Slot& slot = slots_[id];
  if (slot.length[0] == kLong) return longLengths_.at(id);
  Lengths lengths{};
  for (std::size_t k = 0; k < FieldCount; ++k) lengths[k] = slot.length[k];
  return lengths;
}

std::uint64_t CellStore::SizeOf(std::uint32_t id) const {
  std::uint64_t size = 0;
  for (const std::uint64_t length : LengthsOf(id)) size += length;
  return size;
}

void CellStore::SetLongPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths) {
  if (offset >= (std::uint64_t{1} << 48)) throw std::length_error("text block too large");
  Slot& slot = slots_[id];
  slot.offsetLow = static_cast<std::uint32_t>(offset);
  slot.offsetHigh = static_cast<std::uint16_t>(offset >> 32);
  const bool longField = std::any_of(lengths.begin(), lengths.end(),
                                     [](std::uint64_t length) { return length >= kLong; });
  // One long field sends all five lengths to the map: with a third field of 70,000 bytes,
  // length[0] becomes the marker even if the first field is short, and the slot's other lengths
  // are not read.
  if (longField) {
    longLengths_[id] = lengths;
    slot.length[0] = kLong;
    return;
  }
  // Records without a long field get here too: one that was long before, whose map entry must go,
  // or one whose lengths only look long to FitsSlot(), which ORs them: 65,280 | 255 = 65,535.
  if (slot.length[0] == kLong) longLengths_.erase(id);
  for (std::size_t k = 0; k < FieldCount; ++k)
    slot.length[k] = static_cast<std::uint16_t>(lengths[k]);
}

void CellStore::Release(std::uint32_t id) {
  // Counted first, while the slot and the map still hold the lengths.
  liveBytes_ -= SizeOf(id);
  if (slots_[id].length[0] == kLong) longLengths_.erase(id);
  slots_[id] = Slot{};
}

void CellStore::EnsureRows(std::size_t rows) {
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

// Writes out the numbering that an empty rows_ stands for. Once made, the index stays, and
// EnsureRows() and AppendAt() extend it along with slots_.
void CellStore::MaterializeRows() {
  if (!rows_.empty() || slots_.empty()) return;
  rows_.resize(slots_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = static_cast<std::uint32_t>(r);
}

void CellStore::SetField(std::size_t row, std::size_t k, std::string_view text) {
  EnsureRows(row + 1);
  const std::uint32_t id = IdOf(row);
  // A text from the store itself (a cell copied to another) would move with
  // the block as it grows.
  std::string held;
  if (!text.empty() && text.data() >= text_.data() && text.data() < text_.data() + text_.size()) {
    held.assign(text);
    text = held;
  }
  const Lengths old = LengthsOf(id);
  // Taken before PlaceAnew(), which clears the slot, and as an offset rather than a pointer,
  // because the block may move. The old bytes are still there to copy the other four fields from.
  std::uint64_t from = OffsetOf(slots_[id]);
  Lengths lengths = old;
  lengths[k] = text.size();
  char* to = PlaceAnew(id, lengths);
  for (std::size_t j = 0; j < FieldCount; ++j) {
    if (j == k) {
      if (!text.empty()) std::memcpy(to, text.data(), text.size());
    } else if (old[j] > 0) {
      std::memcpy(to, text_.data() + from, old[j]);
    }
    to += lengths[j];
    from += old[j];
  }
  ReclaimIfWorthIt();
}

void CellStore::CopyRecord(std::uint32_t id, std::uint32_t source) {
  const Lengths lengths = LengthsOf(source);
  const std::uint64_t from = OffsetOf(slots_[source]);
  char* to = PlaceAnew(id, lengths);
  const std::uint64_t size = SizeOf(id);
  if (size > 0) std::memcpy(to, text_.data() + from, size);
  ReclaimIfWorthIt();
}

char* CellStore::PlaceAnew(std::uint32_t id, const Lengths& lengths) {
  std::uint64_t size = 0;
  for (const std::uint64_t length : lengths) size += length;
  const std::uint64_t offset = text_.size();
  // Grown before the record is released, so that running out of memory here leaves the record with
  // its old place.
  text_.resize(offset + size);  // may move the block; offsets stay
  Release(id);
  SetPlace(id, offset, lengths);
  liveBytes_ += size;
  return text_.data() + offset;
}

void CellStore::ReclaimIfWorthIt() {
  const std::uint64_t dead = text_.size() - liveBytes_;
  // Packing waits until the dead bytes reach both 1 MiB and the live bytes: 3 MiB live with 2 MiB
  // dead stays, with 3 MiB dead it is packed. So each pass copies no more than it frees.
  if (dead < kReclaimFloor || dead < liveBytes_) return;
  Store<char> packed;
  packed.reserve(liveBytes_ + liveBytes_ / 4);
  // Goes by id and keeps the ids, so rows_ needs no change; only the offsets do.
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

void CellStore::ShiftDown(std::size_t first, std::size_t last) {
  EnsureRows(last + 1);
  MaterializeRows();
  // The record at `last` goes; its id comes back empty at `first`, and the
  // ids between move down one row: no text is copied.
  const auto begin = rows_.begin();
  // With ids {0, 1, 2, 3}, first 1 and last 3, this gives {0, 3, 1, 2}; record 3 is then emptied
  // as row 1.
  std::rotate(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last),
              begin + static_cast<std::ptrdiff_t>(last) + 1);
  Release(rows_[first]);
}

void CellStore::ShiftUp(std::size_t first, std::size_t last) {
  TABRIX_REQUIRE(first <= last);
  if (first == last) return;  // no row to move; row `last` keeps its fields
  EnsureRows(last + 1);
  MaterializeRows();
  const auto begin = rows_.begin();
  // With ids {0, 1, 2, 3}, first 1 and last 3, this gives {0, 2, 3, 1}. Record 1 then takes a copy
  // of record 3, because two rows may not share one record.
  std::rotate(begin + static_cast<std::ptrdiff_t>(first),
              begin + static_cast<std::ptrdiff_t>(first) + 1,
              begin + static_cast<std::ptrdiff_t>(last) + 1);
  // Row `last` keeps its fields: the record that went takes a copy of them.
  CopyRecord(rows_[last], rows_[last - 1]);
}

void CellStore::Permute(std::size_t first, const std::vector<std::size_t>& order) {
  TABRIX_REQUIRE(IsPermutation(order));
  if (order.empty()) return;
  EnsureRows(first + order.size());
  MaterializeRows();
  // Gathered apart, since writing into rows_ directly would overwrite ids still to be read. Ids
  // {7, 8, 9} with order {2, 0, 1} become {9, 7, 8}.
  std::vector<std::uint32_t> ids(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) ids[i] = rows_[first + order[i]];
  std::copy(ids.begin(), ids.end(), rows_.begin() + static_cast<std::ptrdiff_t>(first));
}

CellStore::Appender::Batch::Batch(char* data, std::uint64_t offset, std::size_t rows)
    : data_(data), start_(offset), end_(offset) {
  slots_.reserve(rows);
}

void CellStore::Appender::Batch::AppendLong(const Lengths& lengths) {
  if (end_ >= (std::uint64_t{1} << 48)) throw std::length_error("text block too large");
  Slot slot = SlotOf(end_, Lengths{});
  slot.length[0] = kLong;  // the lengths are in longs_
  // The index is taken before the slot is pushed, so it is the slot's own. The entries therefore
  // lie in rising order, which Take() relies on.
  longs_.emplace_back(slots_.size(), lengths);
  slots_.push_back(slot);
}

void CellStore::Appender::Take(Batch& batch) {
  TABRIX_REQUIRE(batch.start_ >= end_);
  CellStore& s = store_;
  const std::size_t row = first_ + static_cast<std::size_t>(count_);
  const std::size_t count = batch.slots_.size();
  if (count == 0) return;
  if (row + count > std::numeric_limits<std::uint32_t>::max() ||
      count > static_cast<std::size_t>(std::numeric_limits<int>::max() - count_)) {
    throw std::length_error("too many rows");
  }
  if (row == s.slots_.size() && s.rows_.empty()) {
    // New rows, each its own id: the slots as they are.
    s.slots_.insert(s.slots_.end(), batch.slots_.begin(), batch.slots_.end());
    // Batch indexes become ids: index 3 of a batch that starts at row 100 is record 103. The
    // offsets need no such change, as they already count from the block's start.
    for (const auto& [index, lengths] : batch.longs_) {
      s.longLengths_[static_cast<std::uint32_t>(row + index)] = lengths;
    }
    s.liveBytes_ += batch.live_;
    end_ = batch.end_;
    count_ += static_cast<int>(count);
  } else {
    // Rows that hold records already: one at a time, as appended.
    auto longs = batch.longs_.begin();
    for (std::size_t i = 0; i < count; ++i) {
      const Slot& slot = batch.slots_[i];
      Lengths lengths{};
      // One step through the long entries is enough, as both lists rise by index; the slot's own
      // lengths count only where no entry matches.
      if (longs != batch.longs_.end() && longs->first == i) {
        lengths = (longs++)->second;
      } else {
        for (std::size_t k = 0; k < FieldCount; ++k) lengths[k] = slot.length[k];
      }
      AppendAt(OffsetOf(slot), lengths);
    }
  }
  batch.slots_.clear();
  batch.longs_.clear();
}

int CellStore::Appender::Commit() {
  // The scratch goes first, or ReclaimIfWorthIt() would count it as dead text.
  store_.text_.resize(end_);
  // A load again over the rows replaces every record: without this the
  // block would grow by the whole list with each load.
  store_.ReclaimIfWorthIt();
  return count_;
}

std::string CellStore::Violation() const {
  if (!rows_.empty()) {
    std::vector<bool> used(slots_.size(), false);
    for (std::uint32_t id : rows_) {
      if (id >= slots_.size()) return "a row names no record";
      if (used[id]) return "two rows share a record";
      used[id] = true;
    }
    // The ids are distinct and in range by now, so equal sizes mean that each record has its row.
    if (slots_.size() != rows_.size()) return "a record of no row";
  }
  std::uint64_t live = 0;
  for (std::uint32_t id = 0; id < slots_.size(); ++id) {
    if (OffsetOf(slots_[id]) + SizeOf(id) > text_.size()) return "a record outside the text block";
    live += SizeOf(id);
  }
  // Looks for map entries without a marked slot. The reverse, a marked slot without an entry,
  // makes LengthsOf() throw in the loop above instead of returning a message.
  for (const auto& [id, lengths] : longLengths_) {
    if (id >= slots_.size() || slots_[id].length[0] != kLong) return "long lengths of no record";
  }
  if (live != liveBytes_) return "live text bytes miscounted";
  return "";
}
