// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The database file: its format, the loader's byte rules, and the errors.
#include "storage/database_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <vector>

#include "storage/in_out_error.h"
#include "table/header_titles.h"
#include "table/page_allocator.h"
#include "table/record_table.h"
#include "table/row_commands.h"
#include "tests/support/as_nobody.h"
#include "tests/support/cp1251.h"
#include "tests/support/error_code.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/left_behind.h"
#include "tests/support/line_rules.h"
#include "tests/support/random_lines.h"
#include "tests/support/table_checks.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

const Rows kWorkedExample = {
    {Cp("Орлова"), Cp("Анна"), Cp("Сергеевна"), "555-12-34", Cp("ул. Лесная, 5")},
    {Cp("Беляев"), Cp("Игорь"), Cp("Петрович"), "", Cp("пр. Мира, д. 10, кв. 125")},
};

}  // namespace

TEST(DatabaseFile, WorkedExampleByteForByteAndBack) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  RecordTable table;
  Fill(table, kWorkedExample);
  SaveBase(table, file);

  const std::string expected =
      Cp("Орлова Анна  Сергеевна 555-12-34 ул._Лесная,_5        \r\n"
         "Беляев Игорь Петрович  _         пр._Мира,_д._10,_кв._125 \r\n");
  EXPECT_EQ(ReadBytes(file), expected);
  EXPECT_EQ(expected.size(), 116u);

  RecordTable loaded;
  LoadBase(loaded, file);
  EXPECT_EQ(Records(loaded), kWorkedExample);  // the address stays in its column
  EXPECT_EQ(loaded.Cell(0, 2), "2");
  EXPECT_EQ(loaded.Cell(2, 0), std::string(kHeaderTitles[2]));
  EXPECT_EQ(loaded.FixedRows(), 1);
  EXPECT_EQ(loaded.Current(), (GridCoord{1, 1}));
}

TEST(DatabaseFile, WriterColumnsAndSpaces) {
  struct Case {
    const char* name;
    Rows rows;
    std::string bytes;
  };
  const Case cases[] = {
      {"no records: 0 bytes", {}, ""},
      {"empty columns are one wide", {{"a"}}, "a         \r\n"},
      {"all empty: spaces only", {{}}, "          \r\n"},
      {"a field of 21 is written whole, the column stays 20",
       {{std::string(21, 'x'), "b"}, {"y", "c"}},
       std::string(21, 'x') + " b       \r\ny" + std::string(19, ' ') + " c       \r\n"},
      {"spaces inside fields, one-space field", {{"a b", " ", "c"}}, "a_b _ c     \r\n"},
      {"empty before filled is _, trailing empties are spaces",
       {{"", "", "x", "", ""}},
       "_ _ x     \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    Fill(table, c.rows);
    EXPECT_EQ(FormatRecords(table), c.bytes);
  }
}

TEST(DatabaseFile, LoaderByteRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Rows records;
  };
  const Case cases[] = {
      {"runs of spaces, leading and trailing", "   a    b  c   \r\n", {{"a", "b", "c", "", ""}}},
      {"tab and other bytes below 32 vanish", "a\tb x\x01y\x1fz\r\n", {{"ab", "xyz", "", "", ""}}},
      {"bytes 127 to 255 stay", "\x7f\xa0\xff q\r\n", {{"\x7f\xa0\xff", "q", "", "", ""}}},
      {"words after the fifth are dropped", "1 2 3 4 5 6 7\r\n", {{"1", "2", "3", "4", "5"}}},
      {"_ is a space, a lone _ an empty field", "a_b _ __ c\r\n", {{"a b", "", "  ", "c", ""}}},
      {"LF alone ends a line", "a\nb\n", {{"a", "", "", "", ""}, {"b", "", "", "", ""}}},
      {"CR alone ends a line", "a\rb\r", {{"a", "", "", "", ""}, {"b", "", "", "", ""}}},
      {"last line without line end", "a\r\nb", {{"a", "", "", "", ""}, {"b", "", "", "", ""}}},
      {"a control byte in a last line without line end",
       "x\r\nab\tcd",
       {{"x", "", "", "", ""}, {"abcd", "", "", "", ""}}},
      {"the same, the control byte last",
       "x\r\nab cd\x01",
       {{"x", "", "", "", ""}, {"ab", "cd", "", "", ""}}},
      {"blank lines yield nothing", "\r\n   \r\na\r\n\r\n", {{"a", "", "", "", ""}}},
      {"a 400-byte line is read whole",
       std::string(400, 'w') + " v\r\n",
       {{std::string(400, 'w'), "v", "", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), c.bytes);
    RecordTable table;
    LoadBase(table, dir.File("Tabrix.dat"));
    EXPECT_EQ(Records(table), c.records);
    EXPECT_EQ(table.FixedRows(), 1);
  }
}

// Files of several read blocks, lines of every shape: the records match the
// line rules wherever a line, a word or a line end falls against the
// scan's 64-byte steps and the blocks, on a fresh table and over one with
// more rows, moved. Dense lines (one long word each) keep the records' bytes close
// behind the scan, which their copies must not overrun.
TEST(DatabaseFile, TheBlockScanMatchesTheLineRules) {
  RandomLines random(11);
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    std::string bytes;
    bool longLine = false;
    while (bytes.size() < 1'200'000) {
      switch (random.Below(8)) {
        case 0:  // a line of one long word
          bytes += random.Word(17 + random.Below(60)) + "\n";
          break;
        case 1:  // bytes of every class
          bytes += random.Noise(random.Below(200));
          break;
        case 2:  // once, in the middle: a line longer than a block
          if (!longLine && bytes.size() > 500'000) bytes += random.Word(300'000) + " x\r\n";
          longLine = longLine || bytes.size() > 500'000;
          break;
        default:  // a record as the writer lays it out
          bytes += random.WrittenLine(5 + random.Below(3), 30);
      }
    }
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), bytes);
    const Rows expected = RecordsByLineRules(bytes);
    RecordTable fresh;
    LoadBase(fresh, dir.File("Tabrix.dat"));
    ASSERT_TRUE(Records(fresh) == expected);
    EXPECT_EQ(fresh.StoreViolation(), "");
    // A table whose rows have moved: rows and records no longer match.
    RecordTable used;
    FillMoved(used, expected.size() + 100);
    LoadBase(used, dir.File("Tabrix.dat"));
    ASSERT_TRUE(Records(used) == expected);
    EXPECT_EQ(used.Cell(1, static_cast<int>(expected.size()) + 1), "99");  // beyond the rows: kept
    EXPECT_EQ(used.StoreViolation(), "");
  }
}

