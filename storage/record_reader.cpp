// Reading the database file's records: the block scan, and the reading of a
// large file in parts at once.
#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "database_bytes.h"
#include "database_file.h"
#include "line_scanner.h"
#include "lowest_bit.h"
#include "record_table.h"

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
// text block: `Sink` is RecordTable::Appender, or PartRecords for a part of
// the file read on another thread.
template <typename Sink>
class RecordCollector {
 public:
  explicit RecordCollector(Sink& sink) : sink_(sink) {}

  // The next record goes to the sink's end; call before a scan.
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
  Sink& sink_;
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

// Where a reading stands: its unfinished last line is the `carried` bytes
// at offset `rest` of the text block.
struct Unfinished {
  std::uint64_t rest = 0;
  std::uint64_t carried = 0;
};

// The file read from its position on, to its end.
class SequentialSource {
 public:
  explicit SequentialSource(InputFile& file) : file_(file) {}
  std::uint64_t Cap(std::uint64_t want) const { return want; }
  std::size_t Read(char* buffer, std::size_t size) { return file_.Read(buffer, size); }

 private:
  InputFile& file_;
};

// The file's bytes [from, to) by positioned reads; a part of the file that
// a thread reads on its own.
class RangeSource {
 public:
  RangeSource(const InputFile& file, std::uint64_t from, std::uint64_t to)
      : file_(file), at_(from), to_(to) {}
  // No read goes past the range.
  std::uint64_t Cap(std::uint64_t want) const { return std::min(want, to_ - at_); }
  std::size_t Read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t got = file_.ReadAt(buffer, size, at_);
    at_ += got;
    return got;
  }

 private:
  const InputFile& file_;
  std::uint64_t at_;
  std::uint64_t to_;
};

// Reads `source` into the sink's text block, carrying on from `from`, and
// enters the lines that end; at the source's end also the last line when
// `final`, else it is what the result says is unfinished.
template <typename Sink, typename Source>
Unfinished ReadLines(Sink& sink, Source& source, Unfinished from, bool final) {
  RecordCollector<Sink> collector(sink);
  std::uint64_t rest = from.rest;
  std::uint64_t carried = from.carried;
  for (;;) {
    const std::uint64_t at = sink.End() + kGap;
    const std::uint64_t want = source.Cap(std::max<std::uint64_t>(kBlockSize, carried));
    sink.Reserve(at + carried + want);
    char* const data = sink.Data();
    if (carried > 0) std::memmove(data + at, data + rest, carried);
    const std::size_t got = source.Read(data + at + carried, want);
    collector.Prepare();
    const char* const end = data + at + carried + got;
    const char* const unfinished = EnterLines(data + at, end, got == 0 && final, collector);
    rest = static_cast<std::uint64_t>(unfinished - data);
    carried = static_cast<std::uint64_t>(end - unfinished);
    if (got == 0) return {rest, carried};
  }
}

// The records of a part of the file that another thread reads: their bytes
// one after the other in the part's own region of the text block, which no
// other part touches, and their lengths in a list of the part's own, 10
// bytes a record (a record with a field of 65,535 bytes or more has its
// lengths in `longLengths`), until the reading thread is done and the
// records are appended in the file's order.
class PartRecords {
 public:
  using Lengths = RecordTable::Appender::Lengths;
  static constexpr std::size_t kEntry = sizeof(std::uint16_t) * RecordTable::FieldCount;
  static constexpr std::uint16_t kLong = 0xFFFF;

  // Records from offset `first` on, the part's bytes read up to `limit`,
  // the lengths from `list` on.
  PartRecords(char* data, std::uint64_t first, std::uint64_t limit, char* list)
      : data_(data), first_(first), end_(first), limit_(limit), list_(list) {}

  char* Data() const { return data_; }
  std::uint64_t End() const { return end_; }
  // The region was sized for the part's bytes; nothing may go past it.
  void Reserve(std::uint64_t size) const {
    if (size > limit_) throw std::logic_error("a part read past its region");
  }
  void Append(const Lengths& lengths) {
    std::array<std::uint16_t, RecordTable::FieldCount> entry{};
    if (std::any_of(lengths.begin(), lengths.end(),
                    [](std::uint64_t length) { return length >= kLong; })) {
      entry.fill(kLong);
      longLengths_.push_back(lengths);
    } else {
      std::copy(lengths.begin(), lengths.end(), entry.begin());
    }
    std::memcpy(list_ + count_ * kEntry, entry.data(), kEntry);
    ++count_;
    for (const std::uint64_t length : lengths) end_ += length;
  }

  // Appends the part's records, in order.
  void AppendTo(RecordTable::Appender& append) const {
    std::uint64_t offset = first_;
    std::size_t nextLong = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      std::array<std::uint16_t, RecordTable::FieldCount> entry{};
      std::memcpy(entry.data(), list_ + i * kEntry, kEntry);
      Lengths lengths{};
      if (entry[0] == kLong) {
        lengths = longLengths_[nextLong++];
      } else {
        std::copy(entry.begin(), entry.end(), lengths.begin());
      }
      append.AppendAt(offset, lengths);
      for (const std::uint64_t length : lengths) offset += length;
    }
  }

  // The bytes of the list for `bytes` of the file: a record takes at least
  // two, a byte of a word and a line end (the last line may have none).
  static std::uint64_t ListBytes(std::uint64_t bytes) { return (bytes / 2 + 1) * kEntry; }

 private:
  char* data_;
  std::uint64_t first_;
  std::uint64_t end_;
  std::uint64_t limit_;
  char* list_;
  std::size_t count_ = 0;
  std::vector<Lengths> longLengths_;
};

