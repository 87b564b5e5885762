// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A large list read in parts, each on a thread of its own: the same
// records, error and digest as a read in one pass, wherever a line, a word
// or a line end falls against the parts' borders.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/database_bytes.h"
#include "storage/database_file.h"
#include "storage/file_digest.h"
#include "storage/in_out_error.h"
#include "storage/input_file.h"
#include "table/record_table.h"
#include "tests/support/error_code.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/line_rules.h"
#include "tests/support/random_lines.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::size_t kChunk = Digester::kChunk;
constexpr std::size_t kBlock = database_bytes::kBlockSize;  // what a read asks for
const std::vector<std::uint64_t> kOneBorder = {kChunk};
const std::vector<std::uint64_t> kTwoBorders = {kChunk, 2 * kChunk};

// Lines as the writer lays them out, exactly `size` bytes, the last line
// ended.
std::string Filler(RandomLines& random, std::size_t size) {
  std::string bytes;
  for (;;) {
    const std::string line = random.WrittenLine(1 + random.Below(6), 20);
    if (bytes.size() + line.size() + 1 > size) break;
    bytes += line;
  }
  if (bytes.size() < size) bytes += std::string(size - bytes.size() - 1, ' ') + "\n";
  return bytes;
}

// Reads the file in parts from `splits` on (none: in one pass) into
// `table`; returns the digest the read took.
FileDigest ReadInto(RecordTable& table, const std::string& name,
                    const std::vector<std::uint64_t>& splits,
                    FileCalls& calls = SystemFileCalls()) {
  InputFile file(calls);
  file.OpenExisting(name);
  ReadRecords(table, file, splits);
  file.Close();
  return file.Digest();
}

// The records of the lines of `bytes` that end before `offset`: what a read
// failing there keeps.
Rows RecordsEndedBefore(const std::string& bytes, std::size_t offset) {
  const std::size_t lineEnd = bytes.find_last_of("\r\n", offset - 1);
  return RecordsByLineRules(std::string_view(bytes).substr(0, lineEnd + 1));
}

}  // namespace

// Each case's text is placed with its "|" on a border (the byte after it
// is a later part's first), at the first border and the second, and the
// file read in one, two and three parts. A table that holds rows already
// (moved, so that rows and records no longer match) takes the records too.
TEST(ReadInParts, TheRecordsAreTheLineRulesWhereverABorderFalls) {
  const std::string longField = "long " + std::string(70'000, 'L') + "\r\n";
  const struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a line end just before the border", "ab cd\r\n|ef gh\r\n"},
      {"a line end just after it", "ab cd|\r\nef gh\r\n"},
      {"CR LF across it", "ab cd\r|\nef gh\r\n"},
      {"a word across it", "ab cd|ef gh\r\n"},
      {"a word from it on", "ab |cd\r\n"},
      {"bytes to drop on both sides",
       "a\x01"
       "b c|\x02"
       "d e\x1f\r\n"},
      {"empty fields and spaces in words", "_ a_b|_ c\r\n"},
      {"empty lines around it", "\r\n\r\n|\n\r\n\r\nx\r\n"},
      {"more than five words", "1 2 3 4|5 6 7\r\n"},
      {"a field of 70,000 bytes after it", "ab|c\r\n" + longField},
      {"a field of 70,000 bytes across it", "lf L|" + longField},
  };
  RandomLines random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t border = c.text.find('|');
    const std::string before = c.text.substr(0, border);
    const std::string after = c.text.substr(border + 1);
    std::string bytes = Filler(random, kChunk - before.size());
    bytes += before + after;
    bytes += Filler(random, 2 * kChunk - before.size() - bytes.size());
    bytes += before + after;
    bytes += Filler(random, 3 * kChunk - bytes.size()) + "the last line";  // without a line end
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, bytes);
    const Rows expected = RecordsByLineRules(bytes);
    const FileDigest digest = DigestOfFile(file, SystemFileCalls());
    for (const auto& splits : {kOneBorder, kTwoBorders, std::vector<std::uint64_t>{2 * kChunk}}) {
      SCOPED_TRACE(splits.size() == 1 ? "split at " + std::to_string(splits[0]) : "two splits");
      RecordTable fresh;
      EXPECT_EQ(ReadInto(fresh, file, splits), digest);
      ASSERT_TRUE(Records(fresh) == expected);
      EXPECT_EQ(fresh.FixedRows(), 1);
      EXPECT_EQ(fresh.StoreViolation(), "");
      RecordTable used;
      FillMoved(used, expected.size() + 10);
      ReadInto(used, file, splits);
      ASSERT_TRUE(Records(used) == expected);
      EXPECT_EQ(used.Cell(1, static_cast<int>(expected.size()) + 1), "9");  // beyond: kept
      EXPECT_EQ(used.StoreViolation(), "");
    }
  }
}