TEST(DatabaseFile, FileWithoutRecordLinesLeavesTheRowsAsTheyWere) {
  for (const std::string& bytes : {std::string(), std::string("          \r\n\r\n \t\n")}) {
    SCOPED_TRACE(bytes.size());
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), bytes);
    RecordTable table;
    Fill(table, {{"kept"}, {"too"}});
    LoadBase(table, dir.File("Tabrix.dat"));
    EXPECT_EQ(Records(table), (Rows{{"kept", "", "", "", ""}, {"too", "", "", "", ""}}));
    EXPECT_EQ(table.Cell(0, 2), "2");  // renumbered
    EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));
    EXPECT_EQ(table.FixedRows(), 1);
  }
}

TEST(DatabaseFile, LoadReplacesTheRecordRows) {
  TempDir dir;
  WriteBytes(dir.File("Tabrix.dat"), "x\r\n");
  RecordTable table;
  Fill(table, {{"a"}, {"b"}, {"c"}});
  table.SetRow(3);
  LoadBase(table, dir.File("Tabrix.dat"));
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Records(table), (Rows{{"x", "", "", "", ""}}));
  EXPECT_EQ(table.Current(), (GridCoord{1, 1}));
}

TEST(DatabaseFile, SaveThenLoadGivesTheSameTable) {
  std::mt19937 random(7);
  // Field bytes: anything but the bytes below 32 and "_", which the format
  // turns into something else.
  auto field = [&] {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) {
      unsigned char byte;
      do byte = static_cast<unsigned char>(32 + random() % 224);
      while (byte == '_');
      text.push_back(static_cast<char>(byte));
    }
    return text == " " ? std::string("  ") : text;  // one space is the empty mark's twin
  };
  for (int trial = 0; trial < 40; ++trial) {
    Rows rows(random() % 60);
    for (auto& row : rows) {
      row.resize(5);
      for (auto& text : row) text = random() % 3 ? field() : "";
      if (row == std::vector<std::string>(5)) row[random() % 5] = "x";  // empty records vanish
    }
    TempDir dir;
    RecordTable table;
    Fill(table, rows);
    SaveBase(table, dir.File("Tabrix.dat"));
    const std::string saved = ReadBytes(dir.File("Tabrix.dat"));
    RecordTable loaded;
    if (rows.empty()) loaded.SetRowCount(1);
    LoadBase(loaded, dir.File("Tabrix.dat"));
    ASSERT_EQ(Records(loaded), rows) << "trial " << trial;
    SaveBase(loaded, dir.File("Tabrix.dat"));
    ASSERT_EQ(ReadBytes(dir.File("Tabrix.dat")), saved);
  }
}

