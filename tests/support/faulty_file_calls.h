// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: the real file calls, recorded in order, except that the n-th
// call of a kind (FailNth), or the k-th call counted over all kinds (failAt,
// for the tests that fail each call in turn), fails with a chosen errno,
// calls of chosen kinds always fail, and writes may be cut short or
// interrupted. It keeps
// the descriptors its calls opened, so that a test can see each closed once.
#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "util/file_calls.h"

// One call as the test double saw it: its kind ("open", "mkostemp", "read",
// "pread", "write", "fsync", "fdatasync", "ftruncate", "fallocate", "close", "fstat", "stat",
// "lstat", "readlink", "fchmod", "fchown", "rename", "rename-noreplace",
// "unlink", "mkdir", "opendir", "flock", "flistxattr", "fgetxattr",
// "fsetxattr"), the descriptor it
// worked on (-1 for none), the path (for rename: the source; `to` the
// target), the open flags, and the result.
struct FileCall {
  std::string kind;
  int fd = -1;
  std::string path;
  std::string to;
  int flags = 0;
  long result = 0;
  bool failed = false;  // the test double made it fail
};

class FaultyFileCalls : public FileCalls {
 public:
  int failAt = 0;  // 1-based index of the call that fails; 0 for none
  int failErrno = EIO;

  // The n-th call (1-based) of `kind` ("read", "open", ...) fails with
  // `err`: a fault placed by what it is, which stays in place when the code
  // under test makes more or fewer calls of other kinds.
  void FailNth(const std::string& kind, int n, int err = EIO) {
    failKind_ = kind;
    failKindAt_ = n;
    failErrno = err;
  }

  std::map<std::string, int> alwaysFail;  // kind -> errno: every such call fails
  bool shortWrites = false;               // every write moves at most 7 bytes
  bool interruptEveryOther = false;       // every other read and write fails with EINTR
  bool linkSizeZero = false;              // lstat reports a link's size as 0, as /proc does
  int outOfMemoryAtRead = 0;  // the n-th read (1-based) throws std::bad_alloc; 0 for none
  int calls = 0;              // calls made so far (cleanup calls included)
  bool failed = false;        // the failAt fault has been injected
  std::vector<FileCall> log;
  std::set<int> openDescriptors;         // opened through these calls and not closed yet
  std::vector<std::string> closeFaults;  // closes of a descriptor that was not open

