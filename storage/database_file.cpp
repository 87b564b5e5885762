// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading and saving the database file.
#include "storage/database_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/backup.h"
#include "storage/database_bytes.h"
#include "storage/file_digest.h"
#include "storage/file_replacement.h"
#include "storage/in_out_error.h"
#include "table/header_titles.h"
#include "table/record_table.h"
#include "table/row_commands.h"
#include "util/file_path.h"

using database_bytes::CopyForSaving;
using database_bytes::CopySwapping;
using database_bytes::kBlockSize;
using database_bytes::kCopyOvershoot;
using database_bytes::kCR;
using database_bytes::kLF;
using database_bytes::kTypicalLineBytes;

namespace {

constexpr std::size_t kMaxColumnWidth = 20;

}  // namespace

bool LoadBase(RecordTable& table, const std::string& fileName, FileCalls& calls) {
  KnownFile ignored;
  return LoadBase(table, fileName, ignored, calls);
}

bool LoadBase(RecordTable& table, const std::string& fileName, KnownFile& known, FileCalls& calls) {
  RecordTable::UpdateScope scope(table);
  WriteHeaderTitles(table);
  bool records = false;
  try {
    InputFile file(calls);
    file.OpenExisting(fileName);
    // Room for the records of a typical file at once; more rows still fit.
    table.ReserveRows(std::min<unsigned long long>(file.Size() / kTypicalLineBytes, 1 << 20) + 2);
    if (!file.Eof()) records = ReadRecords(table, file);
    file.Close();
    known.Loaded(file.Stamp(), file.Digest());
  } catch (const EInOutError& error) {
    if (error.ErrorCode() == kFileNotFound) {
      known.LoadFoundNoFile();
    } else {
      known.LoadFailed();
    }
    throw;
  } catch (...) {
    known.LoadFailed();
    throw;
  }
  RenumberRows(table);
  return records;
}

namespace {

using Fields = std::array<std::string_view, RecordTable::FieldCount>;
using Widths = std::array<std::size_t, RecordTable::FieldCount>;

Widths ColumnWidths(const RecordTable& table) {
  Widths widths;
  widths.fill(1);
  for (int r = 1; r < table.RowCount(); ++r) {
    const Fields fields = table.Fields(r);
    for (std::size_t k = 0; k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], fields[k].size());
    }
  }
  for (std::size_t& width : widths) width = std::min(width, kMaxColumnWidth);
  return widths;
}

// A field's padding is written as one fixed-size store of spaces, at least
// as wide as a column and its separator, and its text by CopySwapping();
// the buffer a line goes into has this much room past the line. The copy
// reads past a text: the store's slack covers it.
constexpr std::size_t kPadStore = 32;
static_assert(kMaxColumnWidth + 1 <= kPadStore && kCopyOvershoot <= kPadStore);
static_assert(CellStore::kSlack >= kCopyOvershoot);
// Built from its size, so that it stays all spaces whatever kPadStore is.
constexpr std::array<char, kPadStore> kSpaces = [] {
  std::array<char, kPadStore> spaces{};
  spaces.fill(' ');
  return spaces;
}();

// Writes one record's line at `p` (with kPadStore bytes of room after it)
// and returns its end. With `kNoting`, `lost` says whether a load of the
// line would not give the record back as it is: it has no text, or a
// text holds a byte below 32 or "_", or is one space alone.
template <bool kNoting>
[[gnu::always_inline]] inline char* WriteLine(const Fields& fields, const Widths& widths, char* p,
                                              bool& lost) {
  std::size_t lastFilled = 0;  // 1-based index of the last non-empty field
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!fields[k].empty()) lastFilled = k + 1;
  }
  if constexpr (kNoting) lost = lastFilled == 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string_view text = fields[k];
    if constexpr (kNoting) {
      if (!text.empty()) lost = CopyForSaving(p, text.data(), text.size()) || lost;
      lost = lost || text == " ";
    } else if (!text.empty()) {
      CopySwapping(p, text.data(), text.size(), ' ', '_');
    }
    // The padding and the separator, over what the copy wrote past the text.
    std::memcpy(p + text.size(), kSpaces.data(), kSpaces.size());
    if (text.empty() && k + 1 < lastFilled) *p = '_';  // keeps the later fields in their columns
    p += std::max(text.size(), widths[k]) + 1;
  }
  *p++ = kCR;
  *p++ = kLF;
  return p;
}

