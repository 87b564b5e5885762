// Reading the database file's records: a block at a time, each block
// scanned as it is read.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/database_bytes.h"
#include "storage/database_file.h"
#include "storage/line_scanner.h"
#include "table/lowest_bit.h"
#include "table/record_table.h"

using database_bytes::CopySwapping;
using database_bytes::kBlockSize;
using database_bytes::kCopyOvershoot;
using database_bytes::kCR;
using database_bytes::kLF;
using line_scanner::BlockMasks;
using line_scanner::kScanBlock;
using line_scanner::LineScanner;

namespace {

// A word as a field's text: "_" alone is an empty field, any other "_" a
// space (turned as the field is copied).
std::size_t FieldLength(std::string_view word) { return word == "_" ? 0 : word.size(); }

// The words of a line that make a record's fields: where each starts, and
// its length.
struct Word {
  const char* start = nullptr;
  std::size_t length = 0;
};
using LineWords = std::array<Word, RecordTable::FieldCount>;

// Room past the end of the bytes the scan and the copies read from, for
// reads that overshoot: a whole block of the scan.
constexpr std::size_t kScanSlack = kScanBlock;

// Turns lines into records, their fields' bytes copied straight into the
// text block.
class RecordCollector {
 public:
  explicit RecordCollector(RecordTable::Appender& sink) : sink_(sink) {}

  // The next record goes to the records' end; call before a scan.
  void Prepare() { to_ = sink_.Data() + sink_.End(); }

  // A line's first words, `found` of them; the words past them are empty
  // and start in the line. Every field is copied, the empty ones too, so
  // that the loop has a fixed count and the lengths stay in registers.
  void Enter(const LineWords& words, std::size_t found) {
    if (found == 0) return;
    RecordTable::Appender::Lengths lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      const Word& word = words[k];
      lengths[k] = FieldLength(std::string_view(word.start, word.length));
      CopySwapping(to_, word.start, lengths[k], '_', ' ');
      to_ += lengths[k];
    }
    sink_.Append(lengths);
  }

 private:
  RecordTable::Appender& sink_;
  char* to_ = nullptr;
};

template <typename Collector>
const char* EnterLines(const char* p, const char* end, bool final, Collector& collector);

// Enters the line [p, end), which has bytes below 32 to drop: cleaned of
// them, it is scanned anew. Rare, and kept out of the scan's loop.
template <typename Collector>
[[gnu::noinline]] void EnterDroppingLine(const char* p, const char* end, Collector& collector) {
  std::vector<char> line;
  for (const char* c = p; c < end; ++c) {
    if (static_cast<unsigned char>(*c) >= 32) line.push_back(*c);
  }
  const std::size_t cleaned = line.size();
  line.resize(cleaned + kScanSlack);
  EnterLines(line.data(), line.data() + cleaned, true, collector);
}

// The words of one line, as its blocks' masks give them.
class LineWordsTaken {
 public:
  // The words of the line at `line`: until they are found, empty ones
  // that start there.
  explicit LineWordsTaken(const char* line) : line_(line) { words_.fill({line, 0}); }

  // Takes the words whose starts and ends are in a part of the line's block
  // at `at`, after the end of the word that went on from the block before
  // (`inWord`). Starts and ends alternate.
  void Take(std::size_t at, bool inWord, std::uint64_t starts, std::uint64_t ends) {
    if (inWord) {
      if (ends == 0) return;  // the word goes on past this part too
      Add(open_, at + static_cast<std::size_t>(std::countr_zero(ends)));
      ends &= ends - 1;
    }
    for (; starts != 0; starts &= starts - 1) {
      const std::size_t from = at + static_cast<std::size_t>(std::countr_zero(starts));
      if (ends == 0) {
        open_ = from;
        return;
      }
      Add(from, at + static_cast<std::size_t>(std::countr_zero(ends)));
      ends &= ends - 1;
    }
  }
  // Ends the word that goes on to `at`, the line's end.
  void EndOpenWord(std::size_t at) { Add(open_, at); }

  const LineWords& Words() const { return words_; }
  std::size_t Found() const { return found_; }

 private:
  void Add(std::size_t from, std::size_t to) {
    if (found_ < words_.size()) words_[found_++] = {line_ + from, to - from};
  }

  const char* line_;
  LineWords words_{};
  std::size_t found_ = 0;
  std::size_t open_ = 0;  // where the word that goes on past the part starts
};