// A part of a file below this size is not worth a thread of its own: on
// the development machine a new thread takes up to a few milliseconds to
// run, and a file of 4 MiB loads in about as long.
constexpr std::uint64_t kPartBytes = std::uint64_t{4} << 20;
constexpr std::size_t kMostParts = 8;

std::size_t ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
}

// Where the parts of a file of `size` bytes start, `parts` of them at most,
// each just past a line end (so that every part holds whole lines), and
// the end of the last.
std::vector<std::uint64_t> PartStarts(const InputFile& file, std::uint64_t size,
                                      std::size_t parts) {
  std::vector<std::uint64_t> starts{0};
  std::array<char, 4096> window{};
  for (std::size_t p = 1; p < parts; ++p) {
    // The first line end at or past the byte before the even share.
    std::uint64_t at = std::max(size / parts * p, starts.back() + 1) - 1;
    std::uint64_t start = 0;
    while (start == 0 && at < size) {
      const std::size_t got = file.ReadAt(window.data(), window.size(), at);
      if (got == 0) break;
      for (std::size_t i = 0; i < got; ++i) {
        if (window[i] == kCR || window[i] == kLF) {
          start = at + i + 1;
          break;
        }
      }
      at += got;
    }
    if (start == 0 || start >= size) break;  // the rest is one line
    starts.push_back(start);
  }
  starts.push_back(size);
  return starts;
}

// Reads the file from its start in parts, one thread each (the first on
// this one), which scan their bytes at once; the records follow in the
// file's order. The last part leaves its unfinished line, and what the file
// holds past the size it had when it was opened is read after it.
void ReadInParts(RecordTable::Appender& append, const InputFile& file, std::size_t parts) {
  const std::vector<std::uint64_t> starts = PartStarts(file, file.Size(), parts);
  const std::size_t count = starts.size() - 1;
  // Each part reads into its own region: the first from the records' end
  // on, as a single reading would; each next one past the last byte the one
  // before may read or write. The other parts' lists of lengths follow.
  std::vector<std::uint64_t> region(count);
  std::vector<std::uint64_t> list(count);
  region[0] = append.End() + kGap;
  for (std::size_t p = 1; p < count; ++p) {
    region[p] = region[p - 1] + (starts[p] - starts[p - 1]) + kScanSlack + kGap;
  }
  std::uint64_t listAt = region[count - 1] + (starts[count] - starts[count - 1]) + kScanSlack;
  for (std::size_t p = 1; p < count; ++p) {
    list[p] = listAt;
    listAt += PartRecords::ListBytes(starts[p + 1] - starts[p]);
  }
  // Reserved once: the block must not move while the parts are read. A
  // block to spare, for the first part's reads of a whole block.
  append.Reserve(listAt + kBlockSize);
  char* const data = append.Data();

  std::vector<std::optional<PartRecords>> records(count);
  std::vector<Unfinished> unfinished(count);
  std::vector<std::exception_ptr> errors(count);
  const auto readPart = [&](std::size_t p) {
    try {
      RangeSource source(file, starts[p], starts[p + 1]);
      unfinished[p] = ReadLines(*records[p], source, {}, false);
    } catch (...) {
      errors[p] = std::current_exception();
    }
  };
  for (std::size_t p = 1; p < count; ++p) {
    const std::uint64_t limit = region[p] + (starts[p + 1] - starts[p]);
    records[p].emplace(data, region[p] - kGap, limit, data + list[p]);
  }
  {
    // Every thread is joined at the end of this scope, before the block can
    // change, an error or not.
    std::vector<std::jthread> threads;
    std::vector<std::size_t> unstarted;  // parts no thread could be started for
    for (std::size_t p = 1; p < count; ++p) {
      try {
        threads.emplace_back(readPart, p);
      } catch (const std::system_error&) {
        unstarted.push_back(p);
      }
    }
    RangeSource source(file, starts[0], starts[1]);
    // The first part's records go to the table as they come; its end is a
    // line end unless it is the only part.
    Unfinished first = ReadLines(append, source, {}, false);
    if (count == 1) unfinished[0] = first;
    for (const std::size_t p : unstarted) readPart(p);
  }
  // The records read before the first failing part's error stay.
  for (std::size_t p = 1; p < count; ++p) {
    records[p]->AppendTo(append);
    if (errors[p]) std::rethrow_exception(errors[p]);
  }
  RangeSource rest(file, file.Size(), UINT64_MAX);
  ReadLines(append, rest, unfinished[count - 1], true);
}

}  // namespace

void ReadRecords(RecordTable& table, InputFile& file, std::size_t parts) {
  RecordTable::UpdateScope scope(table);
  bool entered = false;
  if (parts == 0) {
    parts = std::min(
        {ProcessorCount(), kMostParts, static_cast<std::size_t>(file.Size() / kPartBytes)});
  }
  table.AppendRecords(1, [&](RecordTable::Appender& append) {
    if (parts > 1) {
      ReadInParts(append, file, parts);
    } else {
      // Enough for a file of the expected size at once.
      append.Reserve(append.End() + kGap + file.Size() + kBlockSize);
      SequentialSource source(file);
      ReadLines(append, source, {}, true);
    }
    entered = append.Count() > 0;
  });
  if (entered) table.SetFixedRows(1);
}