// Lines that no border can divide between two parts' threads: one longer
// than a whole part, and a last line that begins in the first part and has
// no end.
TEST(ReadInParts, ALineLongerThanAPartIsOneRecord) {
  RandomLines random(6);
  const std::string across = "first " + std::string(kChunk + 40, 'w') + " third\r\n";
  const std::vector<std::string> files = {
      Filler(random, kChunk - 20) + across + Filler(random, kChunk) + "x y",
      Filler(random, kChunk - 3) + "ab cd ef",  // the later part holds no line end
      Filler(random, 2 * kChunk - 1) + "\n",    // nor any word
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), files[i]);
    for (const auto& splits : {kOneBorder, kTwoBorders}) {
      if (splits.back() >= files[i].size()) continue;
      RecordTable table;
      EXPECT_EQ(ReadInto(table, dir.File("Tabrix.dat"), splits),
                DigestOfFile(dir.File("Tabrix.dat"), SystemFileCalls()));
      ASSERT_TRUE(Records(table) == RecordsByLineRules(files[i]));
      EXPECT_EQ(table.StoreViolation(), "");
    }
  }
}

// A later part whose first line ends at once and whose next line runs on
// past its end writes its region to the last byte: the whole of the part's
// bytes slid behind a record that never comes. The read stays inside it,
// and gives what a read in one pass gives.
TEST(ReadInParts, APartThatFillsItsRegionStaysInsideIt) {
  RandomLines random(8);
  for (const std::size_t beyond : {std::size_t{1}, kBlock, kChunk / 2}) {
    SCOPED_TRACE(beyond);
    const std::string bytes = Filler(random, kChunk) + "\n" +
                              std::string(kChunk - 1 + beyond, 'w') + " end\r\n" +
                              Filler(random, kChunk);
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), bytes);
    RecordTable table;
    EXPECT_EQ(ReadInto(table, dir.File("Tabrix.dat"), kTwoBorders),
              DigestOfFile(dir.File("Tabrix.dat"), SystemFileCalls()));
    ASSERT_TRUE(Records(table) == RecordsByLineRules(bytes));
    EXPECT_EQ(table.StoreViolation(), "");
  }
}

// A read that fails keeps the records of the lines read before it, as a
// read in one pass does, and raises its error: in the first part, whose
// fault drops the later parts' records, and in a later part, which keeps
// the earlier ones.
TEST(ReadInParts, AFailingReadKeepsTheRecordsBeforeIt) {
  RandomLines random(7);
  const std::string bytes = Filler(random, 3 * kChunk);
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, bytes);
  const struct Case {
    const char* kind;
    int n;
    std::size_t keptBefore;  // the offset the kept lines end before
  } cases[] = {
      {"read", 1, 0},
      {"read", 2, kBlock},   // after the first part's first block
      {"pread", 1, kChunk},  // the later part's first block
      {"pread", 3, kChunk + 2 * kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.n));
    FaultyFileCalls calls;
    calls.FailNth(c.kind, c.n);
    RecordTable table;
    EXPECT_EQ(ErrorCodeOf([&] { ReadInto(table, file, kOneBorder, calls); }),
              ErrorCodeOf([] { RaiseErrno(EIO); }));
    // Nothing read: the table as it was.
    const Rows kept =
        c.keptBefore == 0 ? Records(RecordTable()) : RecordsEndedBefore(bytes, c.keptBefore);
    ASSERT_TRUE(Records(table) == kept)
        << Records(table).size() << " records, " << kept.size() << " expected";
    // Unfixed by the first record, and not fixed again.
    EXPECT_EQ(table.FixedRows(), c.keptBefore == 0 ? RecordTable().FixedRows() : 0);
    EXPECT_EQ(table.StoreViolation(), "");
  }
}

