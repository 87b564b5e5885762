// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders of this user's only.
#include "util/private_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Flushes the folder `path` to the disk, as far as it can be.
void FlushFolder(const std::string& path, FileCalls& calls) {
  const int fd = calls.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  calls.Fsync(fd);
  calls.Close(fd);
}

// Makes this user's folder `folder`, which others may enter, this user's
// only; 0, or the errno value of the failure.
int MakeOwnFolderPrivate(const std::string& folder, FileCalls& calls) {
  const int fd = calls.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  struct stat opened {};
  int result = calls.Fstat(fd, &opened) == 0 ? 0 : errno;
  // The folder opened is the one looked at: not another's put in its place.
  if (result == 0 && opened.st_uid != ::geteuid()) result = EACCES;
  if (result == 0 && calls.Fchmod(fd, 0700) != 0) result = errno;
  calls.Close(fd);
  return result;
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
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (info.st_uid != ::geteuid()) return EACCES;
  // Made by hand, or a file system mounted there with a mode for all.
  if ((info.st_mode & 077) != 0) return MakeOwnFolderPrivate(folder, calls);
  return 0;
}

std::string PrivateFolderTrouble(const std::string& folder, int error, FileCalls& calls) {
  // The first name on the way that is not a folder of this user's.
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = folder.find('/', slash + 1);
    const std::string part = folder.substr(0, slash);
    struct stat info {};
    if (calls.Lstat(part.c_str(), &info) != 0) break;
    if (S_ISLNK(info.st_mode) && part == folder) return "is a symbolic link, not a folder";
    if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
      return part == folder ? "is a file, not a folder"
                            : "cannot be made: " + part + " is a file, not a folder";
    }
    if (part == folder && info.st_uid != ::geteuid()) {
      return "belongs to another user, who could read and change what is kept there";
    }
  }
  return std::string("cannot be made (") + std::strerror(error) + ")";
}
