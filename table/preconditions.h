// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Checks of the documented preconditions ("must"), compiled into the debug
// preset's build only (TABRIX_CHECK_PRECONDITIONS): a call that breaks one
// ends the program there, with the condition and its place, instead of
// reading or writing somewhere it should not. Elsewhere a check costs
// nothing and its condition is not evaluated.
#pragma once

#if defined(TABRIX_CHECK_PRECONDITIONS)
#include <cstdio>
#include <cstdlib>

#define TABRIX_REQUIRE(condition)                                                              \
  ((condition) ? static_cast<void>(0)                                                          \
               : (std::fprintf(stderr, "%s:%d: precondition failed: %s\n", __FILE__, __LINE__, \
                               #condition),                                                    \
                  std::abort()))
#else
#define TABRIX_REQUIRE(condition) static_cast<void>(0)
#endif
