// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders of this user's only.
#include "util/private_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool OnlyThisUserMayEnter(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Flushes the folder `path` to the disk, as far as it can be.
void FlushFolder(const std::string& path, FileCalls& calls) {
  const int fd = calls.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  calls.Fsync(fd);
  calls.Close(fd);
}

}  // namespace

int MakePrivateFolder(const std::string& folder, FileCalls& calls) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    const std::size_t parent = slash;
    slash = folder.find('/', slash + 1);
    const std::string part = folder.substr(0, slash);
    if (calls.Mkdir(part.c_str(), 0700) == 0) {
      // A folder made is on the disk only once the one it is in is flushed:
      // what goes into it after a power cut must find it there.
      FlushFolder(folder.substr(0, parent), calls);
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  struct stat info {};
  if (calls.Lstat(folder.c_str(), &info) != 0) return errno;
  return OnlyThisUserMayEnter(info) ? 0 : EACCES;
}