  int Open(const char* path, int flags, mode_t mode) override {
    return Opened(Run(Entry("open", -1, path, "", flags),
                      [&] { return FileCalls::Open(path, flags, mode); }));
  }
  int CreateUnique(char* pathTemplate) override {
    const std::string pattern = pathTemplate;
    const long fd =
        Run(Entry("mkostemp", -1, pattern), [&] { return FileCalls::CreateUnique(pathTemplate); });
    log.back().path = pathTemplate;  // the name it made
    return Opened(fd);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (++reads_ == outOfMemoryAtRead) throw std::bad_alloc();
    return Run(Entry("read", fd), [&]() -> long {
      if (Interrupt()) return -1;
      return FileCalls::Read(fd, buffer, size);
    });
  }
  // Reads by offset run on a thread of the load's own, beside the reads
  // above: each call is counted and logged whole under a lock.
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    return Run(Entry("pread", fd), [&]() -> long {
      if (Interrupt()) return -1;
      return FileCalls::Pread(fd, buffer, size, offset);
    });
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    return Run(Entry("write", fd), [&]() -> long {
      if (Interrupt()) return -1;
      return FileCalls::Write(fd, buffer, shortWrites && size > 7 ? 7 : size);
    });
  }
  int Fsync(int fd) override {
    return static_cast<int>(Run(Entry("fsync", fd), [&] { return FileCalls::Fsync(fd); }));
  }
  int Fdatasync(int fd) override {
    return static_cast<int>(Run(Entry("fdatasync", fd), [&] { return FileCalls::Fdatasync(fd); }));
  }
  int Ftruncate(int fd, off_t length) override {
    return static_cast<int>(
        Run(Entry("ftruncate", fd), [&] { return FileCalls::Ftruncate(fd, length); }));
  }
  int Fallocate(int fd, off_t length) override {
    return static_cast<int>(
        Run(Entry("fallocate", fd), [&] { return FileCalls::Fallocate(fd, length); }));
  }
  int Close(int fd) override {
    if (openDescriptors.erase(fd) == 0) {
      closeFaults.push_back("close of descriptor " + std::to_string(fd) + ", which is not open");
    }
    // The descriptor is released even when close reports an error, as on Linux.
    const int result = FileCalls::Close(fd);
    const int realErrno = errno;
    return static_cast<int>(Run(Entry("close", fd), [&] {
      errno = realErrno;
      return result;
    }));
  }
  int Fstat(int fd, struct stat* info) override {
    return static_cast<int>(Run(Entry("fstat", fd), [&] { return FileCalls::Fstat(fd, info); }));
  }
  int Stat(const char* path, struct stat* info) override {
    return static_cast<int>(
        Run(Entry("stat", -1, path), [&] { return FileCalls::Stat(path, info); }));
  }
  int Lstat(const char* path, struct stat* info) override {
    return static_cast<int>(Run(Entry("lstat", -1, path), [&] {
      const int result = FileCalls::Lstat(path, info);
      if (result == 0 && linkSizeZero && S_ISLNK(info->st_mode)) info->st_size = 0;
      return result;
    }));
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    return Run(Entry("readlink", -1, path),
               [&] { return FileCalls::ReadLink(path, buffer, size); });
  }
  int Fchmod(int fd, mode_t mode) override {
    return static_cast<int>(Run(Entry("fchmod", fd), [&] { return FileCalls::Fchmod(fd, mode); }));
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return static_cast<int>(
        Run(Entry("fchown", fd), [&] { return FileCalls::Fchown(fd, owner, group); }));
  }
  int Rename(const char* from, const char* to) override {
    return static_cast<int>(
        Run(Entry("rename", -1, from, to), [&] { return FileCalls::Rename(from, to); }));
  }
  int RenameNoReplace(const char* from, const char* to) override {
    return static_cast<int>(Run(Entry("rename-noreplace", -1, from, to),
                                [&] { return FileCalls::RenameNoReplace(from, to); }));
  }
  int Mkdir(const char* path, mode_t mode) override {
    return static_cast<int>(
        Run(Entry("mkdir", -1, path), [&] { return FileCalls::Mkdir(path, mode); }));
  }
  int ListFolder(const char* path, std::vector<std::string>& names) override {
    return static_cast<int>(
        Run(Entry("opendir", -1, path), [&] { return FileCalls::ListFolder(path, names); }));
  }
  int Flock(int fd, int operation) override {
    return static_cast<int>(
        Run(Entry("flock", fd), [&] { return FileCalls::Flock(fd, operation); }));
  }
  ssize_t ListXattr(int fd, char* names, std::size_t size) override {
    return Run(Entry("flistxattr", fd), [&] { return FileCalls::ListXattr(fd, names, size); });
  }
  ssize_t GetXattr(int fd, const char* name, void* value, std::size_t size) override {
    return Run(Entry("fgetxattr", fd, name),
               [&] { return FileCalls::GetXattr(fd, name, value, size); });
  }
  int SetXattr(int fd, const char* name, const void* value, std::size_t size) override {
    return static_cast<int>(Run(Entry("fsetxattr", fd, name),
                                [&] { return FileCalls::SetXattr(fd, name, value, size); }));
  }
  // Removing a discarded file is cleanup after a fault; it never fails here.
  int Unlink(const char* path) override {
    ++calls;
    const int result = FileCalls::Unlink(path);
    const int saved = errno;
    log.push_back(Entry("unlink", -1, path));
    log.back().result = result;
    errno = saved;
    return result;
  }

 private:
  static FileCall Entry(const char* kind, int fd = -1, std::string path = {}, std::string to = {},
                        int flags = 0) {
    FileCall call;
    call.kind = kind;
    call.fd = fd;
    call.path = std::move(path);
    call.to = std::move(to);
    call.flags = flags;
    return call;
  }

  int Opened(long fd) {
    if (fd >= 0) openDescriptors.insert(static_cast<int>(fd));
    return static_cast<int>(fd);
  }

  template <typename Call>
  long Run(FileCall entry, Call call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++calls;
    const bool nth = entry.kind == failKind_ && ++kindCalls_ == failKindAt_;
    long result;
    int err = 0;
    const auto always = alwaysFail.find(entry.kind);
    if (calls == failAt || nth || always != alwaysFail.end()) {
      if (calls == failAt || nth) {
        failed = true;
        err = failErrno;
      } else {
        err = always->second;
      }
      // A failed call does nothing, except close, which has already
      // released its descriptor.
      entry.failed = true;
      result = -1;
    } else {
      result = call();
      err = errno;
    }
    entry.result = result;
    log.push_back(std::move(entry));
    errno = err;
    return result;
  }
  bool Interrupt() {
    if (!interruptEveryOther) return false;
    interrupted_ = !interrupted_;
    if (interrupted_) errno = EINTR;
    return interrupted_;
  }
  bool interrupted_ = false;
  std::string failKind_;  // FailNth's kind, its count so far, and n
  int kindCalls_ = 0;
  int reads_ = 0;
  int failKindAt_ = 0;
  std::mutex mutex_;  // the calls' count and log, for reads on two threads
};
