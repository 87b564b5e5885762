// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Shrinking a failing random case: chunks of its sequence removed, halving
// in size, while the case still fails; what is left is a shorter case that
// fails, to print beside the seed.
#pragma once

#include <cstddef>
#include <vector>

// `sequence` names the case's member holding the steps; `fails` says
// whether a case still fails.
template <typename Case, typename Step, typename Fails>
Case ShrinkSequence(Case c, std::vector<Step> Case::*sequence, Fails fails) {
  for (std::size_t chunk = (c.*sequence).size() / 2; chunk >= 1; chunk /= 2) {
    for (std::size_t from = 0; from + chunk <= (c.*sequence).size();) {
      Case smaller = c;
      std::vector<Step>& steps = smaller.*sequence;
      const auto first = steps.begin() + static_cast<std::ptrdiff_t>(from);
      steps.erase(first, first + static_cast<std::ptrdiff_t>(chunk));
      if (fails(smaller)) {
        c = smaller;
      } else {
        from += chunk;
      }
    }
  }
  return c;
}