namespace {

// The rows a load does not give back as they are, by the format's rules:
// no text, or a text with a byte below 32 or "_", or one space alone.
std::vector<int> RowsTheFormatChanges(const Rows& rows) {
  std::vector<int> changed;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool text = false;
    bool changes = false;
    for (const std::string& field : rows[r]) {
      text = text || !field.empty();
      changes = changes || field == " " || std::any_of(field.begin(), field.end(), [](char c) {
                  return c == '_' || static_cast<unsigned char>(c) < 32;
                });
    }
    if (!text || changes) changed.push_back(static_cast<int>(r) + 1);
  }
  return changed;
}

}  // namespace

// What a save notes of the rows its file does not give back is what the
// format's rules say of them, and it is what the load loses:
// put back among the loaded records, it makes the table again, whatever
// the texts hold (the bytes the format changes, line ends, texts across
// the copy's 16-byte steps, rows with no text).
TEST(DatabaseFile, WhatASaveNotesPutBackMakesTheTableAgain) {
  std::mt19937 random(11);
  const std::string plain = "abcXYZ\xE0\xEF\xC0\x80";
  const std::string changing = std::string("_ \t\r\n\x1f\x01", 7) + std::string(1, '\0');
  const auto field = [&] {
    if (random() % 10 == 0) return std::string(" ");
    std::string text(random() % 40, 'x');
    for (char& c : text) {
      c = random() % 6 ? plain[random() % plain.size()] : changing[random() % changing.size()];
    }
    return text;
  };
  for (int trial = 0; trial < 300; ++trial) {
    Rows rows(1 + random() % 20);
    for (auto& row : rows) {
      row.resize(5);
      for (auto& text : row) text = random() % 3 ? field() : "";
      if (random() % 6 == 0) row.assign(5, "");
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    TempDir dir;
    RecordTable table;
    Fill(table, rows);
    KnownFile known;
    const std::optional<FileLoss> noted = SaveBaseNoting(table, dir.File("Tabrix.dat"), known);
    ASSERT_TRUE(noted);
    std::vector<int> lostRows;
    for (const LostRow& lost : noted->rows) lostRows.push_back(lost.row);
    EXPECT_EQ(lostRows, RowsTheFormatChanges(rows));
    RecordTable loaded;
    LoadBase(loaded, dir.File("Tabrix.dat"));
    ASSERT_TRUE(PutBackLoss(loaded, *noted));
    ASSERT_EQ(Records(loaded), rows);
  }
}

TEST(DatabaseFileErrors, MissingFile) {
  TempDir dir;
  RecordTable table;
  table.SetCell(1, 1, "kept");
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("Tabrix.dat")); }), kFileNotFound);
  EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));  // titles first
  EXPECT_EQ(table.Cell(1, 1), "kept");
  EXPECT_EQ(table.Cell(0, 1), "");  // not renumbered
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("no/such/dir/Tabrix.dat")); }),
            kFileNotFound);
  WriteBytes(dir.File("plain"), "");
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("plain/Tabrix.dat")); }), kInvalidFilename);
}

TEST(DatabaseFileErrors, DirectoryNamedLikeTheFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("Tabrix.dat"));
  RecordTable table;
  Fill(table, {{"a"}});
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("Tabrix.dat")); }), kFileAccessDenied);
  EXPECT_EQ(ErrorCodeOf([&] { SaveBase(table, dir.File("Tabrix.dat")); }), kFileAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("Tabrix.dat")));
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(DatabaseFileErrors, FifoIsRefusedWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("Tabrix.dat").c_str(), 0666), 0);
  RecordTable table;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("Tabrix.dat")); }), kFileAccessDenied);
  EXPECT_EQ(ErrorCodeOf([&] { SaveBase(table, dir.File("Tabrix.dat")); }), kFileAccessDenied);
}

