// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: random database-file bytes for the tests that hold the
// loader to the line rules: words, lines as the writer lays them out, and
// bytes of every class the rules tell apart.
#pragma once

#include <cstddef>
#include <random>
#include <string>

class RandomLines {
 public:
  explicit RandomLines(unsigned seed) : random_(seed) {}

  // A number in 0 .. n-1.
  std::size_t Below(std::size_t n) { return random_() % n; }

  // A word of `length` letters, about a quarter of them Cyrillic.
  std::string Word(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(Below(4) ? 'a' + Below(26) : 0xC0 + Below(64)));
    }
    return text;
  }

  // `size` bytes of every class: letters, "_", spaces, a tab, bytes below
  // 32, CR and LF (also in pairs), bytes of 128 and above.
  std::string Noise(std::size_t size) {
    static const std::string kAlphabet = "ab_ _  \t\x01\x1f\r\n\r\n\xe0\xff";
    std::string bytes;
    while (bytes.size() < size) bytes += kAlphabet[Below(kAlphabet.size())];
    return bytes;
  }

  // A line as the writer lays it out: `words` words of 1 to `longest`
  // letters, one in six an empty field ("_"), each followed by 1 to 3
  // spaces; CR LF or LF.
  std::string WrittenLine(std::size_t words, std::size_t longest) {
    std::string line;
    for (std::size_t k = 0; k < words; ++k) {
      line += Below(6) ? Word(1 + Below(longest)) : "_";
      line += std::string(1 + Below(3), ' ');
    }
    return line + (Below(2) ? "\r\n" : "\n");
  }

 private:
  std::mt19937 random_;
};
