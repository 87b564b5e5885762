// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: any bytes as the database file. The load must not crash or
// hang; after it the table is consistent and holds the records that the
// line rules give, and a save
// and a load give the same records and then the same file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "storage/database_file.h"
#include "storage/in_out_error.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/line_rules.h"
#include "tests/support/table_checks.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& file = ScratchFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  RecordTable table;
  table.SetCell(1, 1, "before");
  LoadBase(table, file);  // the file exists and is readable: no error is expected
  Check(InvariantViolation(table).empty(), "table inconsistent after a load");
  Check(NumberingViolation(table).empty(), "rows not numbered after a load");
  const Rows expected =
      RecordsByLineRules(std::string_view(reinterpret_cast<const char*>(data), size));
  if (expected.empty()) {
    Check(table.Cell(1, 1) == "before", "a file without records changed the records");
  } else {
    Check(Records(table) == expected, "the records differ from the line rules'");
  }

  SaveBase(table, file);
  RecordTable again;
  LoadBase(again, file);
  Check(KeptRecords(again) == KeptRecords(table), "save and load changed the records");
  SaveBase(again, file);
  const std::string second = ReadBytes(file);
  RecordTable third;
  LoadBase(third, file);
  SaveBase(third, file);
  Check(ReadBytes(file) == second, "the file keeps changing from save to save");
  return 0;
}
