// The real file calls.
#include "file_calls.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// Passes file operations straight to the kernel and returns the results as they come, so a failure
// is -1 with the reason in errno. Nothing is retried here: short writes and EINTR are left to
// callers such as FileReplacement::WriteAll.
int FileCalls::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// mkostemp overwrites the trailing XXXXXX in the caller's buffer, which must be writable;
// CreateTemporary reads the new file's path from it.
int FileCalls::CreateUnique(char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); }
ssize_t FileCalls::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t FileCalls::PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
ssize_t FileCalls::Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int FileCalls::Fsync(int fd) { return ::fsync(fd); }
int FileCalls::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
// Reserves blocks from offset 0 without changing the file's size, so CommitInPlace still sets the
// length with Ftruncate.
int FileCalls::Fallocate(int fd, off_t length) {
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}
int FileCalls::Close(int fd) { return ::close(fd); }
int FileCalls::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileCalls::Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
ssize_t FileCalls::ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}
int FileCalls::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileCalls::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::Unlink(const char* path) { return ::unlink(path); }

FileCalls& SystemFileCalls() {
  // Made on the first call, which C++ keeps to one thread even when several arrive together.
  static FileCalls calls;
  return calls;
}
