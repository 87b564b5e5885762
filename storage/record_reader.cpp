// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading the database file's records: a block at a time, each block
// scanned as it is read; a large file in parts, each on a thread of its own.
#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/database_bytes.h"
#include "storage/database_file.h"
#include "storage/line_scanner.h"
#include "storage/read_room.h"
#include "table/lowest_bit.h"
#include "table/preconditions.h"
#include "table/record_table.h"

using database_bytes::CopySwapping;
using database_bytes::kBlockSize;
using database_bytes::kCopyOvershoot;
using database_bytes::kCR;
using database_bytes::kLF;
using database_bytes::kTypicalLineBytes;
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

using read_room::kGap;
using read_room::kPartShift;
using read_room::kReadPast;
using read_room::Region;

// Turns lines into records, their fields' bytes copied straight into the
// text block: the table's own records (an Appender) or a batch of them.
template <typename Sink>
class RecordCollector {
 public:
  explicit RecordCollector(Sink& sink) : sink_(sink) {}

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
  line.resize(cleaned + kReadPast);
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

// Enters the line [p, end): its words as `taken` found them, or, when it has
// bytes to drop, cleaned of them.
template <typename Collector>
[[gnu::always_inline]] inline void EnterTaken(const char* p, const char* end, bool dropped,
                                              const LineWordsTaken& taken, Collector& collector) {
  if (dropped) {
    EnterDroppingLine(p, end, collector);
  } else {
    collector.Enter(taken.Words(), taken.Found());
  }
}

// Enters the line at `p` that ends before `end`, or at `end` itself when
// `final`; returns past its line end and any line ends right after it (the
// lines without words they end are skipped), or nullptr for a line that
// does not end before `end` when not `final`. CR and LF each end a line; a
// line with bytes below 32 that do not end it is cleaned of them and
// scanned anew. There must be kReadPast bytes of room past `end`.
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
    EnterTaken(p, p + place, dropped, taken, collector);
    const char* next = p + place + 1;
    while (next < end && (*next == kCR || *next == kLF)) ++next;
    return next;
  }
  if (!final) return nullptr;
  if (!dropped && scanner.InWord()) taken.EndOpenWord(length);
  EnterTaken(p, end, dropped, taken, collector);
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

// An unfinished line in the text block: its offset and length.
struct Unfinished {
  std::uint64_t at = 0;
  std::uint64_t length = 0;
};

// Reads on with `read(to, size)` into the text block of `sink` (an Appender
// or a Batch), after the line `line` that it goes on with, and enters the
// lines into it: up to `budget` bytes, or a stop, or to the file's end,
// where it enters the last line too when `enterLast`. Returns the
// unfinished line, none after the last line was entered. It writes only
// inside `region` (a part of a read in parts), or where the block grows to.
template <typename Sink, typename Read>
Unfinished SlideLines(Sink& sink, Read read, Unfinished line, std::uint64_t budget, bool enterLast,
                      const std::optional<Region>& region, const std::stop_token& stop = {}) {
  RecordCollector collector(sink);
  while (budget > 0 && !stop.stop_requested()) {
    const std::uint64_t at = sink.End() + kGap;
    const std::uint64_t want = std::min(std::max<std::uint64_t>(kBlockSize, line.length), budget);
    // The records' overshoot from End() on, the line moved to `at`, the read.
    if (region) region->Claim(sink.End(), at - sink.End() + line.length + want);
    sink.Reserve(at + line.length + want);
    char* const data = sink.Data();
    if (line.length > 0) std::memmove(data + at, data + line.at, line.length);
    line.at = at;
    const std::size_t got = read(data + at + line.length, want);
    budget -= got;
    if (got == 0 && !enterLast) break;
    collector.Prepare();
    const char* const end = data + at + line.length + got;
    const char* const unfinished = EnterLines(data + at, end, got == 0, collector);
    if (got == 0) return {};
    line = {static_cast<std::uint64_t>(unfinished - data),
            static_cast<std::uint64_t>(end - unfinished)};
  }
  return line;
}

// Reads the file from its position on into the table's text block and
// enters its lines, up to `budget` bytes or to its end and its last line;
// within `region` where given.
Unfinished ReadLines(RecordTable::Appender& append, InputFile& file, Unfinished line,
                     std::uint64_t budget, const std::optional<Region>& region = std::nullopt) {
  return SlideLines(
      append, [&](char* to, std::size_t size) { return file.Read(to, size); }, line, budget, true,
      region);
}

