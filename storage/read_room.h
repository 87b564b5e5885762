// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The room the read of the file keeps in the text block: how far past its
// bytes a reading reaches, and the region each part of a read in parts may
// write in.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "storage/database_bytes.h"
#include "storage/line_scanner.h"
#include "table/cell_store.h"

namespace read_room {

// The one slack constant: how far past the end of its bytes a reading of
// the file's text may reach. A scan reads whole blocks; a copy of a field
// overshoots its text. Every other room of the read is made of it.
inline constexpr std::uint64_t kReadPast = line_scanner::kScanBlock;
static_assert(kReadPast >= database_bytes::kCopyOvershoot);
// The text block itself has that much addressable past its end.
static_assert(CellStore::kSlack >= kReadPast);

// The gap kept between the records' end and the bytes still to scan: the
// copies that write a record overshoot into it, never into bytes unread.
inline constexpr std::uint64_t kGap = kReadPast;

// Where a part's bytes begin, past the part's before it: that part's gap
// and what its scan reads past its end.
inline constexpr std::uint64_t kPartShift = kGap + kReadPast;

// A stretch of the text block that one part of a read writes in, [begin,
// end). Parts read side by side on threads of their own, so a write past
// its region would land in another part's bytes, or past the block: the
// check is made in every build, and a part that would cross it stops with
// an error rather than write.
class Region {
 public:
  Region(std::uint64_t begin, std::uint64_t end) : begin_(begin), end_(end) {}

  // REQUIRES the `size` bytes from `at` within the region; throws
  // std::logic_error otherwise.
  void Claim(std::uint64_t at, std::uint64_t size) const {
    if (at < begin_ || at > end_ || size > end_ - at) {
      throw std::logic_error("the read wrote past its part of the text block");
    }
  }

 private:
  std::uint64_t begin_;
  std::uint64_t end_;
};

}  // namespace read_room
