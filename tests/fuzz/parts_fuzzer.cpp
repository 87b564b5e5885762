// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: any bytes across the border of a read in two parts, after
// lines of spaces (which make no records), their middle the later part's
// first byte, and before lines of records, whose bytes the later part's
// records are written over. The read must not crash, race or hang; after
// it the table is consistent and holds the records that the line rules
// give the bytes and the lines after them.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "storage/database_file.h"
#include "storage/file_digest.h"
#include "storage/input_file.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/line_rules.h"
#include "tests/support/table_checks.h"
#include "tests/support/table_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Spaces before the bytes' first line do not change its words.
  static const std::string spaces = [] {
    std::string lines;
    while (lines.size() < Digester::kChunk) lines += std::string(63, ' ') + '\n';
    return lines;
  }();
  static const std::string records = [] {
    std::string lines = "\n";
    for (int i = 0; i < 64; ++i)
      lines += "surname" + std::to_string(i) + " name patronymic 555-12-34 street\r\n";
    return lines;
  }();
  const std::string bytes = std::string(reinterpret_cast<const char*>(data), size) + records;
  const std::size_t before = Digester::kChunk - size / 2;
  const std::string& file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(spaces.data(), static_cast<std::streamsize>(before));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  RecordTable table;
  table.SetCell(1, 1, "before");
  InputFile input;
  input.OpenExisting(file);
  ReadRecords(table, input, {Digester::kChunk});
  input.Close();
  Check(InvariantViolation(table).empty(), "table inconsistent after a read in parts");
  const Rows expected = RecordsByLineRules(bytes);
  if (expected.empty()) {
    Check(table.Cell(1, 1) == "before", "a file without records changed the records");
  } else {
    Check(Records(table) == expected, "the records read in parts differ from the line rules'");
  }
  return 0;
}
