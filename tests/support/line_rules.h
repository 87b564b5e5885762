// Test helper: the records of a file's bytes by the loader's rules, found
// the slow way, one line and one word at a time: the reference that the
// loader's block scan must match.
#pragma once

#include <string>
#include <string_view>

#include "database_file.h"
#include "table_rows.h"

// CR and LF end lines; bytes below 32 are dropped; each line with a word is
// a record of its words 1 to 5.
inline Rows RecordsByLineRules(std::string_view bytes) {
  Rows records;
  std::string line;
  const auto enter = [&] {
    if (WordCount(line) > 0) {
      std::vector<std::string> record;
      for (std::size_t k = 1; k <= RecordTable::FieldCount; ++k) record.push_back(GetWord(line, k));
      records.push_back(record);
    }
    line.clear();
  };
  for (const char byte : bytes) {
    if (byte == '\r' || byte == '\n') {
      enter();
    } else if (static_cast<unsigned char>(byte) >= 32) {
      line.push_back(byte);
    }
  }
  enter();
  return records;
}
