// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The operating-system file calls that the database file's services and the
// one-window guard stand on, behind one interface so that tests can fail any
// of them on demand or answer them from memory.
//
// Each method behaves like the POSIX call of the same name: it returns what
// the call returns and leaves errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual int CreateUnique(char* pathTemplate);  // mkostemp(..., O_CLOEXEC)
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  // Reads at `offset` without moving the descriptor's position; may run on
  // another thread beside the calls above.
  virtual ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Fdatasync(int fd);
  virtual int Ftruncate(int fd, off_t length);
  // fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length): reserves the blocks
  // without changing a byte or the size.
  virtual int Fallocate(int fd, off_t length);
  virtual int Close(int fd);
  virtual int Fstat(int fd, struct stat* info);
  virtual int Stat(const char* path, struct stat* info);
  virtual int Lstat(const char* path, struct stat* info);
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Rename(const char* from, const char* to);
  // Renames only where `to` does not exist yet (EEXIST otherwise): renameat2
  // with RENAME_NOREPLACE, or, on file systems without it, link and unlink,
  // or, without links, a rename onto an exclusive claim of the name.
  virtual int RenameNoReplace(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Mkdir(const char* path, mode_t mode);
  // The names in the folder `path`, "." and ".." left out (opendir,
  // readdir, closedir): 0, or -1 with errno set when it cannot be read.
  virtual int ListFolder(const char* path, std::vector<std::string>& names);
  // flock(): the advisory lock a save holds on its temporary file.
  virtual int Flock(int fd, int operation);
  // The extended attributes of an open file (flistxattr, fgetxattr, fsetxattr).
  virtual ssize_t ListXattr(int fd, char* names, std::size_t size);
  virtual ssize_t GetXattr(int fd, const char* name, void* value, std::size_t size);
  virtual int SetXattr(int fd, const char* name, const void* value, std::size_t size);
};

// The real calls.
FileCalls& SystemFileCalls();

// What RenameNoReplace does where the file system has no RENAME_NOREPLACE
// (SSHFS): a new name by link(), which fails where the name is taken
// (EEXIST), then the old name removed. 0, or -1 with errno set.
int RenameByLink(const char* from, const char* to);

// What RenameNoReplace does where the file system has no hard links either
// (FAT, exFAT): the name is claimed by creating an empty file under it
// exclusively (EEXIST where it is taken), then `from` is renamed over that
// claim while the name still shows the claim. A crash in between leaves an
// empty file under the name; a file another program put there is never
// replaced. 0, or -1 with errno set.
int RenameOntoClaim(const char* from, const char* to);
