// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The store's allocator hands back what it maps: a freed large block is no
// longer mapped, by the kernel's own word on this process's mappings.
#include "table/page_allocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Whether a mapping of this process covers `address`: mincore() fails with
// ENOMEM for a page that none covers. (It needs no /proc, which a package
// build's clean root may not have mounted.)
bool Mapped(const void* address) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const char* at = static_cast<const char*>(address);
  void* start = const_cast<char*>(at - reinterpret_cast<std::uintptr_t>(at) % page);
  unsigned char resident = 0;
  if (::mincore(start, 1, &resident) == 0) return true;
  EXPECT_EQ(errno, ENOMEM) << "mincore failed otherwise";
  return false;
}

}  // namespace

TEST(PageAllocator, AFreedLargeBlockIsUnmapped) {
  using page_allocation::kMappedFrom;
  for (const std::size_t size : {kMappedFrom, 3 * kMappedFrom, 5 * kMappedFrom + 7}) {
    SCOPED_TRACE(size);
    PageAllocator<char> allocator;
    const std::size_t before = page_allocation::MappedTotal();
    char* block = allocator.allocate(size);
    block[0] = 'a';
    block[size - 1] = 'z';
    ASSERT_TRUE(Mapped(block));
    ASSERT_TRUE(Mapped(block + size - 1));
    EXPECT_GE(page_allocation::MappedTotal(), before + size);
    allocator.deallocate(block, size);
    EXPECT_FALSE(Mapped(block)) << "the block's first page stays mapped";
    EXPECT_FALSE(Mapped(block + size - 1)) << "the block's last page stays mapped";
    EXPECT_EQ(page_allocation::MappedTotal(), before);
  }
}
