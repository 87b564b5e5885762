// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Crash-safe replacement of a file's content: temporary file, flush, rename,
// directory flush.
#include "storage/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "storage/in_out_error.h"
#include "util/file_path.h"

namespace {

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

constexpr char kTemporaryPrefix[] = ".tabrix-save-";
constexpr std::size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 6;  // mkostemp's XXXXXX
// A temporary file this long unchanged belongs to no save that is still
// starting: a save locks its file right after making it, and writes it
// without pause.
constexpr time_t kSettledSeconds = 3;

// Removes the temporary files of this user in `folder` that no save holds:
// what saves killed in the middle left. Best effort: whatever fails, the
// file stays and the save goes on.
void RemoveStaleTemporaries(const std::string& folder, FileCalls& calls) {
  std::vector<std::string> names;
  calls.ListFolder(folder.c_str(), names);
  const time_t now = ::time(nullptr);
  for (const std::string& name : names) {
    if (name.size() != kTemporaryNameLength || !name.starts_with(kTemporaryPrefix)) continue;
    std::string path = folder;
    path.append("/").append(name);
    struct stat info {};
    if (calls.Lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || now - info.st_mtim.tv_sec < kSettledSeconds) {
      continue;
    }
    const int fd =
        calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) continue;
    struct stat held {};
    // Unlocked: its save has ended. The same file: the name was not taken
    // over meanwhile.
    if (calls.Flock(fd, LOCK_EX | LOCK_NB) == 0 && calls.Fstat(fd, &held) == 0 &&
        held.st_dev == info.st_dev && held.st_ino == info.st_ino) {
      calls.Unlink(path.c_str());
    }
    calls.Close(fd);
  }
}

// A refusal that says the file system has no such thing at all: FAT keeps
// no mode, owner or extended attribute, and NTFS or a FUSE driver may show
// every file with one fixed mode. Such a refusal loses nothing where the
// new file already shows what the old one showed.
bool FileSystemHasNone(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM || err == EINVAL;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The value of attribute `name` of `fd` into `value`; false when it could
// not be read (an attribute removed meanwhile reads as empty).
bool ReadAttribute(int fd, const char* name, std::string& value, FileCalls& calls) {
  for (;;) {
    const ssize_t size = calls.GetXattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = calls.GetXattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
}

// The extended attributes of `fd`; none where they could not be read.
std::optional<Attributes> ReadAttributes(int fd, FileCalls& calls) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = calls.ListXattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP || errno == ENOSYS) return Attributes{};  // a file system without them
      return std::nullopt;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) break;
    const ssize_t got = calls.ListXattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  Attributes attributes;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t length = ::strnlen(name, names.size() - at);
    at += length + 1;
    std::string value;
    if (!ReadAttribute(fd, name, value, calls)) return std::nullopt;
    attributes.emplace_back(std::string(name, length), std::move(value));
  }
  return attributes;
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::CarryAttributesOver() {
  if (!attributes_) return false;
  for (const auto& [name, value] : *attributes_) {
    if (calls_.SetXattr(fd_, name.c_str(), value.data(), value.size()) != 0) return false;
  }
  return true;
}

void FileReplacement::Create(const std::string& name, std::optional<mode_t> newMode) {
  noReplace_ = false;
  Start(name, newMode);
}

void FileReplacement::CreateNew(const std::string& name, mode_t newMode) {
  noReplace_ = true;
  Start(name, newMode);
}

void FileReplacement::Start(const std::string& name, std::optional<mode_t> newMode) {
  Discard();
  route_ = Route::kNewFile;
  content_.clear();
  old_.reset();
  attributes_.reset();
  placed_.reset();
  if (const int failure = ResolveLinks(name, calls_, target_)) RaiseErrno(failure);
  ProbeOld();
  route_ = ChooseRoute(newMode);
}

