// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The scan's masks, checked byte by byte against the line rules: every byte
// value at every place of a block, and words that run across blocks. Built
// twice, with the processor's vector branch and with the portable one.
#include "storage/line_scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using line_scanner::BlockMasks;
using line_scanner::Classify;
using line_scanner::kScanBlock;
using line_scanner::LineScanner;

std::uint64_t Bit(std::size_t i) { return std::uint64_t{1} << i; }

TEST(LineScanner, ClassifiesEveryByteValueAtEveryPlace) {
  std::array<char, kScanBlock> block{};
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    for (std::size_t at = 0; at < kScanBlock; ++at) {
      block.fill('a');
      block[at] = static_cast<char>(byte);
      const auto classes = Classify(block.data());
      SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(at));
      EXPECT_EQ(classes.spaces, byte == ' ' ? Bit(at) : 0);
      EXPECT_EQ(classes.controls, byte < 32 ? Bit(at) : 0);
      EXPECT_EQ(classes.lineEnds, byte == '\r' || byte == '\n' ? Bit(at) : 0);
    }
  }
}

// The masks of a text of up to two blocks, as strings of the events' marks
// at their bytes: S a word's start, E the separator past a word, L a line
// end, D a dropped byte ('.' none).
std::string Marks(const std::string& text) {
  std::string padded = text + std::string(2 * kScanBlock, '\0');
  std::string marks(text.size(), '.');
  LineScanner scanner;
  for (std::size_t at = 0; at < text.size(); at += kScanBlock) {
    const BlockMasks masks = scanner.Next(padded.data() + at, text.size() - at);
    for (std::size_t i = 0; i < kScanBlock && at + i < text.size(); ++i) {
      std::string here;
      if (masks.wordStarts & Bit(i)) here += 'S';
      if (masks.wordEnds & Bit(i)) here += 'E';
      if (masks.lineEnds & Bit(i)) here += 'L';
      if (masks.drops & Bit(i)) here += 'D';
      if (!here.empty()) marks[at + i] = here.size() == 1 ? here[0] : '*';
    }
  }
  return marks;
}

TEST(LineScanner, MarksWordsLineEndsAndDroppedBytes) {
  struct Case {
    std::string text;
    std::string marks;
  };
  const std::string longWord(kScanBlock + 3, 'w');  // runs into the second block
  const Case cases[] = {
      {"ab cd", "S.ES."},
      {"  ab  ", "..S.E."},
      {"a\r\nb", "S*LS"},      // CR ends the word and the line
      {"a\tb", "S*S"},         // a tab ends the word and is dropped
      {"_ x", "SES"},          // "_" is a word like any other here
      {"\xC0\xFF z", "S.ES"},  // bytes above 127 are letters
      {longWord + " x", "S" + std::string(kScanBlock + 2, '.') + "ES"},
      {std::string(kScanBlock - 1, ' ') + "ab", std::string(kScanBlock - 1, '.') + "S."},
  };
  for (const Case& c : cases) EXPECT_EQ(Marks(c.text), c.marks) << c.text;
}

TEST(LineScanner, TellsAWordOpenAtTheTextsEnd) {
  for (const std::string& text :
       {std::string("ab"), std::string("ab "), std::string(kScanBlock, 'x')}) {
    std::string padded = text + std::string(2 * kScanBlock, '\0');
    LineScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += kScanBlock) {
      scanner.Next(padded.data() + at, text.size() - at);
    }
    EXPECT_EQ(scanner.InWord(), text.back() != ' ') << text;
  }
}

}  // namespace