// Formats the record rows into one block and hands it to `write` whenever
// the next line might not fit, and at the end; a line longer than the block
// gets a block of its own size. Where `lostRows` is given, the rows a load
// would not give back as they are go into it.
template <typename Write>
void WriteRecords(const RecordTable& table, Write write, std::vector<int>* lostRows = nullptr) {
  const Widths widths = ColumnWidths(table);
  // A line takes at most its texts' bytes and the columns' widths with
  // their separators and the line end.
  std::size_t columns = 2;
  for (const std::size_t width : widths) columns += width + 1;
  std::vector<char> block(kBlockSize + kPadStore);
  char* p = block.data();
  for (int r = 1; r < table.RowCount(); ++r) {
    const Fields fields = table.Fields(r);
    std::size_t most = columns;
    for (const std::string_view text : fields) most += text.size();
    if (p + most + kPadStore > block.data() + block.size()) {
      write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
      if (most + kPadStore > block.size()) block.resize(most + kPadStore);
      p = block.data();
    }
    bool lost = false;
    if (lostRows == nullptr) {
      p = WriteLine<false>(fields, widths, p, lost);
    } else {
      p = WriteLine<true>(fields, widths, p, lost);
      if (lost) lostRows->push_back(r);
    }
  }
  write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
}

}  // namespace

namespace {

// How many records a load makes of the row's line as SaveBase writes it:
// one for each part between line ends that holds a word.
int RecordsOfRow(const Fields& fields) {
  if (std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); })) {
    return 0;
  }
  RecordTable one;
  for (int k = 1; k <= RecordTable::FieldCount; ++k) {
    one.SetCell(k, 1, fields[static_cast<std::size_t>(k - 1)]);
  }
  int records = 0;
  bool word = false;
  for (const char c : FormatRecords(one)) {
    if (c == '\r' || c == '\n') {
      records += word ? 1 : 0;
      word = false;
    } else {
      word = word || static_cast<unsigned char>(c) > ' ';
    }
  }
  return records + (word ? 1 : 0);
}

}  // namespace

namespace {

// The loss of `table` whose rows `lost` (ascending) a load does not give
// back.
std::optional<FileLoss> LossOfRows(const RecordTable& table, const std::vector<int>& lost) {
  if (table.FixedRows() != 1) return std::nullopt;
  FileLoss loss;
  loss.rowCount = table.RowCount();
  loss.current = table.Current();
  for (const int r : lost) {
    const Fields fields = table.Fields(r);
    LostRow row{r, RecordsOfRow(fields), {}};
    std::copy(fields.begin(), fields.end(), row.fields.begin());
    loss.rows.push_back(std::move(row));
  }
  return loss;
}

}  // namespace

bool PutBackLoss(RecordTable& table, const FileLoss& loss) {
  if (loss.rows.empty()) return true;
  // The file's records as loaded: none where the load found no record line
  // (the table is then a new one, of one empty row).
  const Fields first = table.Fields(1);
  const bool none =
      table.RowCount() == 2 &&
      std::all_of(first.begin(), first.end(), [](std::string_view f) { return f.empty(); });
  const std::int64_t fileRecords = none ? 0 : table.RowCount() - 1;
  // Each row not lost is one of the file's records: the counts must meet
  // before a table of the loss's size is made.
  std::int64_t lostRecords = 0;
  for (const LostRow& lost : loss.rows) lostRecords += lost.records;
  const auto kept =
      static_cast<std::int64_t>(loss.rowCount) - 1 - static_cast<std::int64_t>(loss.rows.size());
  if (loss.rowCount < 2 || kept < 0 || kept != fileRecords - lostRecords) return false;
  RecordTable whole;
  {
    const RecordTable::UpdateScope scope(whole);
    WriteHeaderTitles(whole);
    whole.SetRowCount(loss.rowCount);
    std::int64_t from = 1;  // the next of the file's records
    auto lost = loss.rows.begin();
    for (int r = 1; r < loss.rowCount; ++r) {
      const bool isLost = lost != loss.rows.end() && lost->row == r;
      if (!isLost && from > fileRecords) return false;
      for (int k = 1; k <= RecordTable::FieldCount; ++k) {
        const auto field = static_cast<std::size_t>(k - 1);
        whole.SetCell(k, r,
                      isLost ? std::string_view(lost->fields[field])
                             : table.Field(static_cast<int>(from), k));
      }
      from += isLost ? lost->records : 1;
      if (isLost) ++lost;
    }
    if (lost != loss.rows.end() || from != fileRecords + 1) return false;
    RenumberRows(whole);
    if (loss.current.row >= 1 && loss.current.row < loss.rowCount && loss.current.col >= 1 &&
        loss.current.col < RecordTable::ColCount) {
      whole.Select(loss.current,
                   {loss.current.col, loss.current.row, loss.current.col, loss.current.row});
    }
  }
  table.Adopt(whole);
  return true;
}

