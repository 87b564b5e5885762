// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The database file: loading it into the record table and saving the record
// table into it.
//
// Format: one record per line, ending in CR LF; the five fields in order,
// field k left-aligned in a column as wide as its longest text (at least 1,
// at most 20; longer texts are written whole), padded with spaces and
// followed by one space. A space inside a field is written as "_"; an empty
// field that has a non-empty field after it on its line is written as a
// single "_", so the later fields keep their columns when read back. A table
// without records is a file of 0 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/input_file.h"
#include "storage/known_file.h"
#include "table/record_table.h"
#include "util/file_calls.h"

// Reads the open file's records into the table. Bytes below 32 are dropped,
// except CR and LF, which end a line (a CR LF pair ends one line: the empty
// line between them yields nothing); the last line needs no line end. Each
// line with at least one word becomes the record row just past the last
// one, from words 1 to 5. The first such line sets the row count to 1 (which
// unfixes the header row); after the last byte the header row is fixed again.
// A file without any record line leaves the table as it was.
//
// On a read error the records entered so far stay and the header row stays
// unfixed; the error propagates.
//
// A large file is read in parts on threads of their own (see below).
// Returns whether a record line was found.
bool ReadRecords(RecordTable& table, InputFile& file);
// The same, the file read in parts from each offset of `splits` on, the
// first part on this thread, each later one on a thread of its own; none
// reads it in one pass. The records and the error are the same either way.
// REQUIRES: the file is at its start; the offsets ascend, each a whole
// number of Digester::kChunk, above 0 and below the size the file had when
// it was opened.
bool ReadRecords(RecordTable& table, InputFile& file, const std::vector<std::uint64_t>& splits);
// The offsets ReadRecords(table, file) reads a file of `size` bytes from:
// parts of at least 4 MiB, as many as the processors this process may run
// on (its affinity), up to 4.
std::vector<std::uint64_t> PartsOf(std::uint64_t size);

// Writes the header titles, opens the existing file `fileName` for reading
// and writing, reads its records (see ReadRecords) unless it is empty,
// closes it and renumbers the rows. Afterwards the first field of the first
// record is the current cell. Returns whether the file had a record line:
// the table's records are then the file's, else they are as they were.
//
// Throws EInOutError. When the open fails the header titles are written and
// the record rows are untouched and not renumbered.
bool LoadBase(RecordTable& table, const std::string& fileName,
              FileCalls& calls = SystemFileCalls());
// The same, and `known` learns how the load went (see KnownFile).
bool LoadBase(RecordTable& table, const std::string& fileName, KnownFile& known,
              FileCalls& calls = SystemFileCalls());

// What a load of what SaveBase writes for the table does not give back,
// row by row: each record row with no text (the load skips it) or with a
// text the format changes (a byte below 32, "_", one space alone), whole,
// with how many
// records the file makes of it (none for a row with no text, more than one
// where a line end inside a text splits its line). The rows ascend.
struct LostRow {
  int row = 0;
  int records = 0;
  RecordTable::Record fields;
};
struct FileLoss {
  int rowCount = 0;  // the table's
  GridCoord current;
  std::vector<LostRow> rows;
};

// Writes the record rows 1 .. RowCount()-1 into `fileName` in the format
// above, replacing the file whole (FileReplacement): after a failure the
// file is exactly as it was. The table is not changed.
//
// Throws EInOutError: "File access denied" for a read-only file or a
// directory, "Disk full" when the disk fills, and so on.
void SaveBase(const RecordTable& table, const std::string& fileName,
              FileCalls& calls = SystemFileCalls());
// The same, but when `known` says the file holds content the window did not
// load (KnownFile::NeedsBackup), that content is first kept as a backup that
// replaces nothing: "<fileName>.bak", the next free "<fileName>.bak.N", or,
// where the list's folder refuses it, a file in "<dataFolder>/backups" (see
// backup.h). When no backup can be kept, the error is raised and the file is
// left alone. Afterwards `known` holds the saved file.
void SaveBase(const RecordTable& table, const std::string& fileName, KnownFile& known,
              FileCalls& calls = SystemFileCalls(), const std::string& dataFolder = {});

// The same, and what a load of the file written does not give back of the
// table (FileLoss), noted as each line is written; none where the table's
// header row is not fixed: no file stands for such a table row by row.
std::optional<FileLoss> SaveBaseNoting(const RecordTable& table, const std::string& fileName,
                                       KnownFile& known, FileCalls& calls = SystemFileCalls(),
                                       const std::string& dataFolder = {});

// Writes the table, as SaveBase would into `fileName`, into a new file of
// its own in "<dataFolder>/recovered" (crash-safe like a save; it replaces
// nothing), for a table that cannot be saved where it belongs. Returns the
// file's path; throws EInOutError.
std::string SaveRecovery(const RecordTable& table, const std::string& fileName,
                         const std::string& dataFolder, FileCalls& calls = SystemFileCalls());

// The same, for work the list could not take (the completion of a session
// that did not close, on a list changed since): a recovery copy beside the
// list, "<name>.recovered", or where that is taken the next
// "<name>.recovered.N" (with the list's mode), where the user keeps the
// list; where its folder takes no new file, as SaveRecovery.
std::string SaveRecoveryBeside(const RecordTable& table, const std::string& fileName,
                               const std::string& dataFolder, FileCalls& calls = SystemFileCalls());

// Makes `table`, loaded from the file SaveBase wrote for a table, that
// table again: its lost rows put back among the file's records. False,
// and `table` left as it was, where the two do not fit together.
bool PutBackLoss(RecordTable& table, const FileLoss& loss);

// The bytes that SaveBase writes for the table.
std::string FormatRecords(const RecordTable& table);
