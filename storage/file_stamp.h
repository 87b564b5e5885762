// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What tells one content of a file from another without reading it: the
// file's identity (device and inode), its size, its modification time and
// its inode's change time. A program that rewrites the file in place changes
// the size or the times; one that replaces it (an editor's save, a copy, a
// synchronisation tool) also changes the inode. The modification time can be
// set back (`touch -r`); the change time cannot, as setting a time changes it.
#pragma once

#include <sys/stat.h>

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  long long changedSeconds = 0;
  long changedNanoseconds = 0;

  static FileStamp Of(const struct stat& info) {
    return {info.st_dev,          info.st_ino,
            info.st_size,         static_cast<long long>(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec),
            info.st_ctim.tv_nsec};
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
