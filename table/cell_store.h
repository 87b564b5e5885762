// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The store of the records' fields, by stored row: no grid rule, only
// bytes and the rows that name them.
//
// The store follows the file's layout: the fields' bytes lie in one block of
// text, each record's five fields one after the other, and a row is a small
// id of its record, so that moving rows (Add, Delete, the sort) moves ids,
// not texts. An edit writes the record anew at the end of the block; the
// space of replaced texts is reclaimed once it outgrows the live texts.
//
//   text block:  | rec 7: f1 f2 f3 f4 f5 | rec 2: f1 .. f5 | dead | ... | slack |
//   slots (by id):  offset (48 bits) and five 16-bit lengths
//   rows (by row):  the id of the row's record; none while every row is
//                   its own id (a list as loaded)
//
// Past the end of the block's bytes in use, and of the scratch a loader
// reserves, kSlack more bytes are always addressable: readers that work 16,
// 32 or 64 bytes at a time may read past the end of a text without leaving
// the block (what they read there is not part of any field).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/page_allocator.h"

class CellStore {
 public:
  static constexpr std::size_t FieldCount = 5;
  using Lengths = std::array<std::uint64_t, FieldCount>;
  using Fields = std::array<std::string_view, FieldCount>;

  // How far past the end of a field, or of a loader's scratch, a reader may
  // read: the block always has these bytes.
  static constexpr std::size_t kSlack = page_allocation::kReadSlack;

  // The rows stored: 0 .. Rows()-1. A row beyond reads as empty.
  std::size_t Rows() const { return slots_.size(); }

  // The fields (k 0 .. 4) of any row, without a copy: the bytes in the
  // store, valid until the store is next changed.
  Fields FieldsOf(std::size_t row) const;
  // Stores `text` as field k (0 .. 4) of `row`, storing rows up to it.
  void SetField(std::size_t row, std::size_t k, std::string_view text);

  // Every row i of first+1 .. last takes the fields of row i-1, and row
  // `first` becomes empty (what the store held at row `last` is gone).
  void ShiftDown(std::size_t first, std::size_t last);
  // Every row i of first .. last-1 takes the fields of row i+1; row `last`
  // keeps its fields (with first == last nothing changes). REQUIRES:
  // first <= last.
  void ShiftUp(std::size_t first, std::size_t last);
  // Row first+i takes the fields that row first+order[i] held. REQUIRES:
  // `order` is a permutation of 0 .. order.size()-1.
  void Permute(std::size_t first, const std::vector<std::size_t>& order);
  // Reserves room for `rows` rows.
  void Reserve(std::size_t rows) { slots_.reserve(rows); }

  // For tests of the upkeep: the bytes of the text block, and of the texts
  // that stored records refer to.
  std::size_t Bytes() const { return text_.size(); }
  std::size_t LiveBytes() const { return liveBytes_; }
  // "" when the store is consistent, else what is wrong: every row an id of
  // its own record, every record inside the text block, the live bytes
  // counted right.
  std::string Violation() const;

  // Appends records in one go, the loader's way: they take rows `first`,
  // first+1, ... (each row's former fields are gone), their bytes written
  // straight into the text block. Past the records' bytes the block is
  // scratch: a loader may read a file's bytes there and write the records
  // over them. Commit() ends it.
  class Appender {
   public:
    using Lengths = CellStore::Lengths;

    Appender(CellStore& store, std::size_t first)
        : store_(store), first_(first), end_(store.text_.size()) {}
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    // Makes offsets below `size` of the text block scratch past End() (and
    // kSlack more addressable); may move the block, offsets stay.
    void Reserve(std::uint64_t size) {
      if (size > store_.text_.size()) store_.text_.resize(size);
    }
    // The text block, valid until the next Reserve().
    char* Data() { return store_.text_.data(); }
    // The offset where the next record's bytes go.
    std::uint64_t End() const { return end_; }
    // The next record: fields of `lengths`, whose bytes the caller has
    // written one after the other from End().
    [[gnu::always_inline]] void Append(const Lengths& lengths) { AppendAt(end_, lengths); }
    // The next record, whose bytes the caller has written one after the
    // other from `offset` (at or past End(), inside the block); End() is
    // then past them. The bytes skipped are dead.
    void AppendAt(std::uint64_t offset, const Lengths& lengths);
    int Count() const { return count_; }
    class Batch;
    // Appends the batch's records after the ones before, in their order and
    // at their offsets; End() is then past them. REQUIRES: the batch's
    // records start at or past End().
    void Take(Batch& batch);
    // Drops the scratch; returns how many records were appended.
    int Commit();

   private:
    CellStore& store_;
    std::size_t first_;
    int count_ = 0;
    std::uint64_t end_;
  };

 private:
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

