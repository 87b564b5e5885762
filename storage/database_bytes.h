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

}  // namespace database_bytes
