// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The bytes of a session's journal: what the session's table started from,
// then each change to it, in the order made.
//
// Every record is framed: its payload's length (4 bytes), a checksum of the
// payload (4 bytes, XXH32), the payload. A record whose length runs past
// the end of the file, an end of zero bytes only, or a record whose
// checksum fails with no whole record after it, is the torn end of a write
// that never finished: it is dropped, and so is all after it. A record
// whose checksum fails with a whole record after it is damage.
//
// Payloads, integers little-endian:
//   'B' the base: the state of the list as the window knew it (1 byte:
//       KnownFile::State), the digest of its bytes (16), whether a snapshot
//       follows (1: 0 none, 1 one, 2 one of the table the session began
//       with, before any change of its own; 3 what the file loses
//       follows), and the snapshot: row count (4), fixed rows (4), the
//       current cell (4, 4), then the five fields of every row from 0 to
//       the row count (each: its length, 4, and its bytes); or what the
//       file loses (FileLoss): the table's row count (4), the current cell
//       (4, 4), how many rows are lost (4), and each: its row (4), the
//       records the file makes of it (4), its five fields
//   'T' a text set: column (1), row (4), where the replaced bytes begin
//       (8), how many (8), the bytes put in their place
//   'A' a row added, 'D' a row deleted: the current cell before (column 1,
//       row 4)
//   'S' the rows sorted: the field (1)
//   'R' a record as it stood before the session's first change to it since
//       the journal began or rows last moved: its row (4), then its five
//       fields (each: its length, 4, and its bytes); it changes nothing
//   'N' the table made anew by a load that keeps it whole in the journal
//       (one that failed, one of a file with no record), written while
//       that journal is still being written in this one's place: the rows
//       after it are not those the base and the changes before make, and
//       only the records kept ('R') tell which record a change is of
// A journal's first record is its base; it has one base.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database_file.h"
#include "storage/known_file.h"
#include "table/record_table.h"
#include "table/table_copy.h"

namespace journal {

// The kinds of record, as the byte that begins each payload: the one list
// the writer, the reader and the replay go by.
enum class Kind : char {
  kBase = 'B',
  kText = 'T',
  kRowAdded = 'A',
  kRowDeleted = 'D',
  kSorted = 'S',
  kRecord = 'R',
  kTableAnew = 'N',
};

// What the session's table started from.
struct Base {
  KnownFile::State state = KnownFile::State::Unknown;
  FileDigest digest;
  // The table itself, where the file cannot give it back (a load that
  // failed part-way, a journal begun again after its writes failed): the
  // payload's snapshot bytes.
  std::optional<std::string_view> snapshot;
  // The snapshot is of the table the session began with, before any change
  // of its own (a load that failed at the start): nothing of the user's.
  bool sessionStart = false;
  // Else what the file loses of the table (a save of a table with rows the
  // file does not give back); none where it gives the table back.
  std::optional<FileLoss> loss;
};

struct Change {
  Kind kind = Kind::kText;  // any but kBase
  int col = 0;
  int row = 0;
  std::uint64_t at = 0;
  std::uint64_t removed = 0;
  std::string_view inserted;
  int field = 0;
  std::array<std::string_view, RecordTable::FieldCount> fields;  // of a kRecord
};

// A record's frame: its length and checksum before its payload.
inline constexpr std::size_t kFrameBytes = 8;
// The largest payload a record may have (a snapshot of a very large table
// does not fit; the journal then stops, see SessionJournal).
inline constexpr std::size_t kMaxPayload = std::size_t{1} << 31;

// Appends one framed record of `payload` to `out`.
void AppendRecord(std::string& out, std::string_view payload);

// The payloads.
std::string BasePayload(const KnownFile& known, const TableCopy* snapshotOf,
                        bool sessionStart = false);
// Writes the framed base of `table`'s snapshot by `write` (0, or an errno
// value, which ends it), a piece at a time: the table is not held in
// memory a second time. 0, or the errno value; EFBIG for a table whose
// snapshot no record can hold.
int WriteSnapshotBase(const KnownFile& known, const TableCopy& table, bool sessionStart,
                      const std::function<int(std::string_view)>& write);
// The base of a table the file gives back but for `loss`.
std::string BasePayload(const KnownFile& known, const FileLoss& loss);
std::string TextPayload(int col, int row, std::size_t at, std::size_t removed,
                        std::string_view inserted);
std::string RowPayload(Kind kind, GridCoord current);  // kRowAdded or kRowDeleted
std::string SortPayload(int field);
std::string RecordPayload(int row,
                          const std::array<std::string_view, RecordTable::FieldCount>& fields);
std::string TableAnewPayload();

// A journal as read: its base (none when not even that was written whole),
// its changes, and whether bytes that are not a torn end were found (then
// the changes are those before them).
struct Contents {
  std::optional<Base> base;
  std::vector<Change> changes;
  bool damaged = false;
};
// Reads `bytes`; the views point into them. Never throws on any bytes but
// for want of memory.
Contents Read(std::string_view bytes);

// Makes `table` (a new table) the snapshot's table; false where the
// snapshot's bytes do not make one (the table is then as far as they did).
bool RestoreSnapshot(RecordTable& table, std::string_view snapshot);

// Whether the journal tells of a table made anew after its base (kTableAnew).
bool TableMadeAnew(const Contents& contents);

// Makes the change on `table`, as the session made it (a kTableAnew: never,
// false). Strict: false, and
// nothing changed, where the table is not one the change was made on (a
// text range past its cell's end, a current cell outside the table). Not
// strict: the change is fitted to the table (the range cut at the text's
// end, the cell moved inside), so that the work it holds goes in
// somewhere.
bool Apply(RecordTable& table, const Change& change, bool strict);

// The records the session added or changed, each whole as the session left
// it, told apart by the records the journal keeps of them (kRecord), in
// the order the session first touched them; a record it deleted, and one
// left without a text, are not among them. For a list changed since: the
// work, without a text of the other program's in it. None where the
// journal keeps no records (one of before they were kept).
std::optional<std::vector<RecordTable::Record>> ChangedRecords(const Contents& contents);

}  // namespace journal
