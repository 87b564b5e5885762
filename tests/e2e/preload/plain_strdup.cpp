// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A preload for the fault-injection test, loaded in front of libfiu's: the
// C library's strdup without libfiu's wrapper. libfiu's own failure check
// copies a failure point's name with strdup while it holds its lock, and
// the wrapper of its POSIX preload may then ask the dynamic loader for the
// real strdup; a thread that is loading a library at that moment holds the
// loader's lock and, allocating, waits for libfiu's: the program hangs at
// its start, before any fault is on. The test injects no fault into strdup.
#include <cstdlib>
#include <cstring>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own names
extern "C" char* strdup(const char* text) noexcept {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}
