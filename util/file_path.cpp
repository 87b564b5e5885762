// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders, base names and link targets.
#include "util/file_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace {

// Into `target`, the target of the symbolic link `path`; 0 or the errno
// value. The size that lstat reports is only a first guess (0 on /proc-like
// file systems, and the link may change meanwhile): a target that fills the
// buffer may have been cut, so the buffer grows until the target fits with
// room to spare.
int LinkTarget(const std::string& path, off_t reportedSize, FileCalls& calls, std::string& target) {
  constexpr std::size_t kLongest = std::size_t{1} << 20;  // far past any PATH_MAX
  std::size_t size = reportedSize > 0 ? static_cast<std::size_t>(reportedSize) + 1 : 256;
  for (;;) {
    std::vector<char> buffer(size);
    const ssize_t length = calls.ReadLink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    if (size >= kLongest) return ENAMETOOLONG;
    size *= 2;
  }
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ResolveLinks(const std::string& name, FileCalls& calls, std::string& path) {
  path = name;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (calls.Lstat(path.c_str(), &info) != 0) {
      return errno == ENOENT ? 0 : errno;  // ENOENT: a new file, or a dangling link's target
    }
    if (!S_ISLNK(info.st_mode)) return 0;
    if (hops >= 40) return ELOOP;
    std::string target;
    if (const int failure = LinkTarget(path, info.st_size, calls, target)) return failure;
    if (target.empty()) return ENOENT;
    path = target.front() == '/' ? target : DirectoryOf(path).append("/").append(target);
  }
}
