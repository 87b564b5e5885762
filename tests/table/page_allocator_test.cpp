// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The store's allocator hands back what it maps: a freed large block is no
// longer mapped, by the kernel's own list of this process's mappings.
#include "table/page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Whether a mapping of this process covers `address` (/proc/self/maps).
bool Mapped(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long from = 0;
    unsigned long long to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2 && from <= at && at < to) {
      return true;
    }
  }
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