std::string FormatRecords(const RecordTable& table) {
  std::string out;
  // At most the texts and, per line, every column at its widest.
  const auto rows = static_cast<std::size_t>(table.RowCount());
  out.reserve(table.LiveTextBytes() + rows * (RecordTable::FieldCount * (kMaxColumnWidth + 1) + 2));
  WriteRecords(table, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

void SaveBase(const RecordTable& table, const std::string& fileName, FileCalls& calls) {
  KnownFile ignored;
  SaveBase(table, fileName, ignored, calls);
}

namespace {

void SaveNoting(const RecordTable& table, const std::string& fileName, KnownFile& known,
                FileCalls& calls, const std::string& dataFolder, std::vector<int>* lostRows) {
  FileReplacement file(calls);
  file.Create(fileName);
  const auto digestNow = [&]() -> std::optional<FileDigest> {
    try {
      return DigestOfFile(fileName, calls);
    } catch (const EInOutError&) {
      return std::nullopt;  // the backup's own read reports it
    }
  };
  if (file.Old() && known.NeedsBackup(FileStamp::Of(*file.Old()), digestNow)) {
    KeepBackup(fileName, *file.Old(), calls, dataFolder);
  }
  Digester written;
  WriteRecords(
      table,
      [&](std::string_view bytes) {
        file.Write(bytes);
        written.Add(bytes);
      },
      lostRows);
  try {
    file.Commit();
  } catch (...) {
    // in place, but the folder not flushed
    if (file.Placed()) known.Saved(*file.Placed(), written.Digest());
    throw;
  }
  known.Saved(*file.Placed(), written.Digest());
}

}  // namespace

void SaveBase(const RecordTable& table, const std::string& fileName, KnownFile& known,
              FileCalls& calls, const std::string& dataFolder) {
  SaveNoting(table, fileName, known, calls, dataFolder, nullptr);
}

std::optional<FileLoss> SaveBaseNoting(const RecordTable& table, const std::string& fileName,
                                       KnownFile& known, FileCalls& calls,
                                       const std::string& dataFolder) {
  std::vector<int> lost;
  SaveNoting(table, fileName, known, calls, dataFolder, &lost);
  return LossOfRows(table, lost);
}

std::string SaveRecoveryBeside(const RecordTable& table, const std::string& fileName,
                               const std::string& dataFolder, FileCalls& calls) {
  struct stat list {};
  const mode_t mode = calls.Stat(fileName.c_str(), &list) == 0 ? (list.st_mode & 07777) : 0600;
  try {
    return WriteNewFile(DirectoryOf(fileName), BaseNameOf(fileName) + ".recovered", mode, calls,
                        [&](FileReplacement& file) {
                          WriteRecords(table, [&](std::string_view bytes) { file.Write(bytes); });
                        });
  } catch (const EInOutError&) {  // the list's folder takes no new file
    return SaveRecovery(table, fileName, dataFolder, calls);
  }
}

std::string SaveRecovery(const RecordTable& table, const std::string& fileName,
                         const std::string& dataFolder, FileCalls& calls) {
  const std::string folder = PrivateDataFolder(dataFolder, "recovered", calls);
  return WriteNewFile(folder, DataFolderName(fileName, ".dat"), 0600, calls,
                      [&](FileReplacement& file) {
                        WriteRecords(table, [&](std::string_view bytes) { file.Write(bytes); });
                      });
}
