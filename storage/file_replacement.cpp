// Crash-safe replacement of a file's content: temporary file, flush, rename,
// directory flush.
#include "file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "in_out_error.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process's umask. The kernel reports it in /proc/self/status; only
// where that is missing is it read by setting it, which other threads could
// observe for a moment.
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file that no one may write, whatever the kernel lets root do.
bool ReadOnlyForEveryone(const struct stat& info) { return (info.st_mode & 0222) == 0; }

// The target of the symbolic link `path`. The size that lstat reports is
// only a first guess (0 on /proc-like file systems, and the link may change
// meanwhile): a target that fills the buffer may have been cut, so the
// buffer grows until the target fits with room to spare.
std::string LinkTarget(const std::string& path, off_t reportedSize, FileCalls& calls) {
  constexpr std::size_t kLongest = std::size_t{1} << 20;  // far past any PATH_MAX
  std::size_t size = reportedSize > 0 ? static_cast<std::size_t>(reportedSize) + 1 : 256;
  for (;;) {
    std::vector<char> buffer(size);
    const ssize_t length = calls.ReadLink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) RaiseErrno(errno);
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return {buffer.data(), static_cast<std::size_t>(length)};
    }
    if (size >= kLongest) RaiseErrno(ENAMETOOLONG);
    size *= 2;
  }
}

// The path that replacing `name` writes: `name` itself, or the final target
// of the symbolic links it names (which need not exist yet).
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
    const std::string target = LinkTarget(path, info.st_size, calls);
    if (target.empty()) RaiseErrno(ENOENT);
    path = target.front() == '/' ? target : DirectoryOf(path).append("/").append(target);
  }
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Create(const std::string& name, std::optional<mode_t> newMode) {
  Discard();
  inPlace_ = false;
  content_.clear();
  old_.reset();
  placed_.reset();
  target_ = ResolveLinks(name, calls_);

  // The old file decides the new one's permission bits and owner. Opening
  // it for writing keeps a read-only file read-only: it is refused here, as
  // truncating it would be.
  const int oldFd = calls_.Open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (oldFd >= 0) {
    struct stat old {};
    const int statResult = calls_.Fstat(oldFd, &old);
    const int statErrno = errno;
    // This descriptor was opened only to probe the file; nothing was written
    // through it, so a failing close loses nothing.
    calls_.Close(oldFd);
    if (statResult != 0) RaiseErrno(statErrno);
    if (!S_ISREG(old.st_mode) || ReadOnlyForEveryone(old)) throw EInOutError(kFileAccessDenied);
    old_ = old;
  } else if (errno == ENXIO) {
    throw EInOutError(kFileAccessDenied);  // a FIFO with no reader
  } else if (errno != ENOENT) {
    RaiseErrno(errno);
  }

  std::string pattern = DirectoryOf(target_) + "/.tabrix-save-XXXXXX";
  const int fd = calls_.CreateUnique(pattern.data());
  if (fd < 0) {
    if (old_ && (errno == EACCES || errno == EPERM)) {
      inPlace_ = true;  // the folder takes no new file, but the file may be written
      return;
    }
    RaiseErrno(errno);
  }
  fd_ = fd;
  temp_ = pattern;

  const mode_t mode = newMode ? *newMode
                      : old_  ? (old_->st_mode & 07777)
                              : (0666 & ~CurrentUmask());
  if (calls_.Fchmod(fd_, mode) != 0) DiscardAndRaise(errno);
  if (old_) {
    struct stat fresh {};
    if (calls_.Fstat(fd_, &fresh) != 0) DiscardAndRaise(errno);
    if ((fresh.st_uid != old_->st_uid || fresh.st_gid != old_->st_gid) &&
        calls_.Fchown(fd_, old_->st_uid, old_->st_gid) != 0) {
      if (errno != EPERM && errno != EACCES) DiscardAndRaise(errno);
      Discard();
      inPlace_ = true;  // a file of another owner keeps its owner
    }
  }
}

void FileReplacement::Write(std::string_view bytes) {
  if (inPlace_) {
    content_.append(bytes);
    return;
  }
  if (fd_ < 0) throw EInOutError(kFileNotOpen);
  WriteAll(fd_, bytes);
}

void FileReplacement::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = calls_.Write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      DiscardAndRaise(errno);
    }
    if (done == 0) {
      Discard();
      throw EInOutError(kDiskFull);
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void FileReplacement::Commit() {
  if (inPlace_) {
    CommitInPlace();
    return;
  }
  if (fd_ < 0) throw EInOutError(kFileNotOpen);
  // A failed fsync may have dropped the dirty pages: retrying could report
  // success for data that never reached the disk, so the new file goes.
  if (calls_.Fsync(fd_) != 0) DiscardAndRaise(errno);
  struct stat written {};
  if (calls_.Fstat(fd_, &written) != 0) DiscardAndRaise(errno);
  const int fd = fd_;
  fd_ = -1;
  if (calls_.Close(fd) != 0) DiscardAndRaise(errno);
  if (calls_.Rename(temp_.c_str(), target_.c_str()) != 0) DiscardAndRaise(errno);
  temp_.clear();
  placed_ = FileStamp::Of(written);  // a rename keeps the inode, size and time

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

void FileReplacement::CommitInPlace() {
  const int fd = calls_.Open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) RaiseErrno(errno);
  fd_ = fd;  // closed by Discard() on a failure; there is no new file to remove
  const auto size = static_cast<off_t>(content_.size());
  // Reserving the blocks first makes a full disk fail before any old byte is
  // overwritten; file systems that cannot reserve go on without.
  if (size > 0 && calls_.Fallocate(fd_, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    DiscardAndRaise(errno);
  }
  WriteAll(fd_, content_);
  if (calls_.Ftruncate(fd_, size) != 0) DiscardAndRaise(errno);
  if (calls_.Fsync(fd_) != 0) DiscardAndRaise(errno);
  struct stat written {};
  if (calls_.Fstat(fd_, &written) != 0) DiscardAndRaise(errno);
  fd_ = -1;
  placed_ = FileStamp::Of(written);
  content_.clear();
  if (calls_.Close(fd) != 0) RaiseErrno(errno);
}

void FileReplacement::DiscardAndRaise(int err) {
  Discard();
  RaiseErrno(err);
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
