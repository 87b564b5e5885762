// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether the long variants of the tests run: TABRIX_LONG_TESTS=1 (CI sets
// it). The one place that reads it.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool LongTests() {
  const char* wanted = std::getenv("TABRIX_LONG_TESTS");
  return wanted != nullptr && std::strcmp(wanted, "1") == 0;
}
