// Loading and saving the database file.
#include "database_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Turns every "_" of [p, end) into a space; a loop without branches, which
// the compiler runs over many bytes at once.
void UnderscoresToSpaces(char* p, const char* end) {
  for (; p < end; ++p) *p = static_cast<char>(*p ^ ((*p == '_') * ('_' ^ ' ')));
}
char* WriteField(char* to, std::string_view word) {
  if (word.empty() || word == "_") return to;
  std::memcpy(to, word.data(), word.size());
  UnderscoresToSpaces(to, to + word.size());
  return to + word.size();
}

// Turns one line into the record row just past the last one.
class RecordCollector {
 public:
  explicit RecordCollector(RecordTable& table) : table_(table) {}

  // The first five words of a line, `found` of them.
  void Enter(const std::array<std::string_view, RecordTable::FieldCount>& words,
             std::size_t found) {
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
      char* const start = to;
      for (std::size_t k = 0; k < words.size(); ++k) {
        if (lengths[k] == 0) continue;  // also a field the line has no word for
        std::memcpy(to, words[k].data(), lengths[k]);
        to += lengths[k];
      }
      UnderscoresToSpaces(start, to);  // the record's five fields in one run
    });
  }

  bool Entered() const { return entered_; }

 private:
  RecordTable& table_;
  bool entered_ = false;
};

// Word-at-a-time scanning of the file's bytes: eight at once, as a 64-bit
// word, where eight remain. In each, the lowest flagged byte is exact (a
// borrow only runs upwards), which is all a search for the first needs.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}
std::size_t FirstFlagged(std::uint64_t flags) {
  return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// The first byte below 32 in [p, end), else end.
const char* FindControl(const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    const std::uint64_t word = Load8(p);
    if (const std::uint64_t flags = (word - kEveryByte * 32) & ~word & kHighBits) {
      return p + FirstFlagged(flags);
    }
  }
  while (p < end && static_cast<unsigned char>(*p) >= 32) ++p;
  return p;
}

// Room past the end of the bytes the word scan reads from, for its reads.
constexpr std::size_t kScanSlack = 64;

// Bit i of the result: byte p[i] is a space, for i < count; bits from
// `count` on are set, as if spaces followed. Reads 64 bytes at p (there is
// kScanSlack of room past the bytes).
std::uint64_t SpaceBits(const char* p, std::size_t count) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto lanes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    bits |= static_cast<std::uint64_t>(lanes) << (16 * i);
  }
#else
  for (std::size_t i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(p[i] == ' ') << i;
#endif
  if (count < 64) bits |= ~std::uint64_t{0} << count;
  return bits;
}

// Enters a line of bytes of 32 and above. Its words are found 64 bytes at a
// time from a bit mask of its spaces: a word starts where a space bit is
// followed by a word bit and ends at the next space bit, so the loop runs
// once per word, not once per byte.
void EnterCleanLine(const char* p, const char* end, RecordCollector& collector) {
  std::array<std::string_view, RecordTable::FieldCount> words{};
  std::size_t found = 0;
  const auto length = static_cast<std::size_t>(end - p);
  std::size_t open = 0;  // where the word being read started
  bool inWord = false;   // whether the byte before the segment is a word's
  for (std::size_t at = 0; at < length && found < words.size(); at += 64) {
    const std::uint64_t spaces = SpaceBits(p + at, length - at);
    const std::uint64_t letters = ~spaces;
    const std::uint64_t before = (letters << 1) | static_cast<std::uint64_t>(inWord);
    const std::uint64_t starts = letters & ~before;
    const std::uint64_t ends = spaces & before;
    inWord = (letters >> 63) != 0;
    for (std::uint64_t events = starts | ends; events != 0 && found < words.size();
         events &= events - 1) {
      const std::uint64_t bit = events & (~events + 1);
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(events));
      if (starts & bit) {
        open = place;
      } else {
        words[found++] = std::string_view(p + open, place - open);
      }
    }
  }
  if (inWord && found < words.size()) words[found++] = std::string_view(p + open, length - open);
  collector.Enter(words, found);
}

// Enters the lines of [p, end) that end there, and the last one too when
// `final`; returns where the unfinished last line starts.
const char* EnterLines(const char* p, const char* end, bool final, RecordCollector& collector) {
  while (p < end) {
    const char* q = FindControl(p, end);
    bool dropped = false;  // bytes below 32 that do not end the line
    while (q < end && *q != kCR && *q != kLF) {
      dropped = true;
      q = FindControl(q + 1, end);
    }
    if (q == end && !final) return p;
    if (dropped) {
      std::vector<char> line;
      for (const char* c = p; c < q; ++c) {
        if (static_cast<unsigned char>(*c) >= 32) line.push_back(*c);
      }
      const std::size_t length = line.size();
      line.resize(length + kScanSlack);
      EnterCleanLine(line.data(), line.data() + length, collector);
    } else {
      EnterCleanLine(p, q, collector);
    }
    p = q < end ? q + 1 : q;  // CR and LF each end a line; a line without words is skipped
  }
  return p;
}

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
  // Whole lines are entered from the block; an unfinished last line moves
  // to the block's front and the next read goes after it. A line longer
  // than the block doubles the block.
  // The block keeps kScanSlack bytes to spare past its end.
  std::vector<char> block(kBlockSize + kScanSlack);
  std::size_t carried = 0;
  for (;;) {
    const std::size_t room = block.size() - kScanSlack;
    if (carried == room) block.resize(2 * room + kScanSlack);
    const std::size_t got = file.Read(block.data() + carried, block.size() - kScanSlack - carried);
    const char* const end = block.data() + carried + got;
    const char* const rest = EnterLines(block.data(), end, got == 0, collector);
    carried = static_cast<std::size_t>(end - rest);
    std::memmove(block.data(), rest, carried);
    if (got == 0) break;
  }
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
