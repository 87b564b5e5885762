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

  // A line's first words, `found` of them.
  void Enter(const LineWords& words, std::size_t found) {
    if (found == 0) return;
    RecordTable::Appender::Lengths lengths{};
    for (std::size_t k = 0; k < found; ++k) {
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

// The line being read: its words so far, where it and its open word start,
// and whether it has bytes to drop.
struct LineInProgress {
  LineWords words{};
  std::size_t found = 0;
  std::size_t start = 0;
  std::size_t open = 0;
  bool dropped = false;

  void EndWord(const char* text, std::size_t at) {
    if (found < words.size()) words[found++] = {text + open, at - open};
  }
  template <typename Collector>
  void Enter(const char* text, std::size_t end, Collector& collector) const {
    if (dropped) {
      EnterDroppingLine(text + start, text + end, collector);
    } else {
      collector.Enter(words, found);
    }
  }
  void StartAt(std::size_t at) {
    found = 0;
    dropped = false;
    start = at;
  }
};

// Enters the lines of [p, end) that end there, and the last one too when
// `final`; returns where the unfinished last line starts. There must be
// kScanSlack bytes of room past `end`. CR and LF each end a line; a line
// without words is skipped; a line with bytes below 32 that do not end it
// is cleaned of them and scanned anew.
template <typename Collector>
const char* EnterLines(const char* p, const char* end, bool final, Collector& collector) {
  const auto length = static_cast<std::size_t>(end - p);
  LineScanner scanner;
  LineInProgress line;
  for (std::size_t at = 0; at < length; at += kScanBlock) {
    const BlockMasks masks = scanner.Next(p + at, length - at);
    for (std::uint64_t events = masks.Events(); events != 0; events ^= LowestBit(events)) {
      const std::uint64_t bit = LowestBit(events);
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(events));
      if (masks.wordStarts & bit) {
        line.open = place;
        continue;
      }
      if (masks.wordEnds & bit) line.EndWord(p, place);
      if (masks.drops & bit) line.dropped = true;
      if (masks.lineEnds & bit) {
        line.Enter(p, place, collector);
        line.StartAt(place + 1);
      }
    }
  }
  if (line.start == length) return end;
  if (!final) return p + line.start;
  if (scanner.InWord()) line.EndWord(p, length);
  line.Enter(p, length, collector);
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