// A large file is read in parts, each on a thread of its own from its own
// offset, into its own part of the text block, its records gathered apart;
// the first part on the calling thread, as ReadLines reads a whole file.
// A part's bytes lie kPartShift further into the block than the part's
// before it: past what that part's scan reads and its copies write, and
// past the record of the line across the two, which takes no more than
// its bytes:
//
//   | part 0's records, bytes, slack | part 1's records, bytes, slack | part 2's ...
//                                     ^ kGap before its first whole line

// A part holds at least this many bytes: a file of less than twice as
// many is read in one pass.
constexpr std::uint64_t kPartBytes = std::uint64_t{4} << 20;
// At most this many parts: beyond them the memory, not the processors,
// sets the pace.
constexpr std::size_t kMostParts = 4;

// A part after the first, as its thread read and entered it. Its first
// line end is just before `prefixEnd` (0: it has none): the bytes from
// `start` to there end the line across from the part before, and stay
// there; its whole lines after them are in `batch`, read as ReadLines
// reads, the records sliding behind the bytes; `unfinished` is its last
// line, which goes on into the next part. `error`, if one ended its
// reading early.
struct LaterPart {
  LaterPart(const InputFile& file, std::uint64_t offset) : part(file, offset) {}

  InputFile::Part part;
  std::uint64_t start = 0;       // where in the block its bytes begin
  std::uint64_t budget = 0;      // its bytes: up to the next part, the last up to the block's end
  std::optional<Region> region;  // where it may write: up to the next part's scan
  std::size_t rows = 0;          // to reserve for its records
  std::uint64_t prefixEnd = 0;
  Unfinished unfinished;
  std::optional<RecordTable::Appender::Batch> batch;
  std::exception_ptr error;
};

// A later part's thread: reads `later.part` into the text block at `data`
// from `later.start` on, its budget or up to the file's end or a stop, and
// enters its whole lines after its first line end.
void ReadLaterPart(LaterPart& later, char* data, const std::stop_token& stop) noexcept {
  try {
    const auto read = [&](char* to, std::size_t size) { return later.part.Read(to, size); };
    std::uint64_t end = later.start;
    std::uint64_t budget = later.budget;
    while (later.prefixEnd == 0) {
      if (budget == 0 || stop.stop_requested()) break;
      const std::uint64_t want = std::min<std::uint64_t>(kBlockSize, budget);
      later.region->Claim(end, want);
      const std::size_t got = read(data + end, want);
      if (got == 0) break;
      budget -= got;
      const char* const lineEnd =
          std::find_if(data + end, data + end + got, [](char c) { return c == kCR || c == kLF; });
      end += got;
      if (lineEnd != data + end) later.prefixEnd = static_cast<std::uint64_t>(lineEnd - data) + 1;
    }
    if (later.prefixEnd == 0) {
      later.unfinished = {later.start, end - later.start};
      return;
    }
    // The rest of the block, kGap behind the batch's first record, and on.
    later.batch.emplace(data, later.prefixEnd, later.rows);
    const std::uint64_t at = later.prefixEnd + kGap;
    later.region->Claim(at, end - later.prefixEnd);
    std::memmove(data + at, data + later.prefixEnd, end - later.prefixEnd);
    end += kGap;
    RecordCollector collector(*later.batch);
    collector.Prepare();
    const auto rest =
        static_cast<std::uint64_t>(EnterLines(data + at, data + end, false, collector) - data);
    later.unfinished =
        SlideLines(*later.batch, read, {rest, end - rest}, budget, false, later.region, stop);
  } catch (...) {
    later.error = std::current_exception();
  }
}

// The text block's room for a read in parts from `splits` on, starting at
// `base`: each part's bytes, kPartShift past the part's before them.
std::uint64_t RoomForParts(std::uint64_t base, const std::vector<std::uint64_t>& splits,
                           std::uint64_t size) {
  return base + kGap + splits.size() * kPartShift + size + kBlockSize;
}

// The later parts from `splits` on, of a block with `room` whose records
// begin at `base`: where each one's bytes begin, how many it reads.
void PlaceLaterParts(std::deque<LaterPart>& parts, const InputFile& file, std::uint64_t base,
                     std::uint64_t room, const std::vector<std::uint64_t>& splits) {
  for (std::size_t k = 0; k < splits.size(); ++k) {
    LaterPart& later = parts.emplace_back(file, splits[k]);
    later.start = base + kGap + (k + 1) * kPartShift + splits[k];
    // Its bytes lie at most kGap past their place from `start` on (the
    // records sliding behind them), which leaves the next part's kPartShift.
    later.budget = k + 1 < splits.size() ? splits[k + 1] - splits[k] : room - later.start - kGap;
    // Up to where the next part's bytes begin, less what its own scan
    // reads past its end; the last part up to the block's end.
    later.region.emplace(later.start, later.start + later.budget + kGap);
    const std::uint64_t next = k + 1 < splits.size() ? splits[k + 1] : file.Size();
    later.rows = static_cast<std::size_t>((next - splits[k]) / kTypicalLineBytes + 1);
  }
}

