// Reading a file in parts at once, one thread each: the records are those
// of a reading on one thread, wherever the parts' bounds fall, and a fault
// in any part keeps exactly the records before it.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>

#include "database_file.h"
#include "file_calls.h"
#include "in_out_error.h"
#include "input_file.h"
#include "line_rules.h"
#include "random_lines.h"
#include "record_table.h"
#include "table_rows.h"
#include "temp_dir.h"

namespace {

void ReadInParts(RecordTable& table, const std::string& path, std::size_t parts,
                 FileCalls& calls = SystemFileCalls()) {
  InputFile file(calls);
  file.OpenExisting(path);
  ReadRecords(table, file, parts);
}

// Records as the writer lays them out, with a field of `longField` bytes
// (none for 0) in the line after the middle of the file.
std::string WrittenLines(RandomLines& random, std::size_t lines, std::size_t longField) {
  std::string bytes;
  for (std::size_t line = 0; line < lines; ++line) {
    if (line == lines / 2 + 1 && longField > 0) bytes += std::string(longField, 'L') + " tail ";
    bytes += random.WrittenLine(5, 12);
  }
  return bytes;
}

}  // namespace

// Small files cut into up to seven parts put the parts' bounds on every
// kind of byte (between CR and LF, inside a line with bytes to drop, in a
// run of line ends, on the last line without a line end); larger ones have
// parts of many blocks and, in a later part, a field too long for a short
// length. Loaded into a fresh table and over a table with more rows.
TEST(PartsRead, RecordsMatchTheLineRulesWhereverThePartsFall) {
  RandomLines random(5);
  std::vector<std::string> files;
  files.reserve(304);
  for (int i = 0; i < 300; ++i) files.push_back(random.Noise(1 + random.Below(400)));
  files.emplace_back("one line, no line end, no part bound");
  files.push_back(std::string(600'000, 'x') + "\r\n" + random.Noise(1000));
  files.push_back(WrittenLines(random, 40'000, 0));
  files.push_back(WrittenLines(random, 20'000, 70'000));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& bytes = files[f];
    const Rows expected = RecordsByLineRules(bytes);
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), bytes);
    for (const std::size_t parts : {2, 3, 7}) {
      SCOPED_TRACE("file " + std::to_string(f) + ", " + std::to_string(parts) + " parts");
      RecordTable fresh;
      ReadInParts(fresh, dir.File("Tabrix.dat"), parts);
      ASSERT_TRUE(Records(fresh) == expected);
      ASSERT_EQ(fresh.StoreViolation(), "");
      if (f % 50 != 0 && f < 300) continue;
      RecordTable used;
      Rows old;
      for (std::size_t r = 0; r < expected.size() + 10; ++r) old.push_back({std::to_string(r)});
      Fill(used, old);
      ReadInParts(used, dir.File("Tabrix.dat"), parts);
      ASSERT_TRUE(Records(used) == expected);
      EXPECT_EQ(used.Cell(1, static_cast<int>(expected.size()) + 1),
                std::to_string(expected.size()));  // beyond the rows: kept
      EXPECT_EQ(used.StoreViolation(), "");
    }
  }
}

// What is appended while the parts are read is read after them, also when
// it finishes the last part's unfinished line.
TEST(PartsRead, AFileThatGrowsMeanwhileIsReadToItsNewEnd) {
  RandomLines random(6);
  TempDir dir;
  const std::string path = dir.File("Tabrix.dat");
  const std::string bytes = WrittenLines(random, 30'000, 0) + "unfinished";
  WriteBytes(path, bytes);
  struct GrowingCalls : FileCalls {
    std::string path;
    std::atomic<int> reads = 0;
    ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
      if (++reads == 3)
        std::ofstream(path, std::ios::binary | std::ios::app) << "_line\r\nadded\r\n";
      return FileCalls::PRead(fd, buffer, size, offset);
    }
  } calls;
  calls.path = path;
  RecordTable table;
  ReadInParts(table, path, 2, calls);
  Rows expected = RecordsByLineRules(bytes + "_line\r\nadded\r\n");
  ASSERT_EQ(expected.back()[0], "added");
  ASSERT_EQ(expected[expected.size() - 2][0], "unfinished line");
  EXPECT_TRUE(Records(table) == expected);
  EXPECT_EQ(table.StoreViolation(), "");
}

// A read that fails at a byte of any part: the error comes out, and the
// records kept are exactly those of the file's first lines, all of those
// before the failing part among them; no record of a later part.
TEST(PartsRead, AFaultInAnyPartKeepsTheRecordsBeforeIt) {
  RandomLines random(7);
  TempDir dir;
  const std::string path = dir.File("Tabrix.dat");
  const std::string bytes = WrittenLines(random, 60'000, 0);
  WriteBytes(path, bytes);
  const Rows all = RecordsByLineRules(bytes);
  struct FailingCalls : FileCalls {
    off_t bad = 0;  // a read that covers this byte fails, as on a bad sector
    int error = EIO;
    ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
      if (offset <= bad && bad < offset + static_cast<off_t>(size)) {
        errno = error;
        return -1;
      }
      return FileCalls::PRead(fd, buffer, size, offset);
    }
  };
  struct Case {
    double at;      // where the fault is, as a share of the file
    double before;  // the share of the file whose records must stay
  };
  // With three parts, the second starts near a third of the file, the third
  // near two thirds; a fault in the second part comes while the third goes on.
  for (const Case c : {Case{0.0, 0.0}, Case{0.2, 0.0}, Case{0.5, 0.30}, Case{0.9, 0.64}}) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::to_string(c.at) + " errno " + std::to_string(error));
      FailingCalls calls;
      calls.bad = static_cast<off_t>(c.at * static_cast<double>(bytes.size())) + 1;
      calls.error = error;
      RecordTable table;
      std::string failure;
      try {
        ReadInParts(table, path, 3, calls);
      } catch (const EInOutError& e) {
        failure = e.what();
      }
      ASSERT_FALSE(failure.empty()) << "the fault was not reported";
      // Records entered unfix the header row, and it stays so after a fault.
      const Rows kept = table.FixedRows() == 0 ? Records(table) : Rows{};
      ASSERT_LT(kept.size(), all.size());
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << "not the first records";
      const auto before = RecordsByLineRules(std::string_view(bytes).substr(
          0, static_cast<std::size_t>(c.before * static_cast<double>(bytes.size()))));
      EXPECT_GE(kept.size() + 1, before.size()) << "records before the failing part were lost";
      EXPECT_EQ(table.StoreViolation(), "");
    }
  }
}
