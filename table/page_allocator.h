// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The allocator of the cell store's large arrays.
//
// A list's text block and record slots are megabytes that a load fills at
// once, and on a fresh process every 4 KiB page of them costs a page fault.
// Blocks of a megabyte and more are therefore mapped on their own, aligned
// to 2 MiB and offered to the kernel for huge pages, so that a load faults
// in a few pages instead of thousands. Growing a vector default-initialises
// its new elements: bytes that the store is about to write are not zeroed
// first. Smaller blocks come from the usual heap. Every block has kReadSlack
// bytes past its last element (zero when the block is new), so that a
// reader working 16 to 64 bytes at a time may read past the end of a text
// without leaving the block: the cell store's slack (CellStore::kSlack).
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace page_allocation {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
inline constexpr std::size_t kReadSlack = 64;

inline std::size_t MappedSize(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// The bytes of the blocks that Map() gave out and Unmap() has not taken
// back: what a long session holds, for the tests.
inline std::atomic<std::size_t> mappedTotal{0};
inline std::size_t MappedTotal() { return mappedTotal.load(std::memory_order_relaxed); }

inline void* Map(std::size_t bytes) {
  const std::size_t size = MappedSize(bytes);
  // Mapped with one huge page to spare, and trimmed to a 2 MiB boundary.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const base = static_cast<char*>(mapped);
  const std::size_t skip =
      (kHugePage - reinterpret_cast<std::uintptr_t>(mapped) % kHugePage) % kHugePage;
  if (skip > 0) munmap(base, skip);
  munmap(base + skip + size, kHugePage - skip);
  void* block = base + skip;
  // A hint (without huge pages it works as well), for the huge pages that
  // the block fills at least half: the tail of a block that takes a few
  // bytes of its last huge page keeps small pages.
  const std::size_t huge = (bytes + kHugePage / 2) / kHugePage * kHugePage;
  if (huge > 0) madvise(block, huge, MADV_HUGEPAGE);
  mappedTotal.fetch_add(size, std::memory_order_relaxed);
  return block;
}

inline void Unmap(void* block, std::size_t bytes) {
  const std::size_t size = MappedSize(bytes);
  munmap(block, size);
  mappedTotal.fetch_sub(size, std::memory_order_relaxed);
}

}  // namespace page_allocation

template <typename T>
class PageAllocator {
 public:
  using value_type = T;

  PageAllocator() noexcept = default;
  template <typename U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    const std::size_t count = n + kSlackElements;
    const std::size_t bytes = count * sizeof(T);
    if (bytes >= page_allocation::kMappedFrom) return static_cast<T*>(page_allocation::Map(bytes));
    T* block = std::allocator<T>().allocate(count);
    // A mapped block is zero; the heap's slack is made so.
    std::memset(static_cast<void*>(block + n), 0, kSlackElements * sizeof(T));
    return block;
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t count = n + kSlackElements;
    const std::size_t bytes = count * sizeof(T);
    if (bytes < page_allocation::kMappedFrom) {
      std::allocator<T>().deallocate(p, count);
    } else {
      page_allocation::Unmap(p, bytes);
    }
  }

  // Default-initialises: a grown vector of bytes or ids is not zeroed.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const PageAllocator&, const PageAllocator&) noexcept { return true; }

 private:
  static constexpr std::size_t kSlackElements =
      (page_allocation::kReadSlack + sizeof(T) - 1) / sizeof(T);
};
