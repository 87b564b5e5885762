// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A preload for the end-to-end tests: fails the program's reads of one file
// part-way, as a failing disk would. With TABRIX_FAIL_READ=NAME, the first
// read of a file named NAME that would go past its first 256 KiB fails with
// EIO, once; every other call is the real one.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsTheFile(int fd) {
  const char* name = std::getenv("TABRIX_FAIL_READ");
  if (!name || !*name) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* base = std::strrchr(path, '/');
  return std::strcmp(base ? base + 1 : path, name) == 0;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own names
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static bool failed = false;
  if (!failed && IsTheFile(fd) && lseek(fd, 0, SEEK_CUR) >= (256 << 10)) {
    failed = true;
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, size);
}
