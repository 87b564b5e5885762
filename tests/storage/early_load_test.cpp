// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The load begun before the window: taken, the window's table is what its
// own load would have made, error and all; a file changed meanwhile is left
// to a load of its own; the work run before it on its thread comes first.
#include "storage/early_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "storage/database_file.h"
#include "storage/in_out_error.h"
#include "tests/support/table_checks.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

// The grid's state and every cell up to a row past the last.
std::string Snapshot(const RecordTable& table) {
  std::string text = std::to_string(table.RowCount()) + " rows, " +
                     std::to_string(table.FixedRows()) + " fixed, current " +
                     std::to_string(table.Col()) + "," + std::to_string(table.Row()) + "\n";
  for (int row = 0; row <= table.RowCount(); ++row) {
    for (int col = 0; col < RecordTable::ColCount; ++col) text += table.Cell(col, row) + "|";
    text += "\n";
  }
  return text;
}

struct Outcome {
  std::string table;
  std::string error;
  bool needsBackup = false;
};

TEST(EarlyLoad, TakenItIsTheLoadTheWindowWouldHaveMade) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    bool folder = false;               // a folder in the file's place
  };
  const Case cases[] = {
      {"records", "Петров Иван\r\n_ b c\r\nlast\r\n"},
      {"an empty file", ""},
      {"no file", std::nullopt},
      {"a folder", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = (dir.Path() / "Tabrix.dat").string();
    if (c.bytes) WriteBytes(file, *c.bytes);
    if (c.folder) std::filesystem::create_directory(file);
    const auto outcome = [&](auto load) {
      RecordTable table;
      KnownFile known;
      Outcome result;
      try {
        load(table, known);
      } catch (const EInOutError& error) {
        result.error = error.what();
      }
      EXPECT_EQ(InvariantViolation(table), "");
      result.table = Snapshot(table);
      result.needsBackup = known.NeedsBackup(StampOf(file), [&]() -> std::optional<FileDigest> {
        return DigestOfFile(file, SystemFileCalls());
      });
      return result;
    };
    const Outcome own =
        outcome([&](RecordTable& table, KnownFile& known) { LoadBase(table, file, known); });
    EarlyLoad early(file);
    bool took = false;
    const Outcome taken = outcome([&](RecordTable& table, KnownFile& known) {
      took = true;  // unless it returns false
      took = early.TakeInto(table, known);
    });
    EXPECT_TRUE(took);
    EXPECT_EQ(taken.table, own.table);
    EXPECT_EQ(taken.error, own.error);
    EXPECT_EQ(taken.needsBackup, own.needsBackup);
    RecordTable again;
    KnownFile known;
    EXPECT_FALSE(early.TakeInto(again, known)) << "taken twice";
  }
}

TEST(EarlyLoad, AFileChangedMeanwhileIsLeftToALoadOfItsOwn) {
  TempDir dir;
  const std::string file = (dir.Path() / "Tabrix.dat").string();
  WriteBytes(file, "old\r\n");
  EarlyLoad early(file);
  early.Wait();
  WriteBytes(file, "new record\r\n");
  RecordTable table;
  KnownFile known;
  EXPECT_FALSE(early.TakeInto(table, known));
  EXPECT_EQ(Snapshot(table), Snapshot(RecordTable()));  // untouched
}

// The file the prelude below writes, and what it writes there.
std::string preludeFile;
void WriteNewRecord() noexcept { WriteBytes(preludeFile, "new record\r\n"); }

TEST(EarlyLoad, ItsPreludeRunsBeforeTheLoad) {
  // The start's other work comes first on the load's thread; the load then
  // finds the file as the prelude left it, and the window takes that load.
  TempDir dir;
  preludeFile = (dir.Path() / "Tabrix.dat").string();
  WriteBytes(preludeFile, "old\r\n");
  EarlyLoad early(preludeFile, WriteNewRecord);
  RecordTable taken;
  KnownFile known;
  ASSERT_TRUE(early.TakeInto(taken, known));
  RecordTable own;
  KnownFile ownKnown;
  LoadBase(own, preludeFile, ownKnown);
  EXPECT_EQ(Snapshot(taken), Snapshot(own));
}

}  // namespace
