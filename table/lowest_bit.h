// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The lowest set bit of an unsigned number, alone: the step of a Fenwick
// tree, and the next event of a bit mask.
#pragma once

#include <concepts>

template <std::unsigned_integral T>
constexpr T LowestBit(T x) {
  return x & (~x + 1);
}