// Takes the later parts in after the first part, whose unfinished line is
// `line`, in the file's order: the line across each two parts, then the
// later one's records; returns the last part's unfinished line. A part's
// error is raised once the records before it are in.
Unfinished JoinLaterParts(RecordTable::Appender& append, InputFile& file,
                          std::deque<LaterPart>& parts, Unfinished line) {
  char* const data = append.Data();
  RecordCollector collector(append);
  for (LaterPart& later : parts) {
    // The line across: the part before's unfinished end, moved up to this
    // part's bytes, and these up to their first line end.
    const std::uint64_t across = later.start - line.length;
    std::memmove(data + across, data + line.at, line.length);
    if (later.prefixEnd != 0) {
      collector.Prepare();
      EnterLine(data + across, data + later.prefixEnd, false, collector);
      append.Take(*later.batch);
      later.batch.reset();  // its places are the table's now
      line = later.unfinished;
    } else {
      line = {across, line.length + later.unfinished.length};
    }
    if (later.error) std::rethrow_exception(later.error);
    file.Join(later.part);
  }
  return line;
}

// Reads the file in parts from the offsets `splits` on: the first part
// here, the later ones at once, each on a thread of its own; then joins
// them, and reads here whatever the last part left. The records and the
// error are those of a read in one pass (a failing part's later parts are
// dropped).
void ReadInParts(RecordTable::Appender& append, InputFile& file,
                 const std::vector<std::uint64_t>& splits) {
  const std::uint64_t room = RoomForParts(append.End(), splits, file.Size());
  append.Reserve(room);
  char* const data = append.Data();  // stays where it is until every part is in
  std::deque<LaterPart> parts;       // before the threads, which use them
  PlaceLaterParts(parts, file, append.End(), room, splits);
  Unfinished line;
  {
    std::vector<std::jthread> threads;
    threads.reserve(parts.size());
    for (LaterPart& later : parts) {
      try {
        threads.emplace_back(
            [&later, data](const std::stop_token& stop) { ReadLaterPart(later, data, stop); });
      } catch (const std::system_error&) {
        ReadLaterPart(later, data, {});  // no thread to spare: here, first
      }
    }
    // A failure here stops the later parts and waits for them on the way
    // out. The first part writes only before the second part's region, so
    // that the block neither grows nor moves under the later ones.
    const Region first(append.End(), parts.front().start - kReadPast);
    line = ReadLines(append, file, {}, splits.front(), first);
    for (std::jthread& thread : threads) thread.join();
  }
  line = JoinLaterParts(append, file, parts, line);
  ReadLines(append, file, line, std::numeric_limits<std::uint64_t>::max());
}

// The processors this process may run on (its affinity, which a container
// or `taskset` narrows), at least 1.
std::size_t Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

#if defined(TABRIX_CHECK_PRECONDITIONS)
// Whether `splits` ascend, each a whole number of the digest's chunks,
// above 0 and below `size`.
bool SplitsFit(const std::vector<std::uint64_t>& splits, std::uint64_t size) {
  std::uint64_t before = 0;
  for (const std::uint64_t split : splits) {
    if (split <= before || split >= size || split % Digester::kChunk != 0) return false;
    before = split;
  }
  return true;
}
#endif

}  // namespace

std::vector<std::uint64_t> PartsOf(std::uint64_t size) {
  const std::size_t processors = Processors();
  const std::size_t parts =
      std::min({kMostParts, processors, static_cast<std::size_t>(size / kPartBytes)});
  std::vector<std::uint64_t> splits;
  for (std::size_t k = 1; k < parts; ++k) {
    splits.push_back(size * k / parts / Digester::kChunk * Digester::kChunk);
  }
  return splits;
}

bool ReadRecords(RecordTable& table, InputFile& file) {
  return ReadRecords(table, file, PartsOf(file.Size()));
}

bool ReadRecords(RecordTable& table, InputFile& file, const std::vector<std::uint64_t>& splits) {
  TABRIX_REQUIRE(SplitsFit(splits, file.Size()));
  RecordTable::UpdateScope scope(table);
  bool entered = false;
  table.AppendRecords(1, [&](RecordTable::Appender& append) {
    if (splits.empty()) {
      // Enough for a file of the expected size at once.
      append.Reserve(append.End() + kGap + file.Size() + kBlockSize);
      ReadLines(append, file, {}, std::numeric_limits<std::uint64_t>::max());
    } else {
      ReadInParts(append, file, splits);
    }
    entered = append.Count() > 0;
  });
  if (entered) table.SetFixedRows(1);
  return entered;
}
