// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The database file the fuzz targets write and read: one for the whole run,
// on a memory file system where one exists, so that the flushes of every
// save cost nothing; its directory is removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

inline const std::string& ScratchFile() {
  // Never freed: the exit handler that removes the directory still needs it.
  static const std::string* path = [] {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/tabrix-fuzz-XXXXXX";
    auto* file = new std::string(std::string(mkdtemp(pattern.data())) + "/Tabrix.dat");
    std::atexit(
        [] { std::filesystem::remove_all(std::filesystem::path(ScratchFile()).parent_path()); });
    return file;
  }();
  return *path;
}
