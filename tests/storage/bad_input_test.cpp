// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files from the real world that the loader must take without a crash or a
// hang: huge files, one huge line, binary bytes, and a file that changes
// while it is being read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "storage/database_file.h"
#include "storage/in_out_error.h"
#include "table/record_table.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/long_tests.h"
#include "tests/support/table_checks.h"
#include "tests/support/temp_dir.h"

namespace {

// A load, a save and a second load give the same records, and from then on
// the file does not change.
void ExpectStableRoundTrip(const std::string& file) {
  RecordTable table;
  LoadBase(table, file);
  SaveBase(table, file);
  RecordTable again;
  LoadBase(again, file);
  EXPECT_TRUE(KeptRecords(again) == KeptRecords(table)) << "records changed on the way";
  SaveBase(again, file);
  const std::string second = ReadBytes(file);
  RecordTable third;
  LoadBase(third, file);
  SaveBase(third, file);
  EXPECT_TRUE(ReadBytes(file) == second) << "the file keeps changing";
}

// Fails a read by changing the file under the reader first.
class ChangingFileCalls : public FileCalls {
 public:
  explicit ChangingFileCalls(std::string path, off_t newSize)
      : path_(std::move(path)), size_(newSize) {}
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (++reads_ == 2) truncate(path_.c_str(), size_);
    return FileCalls::Read(fd, buffer, size);
  }

 private:
  std::string path_;
  off_t size_;
  int reads_ = 0;
};

}  // namespace

// A file of random records of at least `size` bytes loads, saves and loads
// again with every record.
void ExpectAllRecordsThrough(std::size_t size, int minimumRecords) {
  TempDir dir;
  std::string bytes;
  bytes.reserve(size + 200);
  std::mt19937 random(3);
  while (bytes.size() < size) {
    bytes += "surname" + std::to_string(random() % 1000) + " name patronymic 555-12-34 street_" +
             std::to_string(random()) + "\r\n";
  }
  WriteBytes(dir.File("Tabrix.dat"), bytes);
  RecordTable table;
  LoadBase(table, dir.File("Tabrix.dat"));
  EXPECT_GT(table.RowCount(), minimumRecords);
  SaveBase(table, dir.File("Tabrix.dat"));
  RecordTable again;
  LoadBase(again, dir.File("Tabrix.dat"));
  EXPECT_EQ(again.RowCount(), table.RowCount());
  EXPECT_EQ(again.Cell(5, again.RowCount() - 1), table.Cell(5, table.RowCount() - 1));
}

TEST(BadInput, MoreRecordsThanTheOldRowLimit) {
  ExpectAllRecordsThrough(5u << 20, 65536);  // about 80,000 records
}

// The long variant, run where TABRIX_LONG_TESTS=1 (CI sets it).
TEST(BadInput, AHundredMegabyteFile) {
  if (!LongTests()) GTEST_SKIP() << "a long test: set TABRIX_LONG_TESTS=1";
  ExpectAllRecordsThrough(100u << 20, 1000000);
}

TEST(BadInput, OneTenMegabyteLine) {
  TempDir dir;
  WriteBytes(dir.File("Tabrix.dat"), std::string(10u << 20, 'x') + " y");
  RecordTable table;
  LoadBase(table, dir.File("Tabrix.dat"));
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.Cell(1, 1).size(), 10u << 20);
  EXPECT_EQ(table.Cell(2, 1), "y");
  ExpectStableRoundTrip(dir.File("Tabrix.dat"));
  RecordTable again;
  LoadBase(again, dir.File("Tabrix.dat"));
  EXPECT_EQ(again.Cell(1, 1), table.Cell(1, 1));  // written whole, read whole
}

TEST(BadInput, BinaryFilesWithNulBytes) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20; ++trial) {
    TempDir dir;
    std::string bytes(1 + random() % 200000, '\0');
    for (char& byte : bytes)
      byte = trial % 2 ? static_cast<char>(random()) : (random() % 5 ? '\0' : 'a');
    WriteBytes(dir.File("Tabrix.dat"), bytes);
    ExpectStableRoundTrip(dir.File("Tabrix.dat"));
  }
}

TEST(BadInput, AFileThatShrinksWhileItIsReadFailsCleanly) {
  TempDir dir;
  WriteBytes(dir.File("Tabrix.dat"), NumberedLines(60000, "row "));
  ChangingFileCalls calls(dir.File("Tabrix.dat"), 1000);  // cut within the first block
  RecordTable table;
  try {
    LoadBase(table, dir.File("Tabrix.dat"), calls);
    FAIL() << "expected Read beyond end of file";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), kReadBeyondEndOfFile);
  }
  EXPECT_GT(table.RowCount(), 2);  // the records read so far stay
}

TEST(BadInput, AFileThatGrowsWhileItIsReadIsReadToItsNewEnd) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, NumberedLines(60000, "row "));
  struct GrowingCalls : FileCalls {
    std::string path;
    int reads = 0;
    ssize_t Read(int fd, void* buffer, std::size_t size) override {
      if (++reads == 2) std::ofstream(path, std::ios::binary | std::ios::app) << "added\r\n";
      return FileCalls::Read(fd, buffer, size);
    }
  } calls;
  calls.path = file;
  RecordTable table;
  LoadBase(table, file, calls);
  EXPECT_EQ(table.RowCount(), 60002);
  EXPECT_EQ(table.Cell(1, 60001), "added");
}