void FileReplacement::ProbeOld() {
  // Opening the old file for writing keeps a read-only file read-only: it
  // is refused here, as truncating it would be.
  const int oldFd = calls_.Open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (oldFd < 0) {
    if (errno == ENXIO) throw EInOutError(kFileAccessDenied);  // a FIFO with no reader
    if (errno != ENOENT) RaiseErrno(errno);
    return;
  }
  struct stat old {};
  const int statResult = calls_.Fstat(oldFd, &old);
  const int statErrno = errno;
  if (statResult == 0 && S_ISREG(old.st_mode)) attributes_ = ReadAttributes(oldFd, calls_);
  // This descriptor was opened only to probe the file; nothing was written
  // through it, so a failing close loses nothing.
  calls_.Close(oldFd);
  if (statResult != 0) RaiseErrno(statErrno);
  if (!S_ISREG(old.st_mode) || ReadOnlyForEveryone(old)) throw EInOutError(kFileAccessDenied);
  old_ = old;
}

FileReplacement::Route FileReplacement::ChooseRoute(std::optional<mode_t> newMode) {
  // Every name of a file with several links is to show the new content.
  if (old_ && old_->st_nlink > 1) return Route::kInPlace;
  // The folder takes no new file, but the file may be written.
  if (!CreateTemporary()) return Route::kInPlace;
  const mode_t mode = newMode ? *newMode
                      : old_  ? (old_->st_mode & 07777)
                              : (0666 & ~CurrentUmask());
  if (calls_.Fchmod(fd_, mode) != 0) {
    const int err = errno;
    // A new list with no mode asked for takes whatever mode its file
    // system gives every file.
    const bool asked = newMode || old_;
    if (!FileSystemHasNone(err) || (asked && !ShowsMode(mode))) DiscardAndRaise(err);
  }
  // A file of another owner keeps its owner; a file keeps attributes that a
  // new file could not take.
  if (old_ && (!TakeOldOwner() || !CarryAttributesOver())) {
    Discard();
    return Route::kInPlace;
  }
  return Route::kNewFile;
}

bool FileReplacement::CreateTemporary() {
  const std::string folder = DirectoryOf(target_);
  RemoveStaleTemporaries(folder, calls_);
  std::string pattern = folder + "/" + kTemporaryPrefix + "XXXXXX";
  const int fd = calls_.CreateUnique(pattern.data());
  if (fd < 0) {
    if (old_ && (errno == EACCES || errno == EPERM)) return false;
    RaiseErrno(errno);
  }
  fd_ = fd;
  temp_ = pattern;
  // Marks the file as a save's that is going on; without the lock (a file
  // system without flock) only the file's age keeps another save from
  // taking it for litter.
  calls_.Flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

bool FileReplacement::TakeOldOwner() {
  struct stat fresh {};
  if (calls_.Fstat(fd_, &fresh) != 0) DiscardAndRaise(errno);
  if (fresh.st_uid == old_->st_uid && fresh.st_gid == old_->st_gid) return true;
  if (calls_.Fchown(fd_, old_->st_uid, old_->st_gid) == 0) return true;
  if (errno != EACCES && !FileSystemHasNone(errno)) DiscardAndRaise(errno);
  return false;
}

bool FileReplacement::ShowsMode(mode_t mode) {
  struct stat fresh {};
  if (calls_.Fstat(fd_, &fresh) != 0) DiscardAndRaise(errno);
  return (fresh.st_mode & 07777) == mode;
}

void FileReplacement::Write(std::string_view bytes) {
  if (route_ == Route::kInPlace) {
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
  if (route_ == Route::kInPlace) {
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
  const int placedResult = noReplace_ ? calls_.RenameNoReplace(temp_.c_str(), target_.c_str())
                                      : calls_.Rename(temp_.c_str(), target_.c_str());
  if (placedResult != 0) DiscardAndRaise(errno);
  temp_.clear();
  // A rename sets the inode's change time: the stamp is taken after it.
  placed_ = FileStamp::Of(written);
  struct stat renamed {};
  if (calls_.Lstat(target_.c_str(), &renamed) == 0 && renamed.st_dev == written.st_dev &&
      renamed.st_ino == written.st_ino) {
    placed_ = FileStamp::Of(renamed);
  }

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
