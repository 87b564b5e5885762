// Crash-safe replacement of a file's content: temporary file, flush, rename,
// directory flush.
#include "file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "in_out_error.h"

namespace {

[[noreturn]] void RaiseErrno(int err) { throw EInOutError(InOutCodeFromErrno(err)); }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string ResolveLinks(const std::string& name, FileCalls& calls) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (calls.Lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;  // a new file, or a dangling link's target
      RaiseErrno(errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (hops >= 40) RaiseErrno(ELOOP);
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = calls.ReadLink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) RaiseErrno(errno);
    std::string target(buffer.data(), static_cast<std::size_t>(length));
    if (target.empty()) RaiseErrno(ENOENT);
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Create(const std::string& name) {
  Discard();
  target_ = ResolveLinks(name, calls_);

  // The old file decides the new one's permission bits and owner. Opening
  // it for writing keeps a read-only file read-only: it is refused here, as
  // truncating it would be.
  bool exists = false;
  struct stat old {};
  const int oldFd = calls_.Open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (oldFd >= 0) {
    exists = true;
    const int statResult = calls_.Fstat(oldFd, &old);
    const int statErrno = errno;
    calls_.Close(oldFd);
    if (statResult != 0) RaiseErrno(statErrno);
    if (!S_ISREG(old.st_mode)) throw EInOutError(kFileAccessDenied);
  } else if (errno == ENXIO) {
    throw EInOutError(kFileAccessDenied);  // a FIFO with no reader
  } else if (errno != ENOENT) {
    RaiseErrno(errno);
  }

  std::string pattern = DirectoryOf(target_) + "/.tabrix-save-XXXXXX";
  const int fd = calls_.CreateUnique(pattern.data());
  if (fd < 0) RaiseErrno(errno);
  fd_ = fd;
  temp_ = pattern;

  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (calls_.Fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    RaiseErrno(err);
  }
  if (exists) {
    struct stat fresh {};
    if (calls_.Fstat(fd_, &fresh) != 0 ||
        ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
         calls_.Fchown(fd_, old.st_uid, old.st_gid) != 0)) {
      const int err = errno;
      Discard();
      RaiseErrno(err);
    }
  }
}

void FileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) throw EInOutError(103);  // file not open
  while (!bytes.empty()) {
    const ssize_t done = calls_.Write(fd_, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Discard();
      RaiseErrno(err);
    }
    if (done == 0) {
      Discard();
      throw EInOutError(kDiskFull);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void FileReplacement::Commit() {
  if (fd_ < 0) throw EInOutError(103);  // file not open
  // A failed fsync may have dropped the dirty pages: retrying could report
  // success for data that never reached the disk, so the new file goes.
  if (calls_.Fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    RaiseErrno(err);
  }
  const int fd = fd_;
  fd_ = -1;
  if (calls_.Close(fd) != 0) {
    const int err = errno;
    Discard();
    RaiseErrno(err);
  }
  if (calls_.Rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    RaiseErrno(err);
  }
  temp_.clear();

  const std::string directory = DirectoryOf(target_);
  const int dirFd = calls_.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd < 0) RaiseErrno(errno);
  const int syncResult = calls_.Fsync(dirFd);
  const int syncErrno = errno;
  const int closeResult = calls_.Close(dirFd);
  const int closeErrno = errno;
  if (syncResult != 0) RaiseErrno(syncErrno);
  if (closeResult != 0) RaiseErrno(closeErrno);
}

void FileReplacement::Discard() noexcept {
  if (fd_ >= 0) {
    calls_.Close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    calls_.Unlink(temp_.c_str());
    temp_.clear();
  }
}