// A file that changes while its parts are read: cut short, it fails as a
// read in one pass does; grown, it is read to its new end, beyond the room
// the parts were given.
TEST(ReadInParts, AFileThatChangesWhileItsPartsAreRead) {
  RandomLines random(8);
  const std::string bytes = Filler(random, 3 * kChunk);
  const std::string added = Filler(random, kChunk + 12'345) + "added at the end";
  struct ChangingCalls : FileCalls {
    std::string path;
    std::string append;  // else the file is cut to 100 bytes
    int reads = 0;       // the first part's
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
      if (++reads == 2) {
        if (append.empty()) {
          std::filesystem::resize_file(path, 100);
        } else {
          std::ofstream(path, std::ios::binary | std::ios::app) << append;
        }
      }
      return FileCalls::Read(fd, buffer, size);
    }
  };
  for (const bool grows : {false, true}) {
    SCOPED_TRACE(grows ? "grows" : "is cut short");
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, bytes);
    ChangingCalls calls;
    calls.path = file;
    if (grows) calls.append = added;
    RecordTable table;
    if (grows) {
      const FileDigest digest = ReadInto(table, file, kTwoBorders, calls);
      EXPECT_EQ(digest, DigestOfFile(file, SystemFileCalls()));  // of the grown file
      ASSERT_TRUE(Records(table) == RecordsByLineRules(bytes + added));
    } else {
      EXPECT_EQ(ErrorCodeOf([&] { ReadInto(table, file, kTwoBorders, calls); }),
                kReadBeyondEndOfFile);
    }
    EXPECT_EQ(table.StoreViolation(), "");
  }
}

// The digest by chunks: the same for the same bytes however they are
// given, joined from parts that end on a chunk, and different for the
// chunks in another order.
TEST(Digester, TheSameBytesGiveOneDigestHoweverTheyAreGiven) {
  RandomLines random(9);
  const std::string a = random.Noise(kChunk);
  const std::string b = random.Noise(kChunk);
  const std::string tail = random.Noise(1000);
  const std::string all = a + b + tail;
  Digester whole;
  whole.Add(all);
  Digester pieces;
  for (std::size_t at = 0; at < all.size(); at += 99'991) {
    pieces.Add(std::string_view(all).substr(at, 99'991));
  }
  EXPECT_EQ(pieces.Digest(), whole.Digest());
  Digester first;
  first.Add(a);
  Digester later;
  later.Add(b + tail);
  first.Append(later);
  EXPECT_EQ(first.Digest(), whole.Digest());
  Digester swapped;
  swapped.Add(b + a + tail);
  EXPECT_NE(swapped.Digest(), whole.Digest());
  Digester shorter;
  shorter.Add(a + b + tail.substr(1));
  EXPECT_NE(shorter.Digest(), whole.Digest());
}

// Where a list is read in parts: not below 8 MiB (a full list of 65,535
// records, read beside the toolkit's start, stays in one pass), never more
// parts than processors to run them (one processor: one pass), at most
// four, each of at least 4 MiB, its first byte on a chunk.
TEST(ReadInParts, PartsFollowTheSizeAndTheProcessors) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const auto processors = static_cast<std::size_t>(CPU_COUNT(&all));
  const std::uint64_t mib = kChunk;
  EXPECT_TRUE(PartsOf(0).empty());
  EXPECT_TRUE(PartsOf(8 * mib - 1).empty());
  for (const std::uint64_t size : {8 * mib, 13 * mib + 5, 65 * mib, 1000 * mib}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint64_t> splits = PartsOf(size);
    EXPECT_EQ(splits.size() + 1, std::min<std::size_t>({4, processors, size / (4 * mib)}));
    std::uint64_t before = 0;
    for (const std::uint64_t split : splits) {
      EXPECT_EQ(split % kChunk, 0U);
      EXPECT_GE(split - before,
                4 * mib - kChunk);  // a chunk less, where the middle is rounded down
      before = split;
    }
    if (!splits.empty()) EXPECT_GE(size - splits.back(), 4 * mib);
  }
  // This thread on one processor: one pass.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const bool onePass = PartsOf(1000 * mib).empty();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_TRUE(onePass);
}