TEST(DatabaseFileErrors, ReadOnlyFileFailsForUnprivilegedUserAndIsLeftAlone) {
  TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, "old\r\n");
  chmod(file.c_str(), 0444);
  const int status = AsNobody([&] {
    RecordTable table;
    Fill(table, {{"new"}});
    if (ErrorCodeOf([&] { SaveBase(table, file); }) != kFileAccessDenied) return 1;
    if (ErrorCodeOf([&] { LoadBase(table, file); }) != kFileAccessDenied) return 2;
    return 0;
  });
  if (status == kCouldNotDropPrivileges)
    GTEST_SKIP() << "cannot become the unprivileged user nobody";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(file), "old\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(DatabaseFileErrors, FullDiskKeepsTheOldFile) {
  TempDir dir;
  const std::string mountPoint = dir.File("small");
  std::filesystem::create_directory(mountPoint);
  if (mount("tabrix-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno) << ")";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{mountPoint};  // also when a check fails
  const std::string file = mountPoint + "/Tabrix.dat";
  WriteBytes(file, "old\r\n");
  RecordTable table;
  Rows rows(3000, std::vector<std::string>{"a long enough surname", "name", "patronymic"});
  Fill(table, rows);
  EXPECT_EQ(ErrorCodeOf([&] { SaveBase(table, file); }), kDiskFull);
  EXPECT_EQ(ReadBytes(file), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint), {}), 1);
}

TEST(DatabaseFileErrors, StartWithoutFileThenCloseThenStartAgain) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  RecordTable first;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(first, file); }), kFileNotFound);
  SaveBase(first, file);  // the close
  EXPECT_EQ(ReadBytes(file), "          \r\n");
  RecordTable second;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(second, file); }), -1);
  EXPECT_EQ(second.FixedRows(), 1);
  EXPECT_EQ(second.RowCount(), 2);
}

TEST(SaveBaseSafety, KeepsPermissionBitsAndFollowsSymbolicLinks) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.File("real/data.txt");
  WriteBytes(target, "old\r\n");
  chmod(target.c_str(), 0640);
  std::filesystem::create_symlink("real/data.txt", dir.File("Tabrix.dat"));
  RecordTable table;
  Fill(table, {{"new"}});
  SaveBase(table, dir.File("Tabrix.dat"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Tabrix.dat")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("Tabrix.dat")), "real/data.txt");
  EXPECT_EQ(ReadBytes(target), FormatRecords(table));
  struct stat info {};
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")), {}), 1);
}

// Where lstat reports no size for a link (as /proc-like file systems do),
// or the link's target is longer than a first guess, the save still follows
// the whole target.
TEST(SaveBaseSafety, FollowsALinkWhateverSizeLstatReports) {
  TempDir dir;
  std::string deep = "real";
  while (deep.size() < 600) deep += "/folder-" + std::to_string(deep.size());
  std::filesystem::create_directories(dir.File(deep));
  const std::string target = deep + "/data.txt";
  WriteBytes(dir.File(target), "old\r\n");
  std::filesystem::create_symlink(target, dir.File("Tabrix.dat"));
  RecordTable table;
  Fill(table, {{"new"}});
  for (const bool sizeZero : {false, true}) {
    SCOPED_TRACE(sizeZero ? "lstat reports 0" : "lstat reports the size");
    FaultyFileCalls calls;
    calls.linkSizeZero = sizeZero;
    table.SetCell(2, 1, sizeZero ? "zero" : "sized");
    SaveBase(table, dir.File("Tabrix.dat"), calls);
    EXPECT_EQ(ReadBytes(dir.File(target)), FormatRecords(table));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Tabrix.dat")));
    ExpectNothingLeftBehind(calls, dir.File(deep));
  }
  EXPECT_EQ(dir.EntryCount(), 2u);  // the link and the folder: no file made beside the link
}

// A long session loads its list again and again into one table: every
// block the store lets go of is handed back, so what it holds stays bounded.
TEST(LoadBase, LoadsRepeatedInOneTableKeepWhatTheStoreHoldsBounded) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, NumberedLines(60000, "surname_", " name patronymic 12-34-56 street_5"));
  RecordTable table;
  LoadBase(table, file);
  LoadBase(table, file);
  const std::size_t settled = page_allocation::MappedTotal();
  ASSERT_GT(settled, 0u) << "the list is too small for the store's mapped blocks";
  std::size_t most = settled;
  for (int load = 0; load < 30; ++load) {
    LoadBase(table, file);
    most = std::max(most, page_allocation::MappedTotal());
  }
  EXPECT_LE(most, 2 * settled) << "mapped after two loads: " << settled;
}

