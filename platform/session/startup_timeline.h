// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Marks of one start-up, for tools/startup_timeline.sh: with
// TABRIX_STARTUP_T0 set (the monotonic clock's nanoseconds when the starter
// forked), each mark writes "timeline <microseconds since then> <what>" to
// standard error. Without it a mark costs one test of a flag read once.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>

inline void StartupMark(const char* what) {
  static const long long t0 = [] {
    const char* text = std::getenv("TABRIX_STARTUP_T0");
    return text ? std::atoll(text) : -1LL;
  }();
  if (t0 < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
  std::fprintf(stderr, "timeline %lld %s\n", (ns - t0) / 1000, what);
}
