// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Seeded random cases run against an oracle, for the differential tests:
// each case made from its seed and run; the first that differs is shrunk
// to fewer steps and reported with its seed. A case may end early where the
// oracle reaches a state of its own, past which the two are not compared:
// the report names those seeds, and a run fails where more of them end so
// than it allows, or where it ran no step at all.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/shrink.h"

// What one case gave against its oracle.
struct Verdict {
  std::string difference;  // after which step the two disagree, and how
  std::string endedEarly;  // why the case stopped being compared
};

struct DifferentialRun {
  unsigned first = 1;  // the first seed
  int sequences = 0;
  // How many cases in a thousand may end early: past it the oracle's own
  // states hide what the run is there to compare.
  int earlyPerThousand = 0;
};

struct DifferentialReport {
  std::string failure;  // empty where the run holds
  std::size_t steps = 0;
  std::vector<std::pair<unsigned, std::string>> early;  // seed, why

  // The seeds that ended early, the first few with why.
  std::string Early() const {
    std::string text = std::to_string(early.size()) + " ended early";
    for (std::size_t i = 0; i < early.size() && i < 5; ++i) {
      text += (i == 0 ? ": seed " : "; seed ") + std::to_string(early[i].first) + " (" +
              early[i].second + ")";
    }
    return text + (early.size() > 5 ? "; …" : "");
  }
};

// `make` draws a case from its generator, `verdictOf` runs it and
// `describe` names a case's steps; `steps` is the case's member that the
// shrinking cuts.
template <typename Case, typename Step, typename Make, typename VerdictOf, typename Describe>
DifferentialReport RunDifferential(const DifferentialRun& run, std::vector<Step> Case::*steps,
                                   Make make, VerdictOf verdictOf, Describe describe) {
  DifferentialReport report;
  const auto last = run.first + static_cast<unsigned>(run.sequences);
  for (unsigned seed = run.first; seed < last; ++seed) {
    std::mt19937 random(seed);
    const Case c = make(random);
    report.steps += (c.*steps).size();
    const Verdict verdict = verdictOf(c);
    if (!verdict.difference.empty()) {
      const Case shrunk = ShrinkSequence(
          c, steps, [&](const Case& smaller) { return !verdictOf(smaller).difference.empty(); });
      report.failure = "seed " + std::to_string(seed) + ": " + verdict.difference +
                       "\nshrunk: " + describe(shrunk) + "; " + verdictOf(shrunk).difference;
      return report;
    }
    if (!verdict.endedEarly.empty()) report.early.emplace_back(seed, verdict.endedEarly);
  }
  const auto allowed = static_cast<std::size_t>(run.sequences) *
                       static_cast<std::size_t>(run.earlyPerThousand) / 1000;
  if (report.steps == 0) {
    report.failure = "no step was run";
  } else if (report.early.size() > allowed) {
    report.failure = "of " + std::to_string(run.sequences) + " sequences, " + report.Early() +
                     ", more than the " + std::to_string(allowed) + " allowed";
  }
  return report;
}
