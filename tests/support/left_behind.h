// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: what a save or a load leaves behind, which should be nothing
// but its result. Every descriptor opened through the recording file calls
// is closed exactly once, no descriptor is closed that was not open, and no
// temporary file of a save (".tabrix-save-*") stays in the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/faulty_file_calls.h"

inline std::vector<std::string> SaveTemporariesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tabrix-save-")) names.push_back(name);
  }
  return names;
}

// What is left behind, in words; empty for nothing. `folder` is where the
// list lives. Usable in a child process, where a failed expectation would
// not reach the test.
inline std::string LeftBehind(const FaultyFileCalls& calls, const std::filesystem::path& folder) {
  std::string found;
  for (const int fd : calls.openDescriptors)
    found += "descriptor " + std::to_string(fd) + " left open; ";
  for (const std::string& fault : calls.closeFaults) found += fault + "; ";
  for (const std::string& name : SaveTemporariesIn(folder)) found += name + " stays; ";
  return found;
}

inline void ExpectNothingLeftBehind(const FaultyFileCalls& calls,
                                    const std::filesystem::path& folder) {
  EXPECT_EQ(LeftBehind(calls, folder), "");
}