// Enters the line at `p` that ends before `end`, or at `end` itself when
// `final`; returns past its line end and any line ends right after it (the
// lines without words they end are skipped), or nullptr for a line that
// does not end before `end` when not `final`. CR and LF each end a line; a
// line with bytes below 32 that do not end it is cleaned of them and
// scanned anew. There must be kScanSlack bytes of room past `end`.
template <typename Collector>
const char* EnterLine(const char* p, const char* end, bool final, Collector& collector) {
  const auto length = static_cast<std::size_t>(end - p);
  LineScanner scanner;  // a line starts after a line end: not in a word
  LineWordsTaken taken(p);
  bool dropped = false;
  for (std::size_t at = 0; at < length; at += kScanBlock) {
    const bool inWord = scanner.InWord();
    const BlockMasks masks = scanner.Next(p + at, length - at);
    const std::uint64_t lineEnd = LowestBit(masks.lineEnds);
    // Up to the line end and with it (a word may end there).
    const std::uint64_t part = lineEnd != 0 ? lineEnd | (lineEnd - 1) : ~std::uint64_t{0};
    dropped = dropped || (masks.drops & part) != 0;
    if (!dropped) taken.Take(at, inWord, masks.wordStarts & part, masks.wordEnds & part);
    if (lineEnd == 0) continue;
    const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(lineEnd));
    if (dropped) {
      EnterDroppingLine(p, p + place, collector);
    } else {
      collector.Enter(taken.Words(), taken.Found());
    }
    const char* next = p + place + 1;
    while (next < end && (*next == kCR || *next == kLF)) ++next;
    return next;
  }
  if (!final) return nullptr;
  if (dropped) {
    EnterDroppingLine(p, end, collector);
  } else {
    if (scanner.InWord()) taken.EndOpenWord(length);
    collector.Enter(taken.Words(), taken.Found());
  }
  return end;
}

// Enters the lines of [p, end) that end there, and the last one too when
// `final`; returns where the unfinished last line starts.
template <typename Collector>
const char* EnterLines(const char* p, const char* end, bool final, Collector& collector) {
  while (p < end) {
    const char* const next = EnterLine(p, end, final, collector);
    if (next == nullptr) return p;
    p = next;
  }
  return end;
}

// The file is read a block at a time into the text block, a gap past the
// records' end, and each line's record written over bytes already scanned:
//
//   | records | gap | unfinished line carried | block just read | slack |
//             ^ End()     ^ the scan runs from here, ahead of the records
//
// a record never takes more bytes than its line, so the records' end stays
// a gap behind the scan, wider than a copy's overshoot. An unfinished last
// line moves to the gap's end before the next block; a line longer than a
// block makes the next read longer. The lines are scanned while their bytes
// are in the cache, and the block's memory is the records' memory next.
constexpr std::uint64_t kGap = 64;
static_assert(kGap >= kCopyOvershoot);
static_assert(CellStore::kSlack >= kScanSlack);  // the scan's reads past the bytes

// Reads the file from its position on into the text block and enters its
// lines, the last one too.
void ReadLines(RecordTable::Appender& append, InputFile& file) {
  RecordCollector collector(append);
  std::uint64_t rest = 0;     // where the unfinished last line is
  std::uint64_t carried = 0;  // and its length
  for (;;) {
    const std::uint64_t at = append.End() + kGap;
    const std::uint64_t want = std::max<std::uint64_t>(kBlockSize, carried);
    append.Reserve(at + carried + want);
    char* const data = append.Data();
    if (carried > 0) std::memmove(data + at, data + rest, carried);
    const std::size_t got = file.Read(data + at + carried, want);
    collector.Prepare();
    const char* const end = data + at + carried + got;
    const char* const unfinished = EnterLines(data + at, end, got == 0, collector);
    if (got == 0) return;
    rest = static_cast<std::uint64_t>(unfinished - data);
    carried = static_cast<std::uint64_t>(end - unfinished);
  }
}

}  // namespace

void ReadRecords(RecordTable& table, InputFile& file) {
  RecordTable::UpdateScope scope(table);
  bool entered = false;
  table.AppendRecords(1, [&](RecordTable::Appender& append) {
    // Enough for a file of the expected size at once.
    append.Reserve(append.End() + kGap + file.Size() + kBlockSize);
    ReadLines(append, file);
    entered = append.Count() > 0;
  });
  if (entered) table.SetFixedRows(1);
}