  static std::uint64_t OffsetOf(const Slot& slot) {
    return slot.offsetLow | (std::uint64_t{slot.offsetHigh} << 32);
  }
  // Whether a record at `offset` with `lengths` fits a slot alone, and its
  // slot then.
  static bool FitsSlot(std::uint64_t offset, const Lengths& lengths) {
    std::uint64_t any = 0;  // at least each length
    for (const std::uint64_t length : lengths) any |= length;
    return any < kLong && offset < (std::uint64_t{1} << 48);
  }
  static Slot SlotOf(std::uint64_t offset, const Lengths& lengths) {
    Slot slot;
    slot.offsetLow = static_cast<std::uint32_t>(offset);
    slot.offsetHigh = static_cast<std::uint16_t>(offset >> 32);
    for (std::size_t k = 0; k < FieldCount; ++k)
      slot.length[k] = static_cast<std::uint16_t>(lengths[k]);
    return slot;
  }
  Lengths LengthsOf(std::uint32_t id) const;
  std::uint64_t SizeOf(std::uint32_t id) const;
  // Gives record `id` its place: `offset` and `lengths`. Inline for the
  // loader's loop; a record that does not fit a slot alone takes
  // SetLongPlace.
  void SetPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths);
  void SetLongPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths);
  // Empties record `id`; its bytes are dead.
  void Release(std::uint32_t id);

  void EnsureRows(std::size_t rows);
  // Gives rows_ a row index before ids change rows.
  void MaterializeRows();
  std::uint32_t IdOf(std::size_t row) const {
    return rows_.empty() ? static_cast<std::uint32_t>(row) : rows_[row];
  }
  // Record `id` becomes a copy of record `source`, written anew at the
  // block's end.
  void CopyRecord(std::uint32_t id, std::uint32_t source);
  // Gives record `id` room for `lengths` at the block's end (its old bytes
  // are dead, but still there) and returns where its bytes go.
  char* PlaceAnew(std::uint32_t id, const Lengths& lengths);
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
};

// Records gathered apart from an Appender, on another thread, their
// bytes written into the same text block at offsets that its records do
// not reach; Appender::Take() adds them. Nothing else touches the store
// meanwhile, and the block does not move.
class CellStore::Appender::Batch {
 public:
  using Lengths = CellStore::Lengths;

  // Records whose bytes go from `offset` of the text block at `data` on,
  // room reserved for `rows` of them.
  Batch(char* data, std::uint64_t offset, std::size_t rows);

  char* Data() { return data_; }
  std::uint64_t End() const { return end_; }
  // The block does not grow under a batch: REQUIRES `size` within the room
  // its Appender made before (the read in parts checks each part's writes
  // against a region of that room, in every build).
  void Reserve(std::uint64_t /*size*/) {}
  // As Appender::Append().
  [[gnu::always_inline]] void Append(const Lengths& lengths) {
    std::uint64_t size = 0;
    for (const std::uint64_t length : lengths) size += length;
    if (CellStore::FitsSlot(end_, lengths)) {
      slots_.push_back(CellStore::SlotOf(end_, lengths));
    } else {
      AppendLong(lengths);
    }
    live_ += size;
    end_ += size;
  }
  std::size_t Count() const { return slots_.size(); }

 private:
  friend class CellStore::Appender;
  void AppendLong(const Lengths& lengths);

  char* data_;
  std::uint64_t start_;
  std::uint64_t end_;
  std::uint64_t live_ = 0;
  CellStore::Store<CellStore::Slot> slots_;
  std::vector<std::pair<std::size_t, Lengths>> longs_;  // by index into slots_
};

inline CellStore::Fields CellStore::FieldsOf(std::size_t row) const {
  Fields fields{};
  if (row >= slots_.size()) return fields;
  const std::uint32_t id = IdOf(row);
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

// Inlined into the loader's loop, where its lengths stay in registers.
[[gnu::always_inline]] inline void CellStore::Appender::AppendAt(std::uint64_t offset,
                                                                 const Lengths& lengths) {
  const std::size_t row = first_ + static_cast<std::size_t>(count_);
  CellStore& s = store_;
  std::uint32_t id = 0;
  if (row == s.slots_.size() && row < UINT32_MAX) {
    id = static_cast<std::uint32_t>(row);  // the next id
    if (!s.rows_.empty()) s.rows_.push_back(id);
    s.slots_.emplace_back();
  } else {
    s.EnsureRows(row + 1);
    id = s.IdOf(row);
    s.Release(id);
  }
  std::uint64_t size = 0;
  for (const std::uint64_t length : lengths) size += length;
  s.SetPlace(id, offset, lengths);
  s.liveBytes_ += size;
  end_ = offset + size;
  ++count_;
}

inline void CellStore::SetPlace(std::uint32_t id, std::uint64_t offset, const Lengths& lengths) {
  Slot& slot = slots_[id];
  if (!FitsSlot(offset, lengths) || slot.length[0] == kLong) {
    SetLongPlace(id, offset, lengths);
    return;
  }
  slot = SlotOf(offset, lengths);
}
