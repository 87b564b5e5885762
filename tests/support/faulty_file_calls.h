// Test helper: the real file calls, except that the k-th call (counted over
// all kinds) fails with a chosen errno, and writes may be cut short or
// interrupted.
#pragma once

#include <cerrno>

#include "file_calls.h"

class FaultyFileCalls : public FileCalls {
 public:
  int failAt = 0;           // 1-based index of the call that fails; 0 for none
  int failErrno = EIO;
  bool shortWrites = false;  // every write moves at most 7 bytes
  bool interruptEveryOther = false;  // every other read and write fails with EINTR
  int calls = 0;            // calls made so far (cleanup calls included)
  bool failed = false;      // the fault has been injected

  int Open(const char* path, int flags, mode_t mode) override {
    return Fail() ? -1 : FileCalls::Open(path, flags, mode);
  }
  int CreateUnique(char* pathTemplate) override {
    return Fail() ? -1 : FileCalls::CreateUnique(pathTemplate);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (Fail() || Interrupt()) return -1;
    return FileCalls::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    if (Fail() || Interrupt()) return -1;
    return FileCalls::Write(fd, buffer, shortWrites && size > 7 ? 7 : size);
  }
  int Fsync(int fd) override { return Fail() ? -1 : FileCalls::Fsync(fd); }
  int Close(int fd) override {
    // The descriptor is released even when close reports an error, as on Linux.
    const bool fail = Fail();
    const int result = FileCalls::Close(fd);
    if (fail) {
      errno = failErrno;
      return -1;
    }
    return result;
  }
  int Fstat(int fd, struct stat* info) override { return Fail() ? -1 : FileCalls::Fstat(fd, info); }
  int Lstat(const char* path, struct stat* info) override {
    return Fail() ? -1 : FileCalls::Lstat(path, info);
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    return Fail() ? -1 : FileCalls::ReadLink(path, buffer, size);
  }
  int Fchmod(int fd, mode_t mode) override { return Fail() ? -1 : FileCalls::Fchmod(fd, mode); }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fail() ? -1 : FileCalls::Fchown(fd, owner, group);
  }
  int Rename(const char* from, const char* to) override {
    return Fail() ? -1 : FileCalls::Rename(from, to);
  }
  // Removing a discarded file is cleanup after a fault; it never fails here.
  int Unlink(const char* path) override {
    ++calls;
    return FileCalls::Unlink(path);
  }

 private:
  bool Fail() {
    ++calls;
    if (calls != failAt) return false;
    failed = true;
    errno = failErrno;
    return true;
  }
  bool Interrupt() {
    if (!interruptEveryOther) return false;
    interrupted_ = !interrupted_;
    if (interrupted_) errno = EINTR;
    return interrupted_;
  }
  bool interrupted_ = false;
};
