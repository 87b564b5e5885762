// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The scan of the database file's text, a block of 64 bytes at a time: what
// each block holds as the line rules see it, as bit masks (bit i for the
// block's byte i), so that the reader's loop runs once per word and line
// end, never once per byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(TABRIX_PORTABLE_SCAN)
#include <emmintrin.h>
#define TABRIX_SCAN_SSE2 1
#endif

#include "storage/database_bytes.h"

namespace line_scanner {

// The bytes of one step of the scan: a bit each in a 64-bit mask.
inline constexpr std::size_t kScanBlock = 64;

// The classes of a block's bytes.
struct ByteClasses {
  std::uint64_t spaces = 0;
  std::uint64_t controls = 0;  // bytes below 32
  std::uint64_t lineEnds = 0;  // CR and LF
};

// Classifies the kScanBlock bytes at `p` (which may run past the text).
inline ByteClasses Classify(const char* p) {
  using database_bytes::kCR;
  using database_bytes::kLF;
  ByteClasses classes;
#if defined(TABRIX_SCAN_SSE2)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i top = _mm_set1_epi8(31);
  for (std::size_t i = 0; i < kScanBlock / 16; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = [&](__m128i lanes) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)))
             << (16 * i);
    };
    classes.spaces |= bits(_mm_cmpeq_epi8(bytes, space));
    classes.controls |= bits(_mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes));
    classes.lineEnds |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
  }
#else
  for (std::size_t i = 0; i < kScanBlock; ++i) {
    const auto byte = static_cast<unsigned char>(p[i]);
    classes.spaces |= static_cast<std::uint64_t>(byte == ' ') << i;
    classes.controls |= static_cast<std::uint64_t>(byte < 32) << i;
    classes.lineEnds |= static_cast<std::uint64_t>(byte == kCR || byte == kLF) << i;
  }
#endif
  return classes;
}

// What a block holds for the reader.
struct BlockMasks {
  std::uint64_t wordStarts = 0;  // a word's first byte
  std::uint64_t wordEnds = 0;    // the separator just past a word
  std::uint64_t lineEnds = 0;    // CR and LF: each ends a line
  std::uint64_t drops = 0;       // the other bytes below 32, dropped from their line
};

// The scan of one text from its start: a word starts where a separator (a
// space or a byte below 32) is followed by another byte, and ends at the
// next separator, which may be in a later block.
class LineScanner {
 public:
  // The masks of the `count` bytes at `p` (at most kScanBlock, the text's
  // last block may have fewer); kScanBlock bytes at `p` are read whatever
  // `count` is.
  BlockMasks Next(const char* p, std::size_t count) {
    const ByteClasses classes = Classify(p);
    const std::uint64_t valid =
        count >= kScanBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const std::uint64_t separators = classes.spaces | classes.controls;
    const std::uint64_t letters = ~separators & valid;
    // Bit i: whether the byte before byte i is a word's.
    const std::uint64_t afterLetter = (letters << 1) | static_cast<std::uint64_t>(inWord_);
    inWord_ = ((letters >> (std::min(count, kScanBlock) - 1)) & 1) != 0;
    return {letters & ~afterLetter, separators & afterLetter & valid, classes.lineEnds & valid,
            classes.controls & ~classes.lineEnds & valid};
  }
  // Whether the last byte scanned is a word's: the word has not ended.
  bool InWord() const { return inWord_; }

 private:
  bool inWord_ = false;
};

}  // namespace line_scanner
