// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The real file calls.
#include "util/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

// Hands the FileCalls methods to the Linux calls beneath them, mostly one to one, so results and
// errno reach the caller untouched. Two methods do more. RenameNoReplace tries renameat2, then
// RenameByLink, then RenameOntoClaim, and reads errno after each failure to decide whether the
// next way may be tried. ListFolder gathers a whole folder and keeps the read's errno past the
// close. The class holds no data, so callers can share the one object from SystemFileCalls.
int FileCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// mkostemp writes the chosen name back into pathTemplate, which must be writable and end in
// XXXXXX.
int FileCalls::CreateUnique(char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); }
ssize_t FileCalls::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t FileCalls::Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
ssize_t FileCalls::Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int FileCalls::Fsync(int fd) { return ::fsync(fd); }
int FileCalls::Fdatasync(int fd) { return ::fdatasync(fd); }
int FileCalls::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileCalls::Fallocate(int fd, off_t length) {
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}
int FileCalls::Close(int fd) { return ::close(fd); }
int FileCalls::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileCalls::Stat(const char* path, struct stat* info) { return ::stat(path, info); }
int FileCalls::Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
ssize_t FileCalls::ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}
int FileCalls::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileCalls::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // Only a missing call or an unsupported flag leads on to the fallbacks; EEXIST for a taken name
  // returns here at once.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (RenameByLink(from, to) == 0) return 0;
  // EPERM is how FAT and its FUSE drivers refuse a link.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  return RenameOntoClaim(from, to);
}

int RenameByLink(const char* from, const char* to) {
  // A link fails where the name is taken, as the rename would.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

namespace {

// True while `path` names the empty file `claimed` is of.
bool StillClaimed(const char* path, const struct stat& claimed) {
  // lstat looks at the name itself, so a symbolic link put there does not pass for the claim.
  // Device and inode together identify the file, and a size above 0 shows that someone has written
  // to it.
  struct stat now {};
  return ::lstat(path, &now) == 0 && now.st_dev == claimed.st_dev && now.st_ino == claimed.st_ino &&
         now.st_size == 0;
}

}  // namespace

int RenameOntoClaim(const char* from, const char* to) {
  // O_EXCL makes the check for a free name and its creation one step, and fails with EEXIST even
  // on a dangling link.
  const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (claim < 0) return -1;
  struct stat claimed {};
  const bool known = ::fstat(claim, &claimed) == 0;
  ::close(claim);
  if (!known || !StillClaimed(to, claimed)) {
    errno = EEXIST;  // the name was taken over meanwhile
    return -1;
  }
  if (::rename(from, to) == 0) return 0;
  const int err = errno;
  // The claim is removed only while it is still the empty file made above. The lstat and unlink
  // here may change errno, hence the copy in err.
  if (StillClaimed(to, claimed)) ::unlink(to);
  errno = err;
  return -1;
}
int FileCalls::Unlink(const char* path) { return ::unlink(path); }
int FileCalls::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileCalls::Flock(int fd, int operation) { return ::flock(fd, operation); }
ssize_t FileCalls::ListXattr(int fd, char* names, std::size_t size) {
  return ::flistxattr(fd, names, size);
}
ssize_t FileCalls::GetXattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int FileCalls::SetXattr(int fd, const char* name, const void* value, std::size_t size) {
  // Flags of 0 create the attribute or replace an existing one.
  return ::fsetxattr(fd, name, value, size, 0);
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

int FileCalls::ListFolder(const char* path, std::vector<std::string>& names) {
  // Cleared before opendir, so a folder that cannot be opened gives an empty list; a read that
  // fails later leaves the names gathered so far, with -1.
  names.clear();
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int readErrno = 0;
  for (;;) {
    errno = 0;  // readdir's end and its failure differ only by errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      readErrno = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  errno = readErrno;
  return readErrno == 0 ? 0 : -1;
}
