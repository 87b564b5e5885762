// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders of this user's only.
#include "util/private_folder.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Creates a folder path one part at a time, then accepts the last folder only if its owner is the
// effective user and no group or other permission bit is set.
bool OnlyThisUserMayEnter(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

int MakePrivateFolder(const std::string& folder, FileCalls& calls) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    // The search starts past the root slash: "/a/b" gives "/a", then, with no slash left, the
    // whole path.
    slash = folder.find('/', slash + 1);
    const std::string part = folder.substr(0, slash);
    if (calls.Mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (calls.Lstat(folder.c_str(), &info) != 0) return errno;
  return OnlyThisUserMayEnter(info) ? 0 : EACCES;
}
