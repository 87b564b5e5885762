// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the reader and the writer of the database file share: the size of
// their blocks, the line ends, and the copy that turns "_" into a space on
// the way in and a space into "_" on the way out.
#pragma once

#include <cstddef>

#if defined(__SSE2__) && !defined(TABRIX_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

namespace database_bytes {

inline constexpr std::size_t kBlockSize = 1 << 18;
// About the bytes of one line of a typical list, for reserving its rows.
inline constexpr unsigned long long kTypicalLineBytes = 48;
inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';

// Copies `length` bytes from `from` to `to` with every byte `was` turned
// into `becomes`, 16 bytes at a time; a text of up to 32 bytes in two steps,
// without a branch on its length. Reads and writes up to 32 bytes past the
// text: both sides must have that room.
inline void CopySwapping(char* to, const char* from, std::size_t length, char was, char becomes) {
#if defined(__SSE2__) && !defined(TABRIX_PORTABLE_SCAN)
  const __m128i match = _mm_set1_epi8(was);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(was ^ becomes));
  const auto step = [&](std::size_t i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i found = _mm_cmpeq_epi8(bytes, match);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_xor_si128(bytes, _mm_and_si128(found, flip)));
  };
  step(0);
  step(16);
  for (std::size_t i = 32; i < length; i += 16) step(i);
#else
  for (std::size_t i = 0; i < length; ++i) {
    const char byte = from[i];
    to[i] = static_cast<char>(byte ^ ((byte == was) * (was ^ becomes)));
  }
#endif
}
// How far past a text CopySwapping() may read and write.
inline constexpr std::size_t kCopyOvershoot = 32;

// The writer's CopySwapping(to, from, length, ' ', '_'), which also tells
// whether the text holds a byte the reading drops or changes: one below 32,
// or "_". The same room past the text.
inline bool CopyForSaving(char* to, const char* from, std::size_t length) {
#if defined(__SSE2__) && !defined(TABRIX_PORTABLE_SCAN)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i flip = _mm_set1_epi8(' ' ^ '_');
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i control = _mm_set1_epi8(31);
  unsigned changes = 0;
  const auto step = [&](std::size_t i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i found = _mm_cmpeq_epi8(bytes, space);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_xor_si128(bytes, _mm_and_si128(found, flip)));
    // Bytes at most 31 as unsigned ones, or "_"; only those of the text.
    const __m128i changed = _mm_or_si128(_mm_cmpeq_epi8(bytes, underscore),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
    const std::size_t left = i < length ? length - i : 0;
    const unsigned ours = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    changes |= static_cast<unsigned>(_mm_movemask_epi8(changed)) & ours;
  };
  step(0);
  step(16);
  for (std::size_t i = 32; i < length; i += 16) step(i);
  return changes != 0;
#else
  bool changes = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char byte = from[i];
    changes = changes || byte == '_' || static_cast<unsigned char>(byte) < 32;
    to[i] = byte == ' ' ? '_' : byte;
  }
  return changes;
#endif
}

}  // namespace database_bytes
