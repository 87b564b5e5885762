// Loading and saving the database file.
#include "database_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "file_replacement.h"
#include "header_titles.h"
#include "in_out_error.h"
#include "record_table.h"
#include "row_commands.h"

namespace {

constexpr std::size_t kMaxColumnWidth = 20;
constexpr std::size_t kBlockSize = 1 << 18;
// About the bytes of one line of a typical list, for reserving its rows.
constexpr unsigned long long kTypicalLineBytes = 48;
constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Calls `onWord(index, word)` for the words of a line, index from 1, until
// it returns false.
template <typename OnWord>
void ForEachWord(std::string_view line, OnWord onWord) {
  std::size_t index = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) return;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (!onWord(++index, line.substr(start, i - start))) return;
  }
}

// A word as a field's text: "_" alone is an empty field, any other "_" a
// space.
std::size_t FieldLength(std::string_view word) { return word == "_" ? 0 : word.size(); }
char* WriteField(char* to, std::string_view word) {
  if (word == "_") return to;
  for (const char byte : word) *to++ = byte == '_' ? ' ' : byte;
  return to;
}

// Turns one line into the record row just past the last one.
class RecordCollector {
 public:
  explicit RecordCollector(RecordTable& table) : table_(table) {}

  void EnterLine(std::string_view line) {
    std::array<std::string_view, RecordTable::FieldCount> words{};
    std::size_t found = 0;
    ForEachWord(line, [&](std::size_t index, std::string_view word) {
      words[index - 1] = word;
      found = index;
      return index < words.size();
    });
    if (found == 0) return;
    if (!entered_) {
      table_.SetRowCount(1);
      entered_ = true;
    }
    std::array<std::size_t, RecordTable::FieldCount> lengths{};
    for (std::size_t k = 0; k < words.size(); ++k) lengths[k] = FieldLength(words[k]);
    // The fields' bytes go straight into the store, "_" turned into a space
    // on the way.
    table_.AppendRecordWith(lengths, [&](char* to) {
      for (const std::string_view word : words) to = WriteField(to, word);
    });
  }

  bool Entered() const { return entered_; }

 private:
  RecordTable& table_;
  bool entered_ = false;
};

}  // namespace

std::size_t WordCount(std::string_view line) {
  std::size_t count = 0;
  ForEachWord(line, [&](std::size_t index, std::string_view) {
    count = index;
    return true;
  });
  return count;
}

std::string GetWord(std::string_view line, std::size_t k) {
  std::string result;
  ForEachWord(line, [&](std::size_t index, std::string_view word) {
    if (index == k) {
      result.resize(FieldLength(word));
      WriteField(result.data(), word);
    }
    return index < k;
  });
  return result;
}

void ReadRecords(RecordTable& table, InputFile& file) {
  RecordTable::UpdateScope scope(table);
  RecordCollector collector(table);
  std::vector<char> block(kBlockSize);
  std::string line;
  for (;;) {
    const std::size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    const char* p = block.data();
    const char* const end = p + got;
    while (p < end) {
      // [p, q) is a run of bytes of 32 and above; *q, if any, is below 32.
      const char* q = p;
      while (q < end && static_cast<unsigned char>(*q) >= 32) ++q;
      const bool lineEnd = q < end && (*q == kCR || *q == kLF);
      if (lineEnd && line.empty()) {
        collector.EnterLine(std::string_view(p, static_cast<std::size_t>(q - p)));
      } else {
        line.append(p, q);
        if (lineEnd) {
          collector.EnterLine(line);
          line.clear();
        }
      }
      p = q < end ? q + 1 : q;  // a byte below 32 is dropped or ends the line
    }
  }
  collector.EnterLine(line);
  if (collector.Entered()) table.SetFixedRows(1);
}

void LoadBase(RecordTable& table, const std::string& fileName, FileCalls& calls) {
  KnownFile ignored;
  LoadBase(table, fileName, ignored, calls);
}