TEST(LoadBaseFaults, AFaultAtAnyCallIsReportedAndChangesNoFile) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  const std::string bytes = NumberedLines(30000, "surname", " name");
  WriteBytes(file, bytes);
  FaultyFileCalls probe;
  RecordTable reference;
  LoadBase(reference, file, probe);
  const int callsInALoad = probe.calls;

  int injected = 0;
  for (int errnoValue : {EIO, EACCES, EMFILE}) {
    for (int k = 1; k <= callsInALoad; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + ", errno " + std::to_string(errnoValue));
      FaultyFileCalls calls;
      calls.failAt = k;
      calls.failErrno = errnoValue;
      RecordTable table;
      const int code = ErrorCodeOf([&] { LoadBase(table, file, calls); });
      ASSERT_TRUE(calls.failed);
      ExpectNothingLeftBehind(calls, dir.Path());
      ++injected;
      EXPECT_EQ(code, InOutCodeFromErrno(errnoValue));
      EXPECT_EQ(table.Cell(1, 0), std::string(kHeaderTitles[1]));  // titles always first
      EXPECT_EQ(InvariantViolation(table), "");
      EXPECT_EQ(ReadBytes(file), bytes);
      if (table.FixedRows() == 0) {  // failed while reading: the records so far stay
        for (int r = 1; r < table.RowCount(); ++r)
          ASSERT_EQ(table.RecordAt(r), reference.RecordAt(r));
      }
      LoadBase(table, file);  // the next load succeeds
      EXPECT_EQ(table.RowCount(), reference.RowCount());
    }
  }
  std::cout << "load: " << injected << " faults injected at " << callsInALoad
            << " calls, 0 files changed\n";
}

TEST(SaveBaseSafety, ShortAndInterruptedWritesAndReadsComplete) {
  TempDir dir;
  RecordTable table;
  Fill(table, Rows(300, std::vector<std::string>{"a", "b c", "", "d"}));
  FaultyFileCalls calls;
  calls.shortWrites = true;
  calls.interruptEveryOther = true;
  SaveBase(table, dir.File("Tabrix.dat"), calls);
  EXPECT_EQ(ReadBytes(dir.File("Tabrix.dat")), FormatRecords(table));
  RecordTable loaded;
  LoadBase(loaded, dir.File("Tabrix.dat"), calls);
  EXPECT_EQ(Records(loaded), Records(table));
  ExpectNothingLeftBehind(calls, dir.Path());
}

TEST(LoadBaseFaults, AReadErrorKeepsTheRecordsReadSoFar) {
  TempDir dir;
  WriteBytes(dir.File("Tabrix.dat"), NumberedLines(40000, "record "));
  FaultyFileCalls calls;
  calls.FailNth("read", 2);  // the second block's read
  RecordTable table;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, dir.File("Tabrix.dat"), calls); }), 1117);
  EXPECT_GT(table.RowCount(), 2);
  EXPECT_LT(table.RowCount(), 40001);
  EXPECT_EQ(table.FixedRows(), 0);  // the header row stays ordinary
  EXPECT_EQ(table.Cell(0, 1), "");  // not renumbered
  EXPECT_EQ(table.Cell(2, 1), "0");
}

// One line's words and fields, by the table of the format's rules: what
// the loader makes of the line, and what the reference parser of the other
// tests makes of it, each against the table, so that the two cannot share a
// wrong rule.
TEST(DatabaseFile, TheWordsOfOneLine) {
  struct Case {
    const char* line;
    std::size_t words;
    std::vector<std::string> fields;  // fields 1 .. 5 of its record
  };
  const Case cases[] = {
      {"", 0, {}},
      {"     ", 0, {}},
      {"a", 1, {"a", "", "", "", ""}},
      {"  a   b  ", 2, {"a", "b", "", "", ""}},
      {"a_b c", 2, {"a b", "c", "", "", ""}},
      {"_ x", 2, {"", "x", "", "", ""}},  // a lone "_" is an empty field
      {"__ _a_", 2, {"  ", " a ", "", "", ""}},
      {"1 2 3 4 5 6 7", 7, {"1", "2", "3", "4", "5"}},
      {"\xa0 \xff", 2, {"\xa0", "\xff", "", "", ""}},  // only the space separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    EXPECT_EQ(WordsByLineRules(c.line).size(), c.words);
    const Rows expected = c.words == 0 ? Rows{} : Rows{c.fields};
    EXPECT_EQ(RecordsByLineRules(c.line), expected);
    // In a file, followed by a line of one word (a list holds at least one
    // row, empty where the file has no record).
    Rows inFile = expected;
    inFile.push_back({"z", "", "", "", ""});
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), std::string(c.line) + "\r\nz\r\n");
    RecordTable table;
    LoadBase(table, dir.File("Tabrix.dat"));
    EXPECT_EQ(Records(table), inFile);
  }
}
