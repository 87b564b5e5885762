// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: the records of a file's bytes by the format's rules, found
// the slow way, one line and one word at a time, written from the rules
// alone and sharing no code with the loader: the reference that the
// loader's block scan must match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/table_rows.h"

// The words of a line: runs of bytes other than the space (only the space
// separates; every other byte of 32 and above belongs to a word).
inline std::vector<std::string_view> WordsByLineRules(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      if (i > start) words.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// A word as the text of its field: "_" alone is the empty field, any other
// "_" stands for a space.
inline std::string FieldByLineRules(std::string_view word) {
  if (word == "_") return {};
  std::string field(word);
  for (char& c : field) {
    if (c == '_') c = ' ';
  }
  return field;
}

// CR and LF end lines; bytes below 32 are dropped; each line with a word is
// a record of its words 1 to 5 (the rest are ignored).
inline Rows RecordsByLineRules(std::string_view bytes) {
  Rows records;
  std::string line;
  const auto enter = [&] {
    const std::vector<std::string_view> words = WordsByLineRules(line);
    if (!words.empty()) {
      std::vector<std::string> record(5);
      for (std::size_t k = 0; k < 5 && k < words.size(); ++k)
        record[k] = FieldByLineRules(words[k]);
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
