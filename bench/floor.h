// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Each benchmark names the floor it is measured against, the run of another
// benchmark in the same process; tools/bench.sh prints the ratio of the two.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

// Labels the run with its floor: `floor` with the same argument, or with
// `argument` (and `second`) where given.
inline void FloorIs(benchmark::State& state, const std::string& floor, long argument = -1,
                    long second = -1) {
  std::string label = "floor " + floor + "/";
  label += std::to_string(argument >= 0 ? argument : state.range(0));
  if (second >= 0) label += "/" + std::to_string(second);
  state.SetLabel(label);
}
