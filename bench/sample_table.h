// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A realistic member list for the benchmarks: surnames drawn from a few
// hundred, so that ties abound, and fields of everyday lengths.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "table/record_table.h"
#include "table/row_commands.h"

// Windows-1251 capitals and small letters.
inline std::string SampleWord(std::mt19937& random, int minLength, int maxLength) {
  // Both ends are included: for 5 and 10, the remainder by 6 is 0 to 5, giving 5 to 10 letters. A
  // maxLength one below minLength would divide by zero.
  const int length = minLength + static_cast<int>(random() % (maxLength - minLength + 1));
  std::string word(1, static_cast<char>(0xC0 + random() % 32));
  for (int i = 1; i < length; ++i) word.push_back(static_cast<char>(0xE0 + random() % 32));
  return word;
}

// The generator starts afresh from the seed on each call, so a benchmark and its floor, asking for
// the same count, work on equal records.
inline std::vector<RecordTable::Record> SampleRecords(int count, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::vector<std::string> surnames(300), names(60), patronymics(60), streets(80);
  // The pools are filled before any record, so 65,535 records share at most 300 surnames, about
  // 218 records to each.
  for (auto& s : surnames) s = SampleWord(random, 5, 10);
  for (auto& s : names) s = SampleWord(random, 3, 7);
  for (auto& s : patronymics) s = SampleWord(random, 8, 12);
  for (auto& s : streets) s = "\xF3\xEB. " + SampleWord(random, 5, 12);  // "ул. "
  std::vector<RecordTable::Record> records(static_cast<std::size_t>(count));
  for (auto& record : records) {
    record[0] = surnames[random() % surnames.size()];
    record[1] = names[random() % names.size()];
    record[2] = patronymics[random() % patronymics.size()];
    // The lower bounds 100 and 10 keep the digit counts fixed: nine characters, from 100-10-10 to
    // 999-99-99.
    record[3] = std::to_string(100 + random() % 900) + "-" + std::to_string(10 + random() % 90) +
                "-" + std::to_string(10 + random() % 90);
    record[4] = streets[random() % streets.size()] + ", " + std::to_string(1 + random() % 120);
  }
  return records;
}

inline void FillTable(RecordTable& table, const std::vector<RecordTable::Record>& records) {
  RecordTable::UpdateScope scope(table);
  // Row 0 holds the headings, so record 0 goes to row 1, and an empty list leaves one row.
  table.SetRowCount(static_cast<int>(records.size()) + 1);
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (int k = 0; k < RecordTable::FieldCount; ++k) {
      table.SetCell(k + 1, static_cast<int>(r) + 1, records[r][k]);
    }
  }
  RenumberRows(table);
}