void LoadBase(RecordTable& table, const std::string& fileName, KnownFile& known, FileCalls& calls) {
  RecordTable::UpdateScope scope(table);
  WriteHeaderTitles(table);
  try {
    InputFile file(calls);
    file.OpenExisting(fileName);
    // Room for the records of a typical file at once; more rows still fit.
    // and the fields' bytes, which are fewer than the file's.
    table.ReserveRows(std::min<unsigned long long>(file.Size() / kTypicalLineBytes, 1 << 20) + 2,
                      file.Size());
    if (!file.Eof()) ReadRecords(table, file);
    file.Close();
    known.Loaded(file.Stamp());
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

std::size_t LineSize(const Fields& fields, const Widths& widths) {
  std::size_t size = 2;
  for (std::size_t k = 0; k < fields.size(); ++k) size += std::max(fields[k].size(), widths[k]) + 1;
  return size;
}

// A field's padding is written as one fixed-size store of spaces, at least
// as wide as a column and its separator; the buffer a line goes into has
// this much room past the line.
constexpr std::size_t kPadStore = 32;
static_assert(kMaxColumnWidth + 1 <= kPadStore);
constexpr char kSpaces[kPadStore + 1] = "                                ";

// Writes one record's line at `p` (LineSize() bytes, with kPadStore bytes
// of room after them) and returns its end.
char* WriteLine(const Fields& fields, const Widths& widths, char* p) {
  std::size_t lastFilled = 0;  // 1-based index of the last non-empty field
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!fields[k].empty()) lastFilled = k + 1;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string_view text = fields[k];
    std::memcpy(p, kSpaces, kPadStore);
    if (text.empty()) {
      if (k + 1 < lastFilled) *p = '_';  // keeps the later fields of the line in their columns
    } else {
      // Every byte is stored, so the choice compiles without a branch.
      const char* from = text.data();
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = from[i];
        p[i] = static_cast<char>(byte ^ ((byte == ' ') * (' ' ^ '_')));
      }
    }
    p += std::max(text.size(), widths[k]);
    *p++ = ' ';
  }
  *p++ = kCR;
  *p++ = kLF;
  return p;
}

}  // namespace

std::string FormatRecords(const RecordTable& table) {
  const Widths widths = ColumnWidths(table);
  std::size_t size = 0;
  for (int r = 1; r < table.RowCount(); ++r) size += LineSize(table.Fields(r), widths);
  std::string out(size + kPadStore, ' ');
  char* p = out.data();
  for (int r = 1; r < table.RowCount(); ++r) p = WriteLine(table.Fields(r), widths, p);
  out.resize(size);
  return out;
}

void SaveBase(const RecordTable& table, const std::string& fileName, FileCalls& calls) {
  KnownFile ignored;
  SaveBase(table, fileName, ignored, calls);
}

namespace {

// Copies the content of `fileName` (as `old` describes it) to
// "<fileName>.bak".
void KeepBackup(const std::string& fileName, const struct stat& old, FileCalls& calls) {
  InputFile from(calls);
  from.OpenExisting(fileName);
  FileReplacement backup(calls);
  backup.Create(fileName + ".bak", old.st_mode & 07777);
  std::vector<char> block(kBlockSize);
  for (;;) {
    const std::size_t got = from.Read(block.data(), block.size());
    if (got == 0) break;
    backup.Write(std::string_view(block.data(), got));
  }
  from.Close();
  backup.Commit();
}

}  // namespace

void SaveBase(const RecordTable& table, const std::string& fileName, KnownFile& known,
              FileCalls& calls) {
  const auto widths = ColumnWidths(table);
  FileReplacement file(calls);
  file.Create(fileName);
  if (file.Old() && known.NeedsBackup(FileStamp::Of(*file.Old()))) {
    KeepBackup(fileName, *file.Old(), calls);
  }
  // Lines are formatted into one block and written a block at a time; a line
  // longer than the block gets a block of its own size.
  std::vector<char> block(kBlockSize + kPadStore);
  char* p = block.data();
  for (int r = 1; r < table.RowCount(); ++r) {
    const Fields fields = table.Fields(r);
    const std::size_t size = LineSize(fields, widths);
    if (p + size + kPadStore > block.data() + block.size()) {
      file.Write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
      if (size + kPadStore > block.size()) block.resize(size + kPadStore);
      p = block.data();
    }
    p = WriteLine(fields, widths, p);
  }
  file.Write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
  try {
    file.Commit();
  } catch (...) {
    if (file.Placed()) known.Saved(*file.Placed());  // in place, but the folder not flushed
    throw;
  }
  known.Saved(*file.Placed());
}
