// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Block reads of an existing file with the input/output check.
#include "storage/input_file.h"

#include <fcntl.h>

#include <cerrno>

#include "storage/in_out_error.h"
#include "table/preconditions.h"

InputFile::~InputFile() {
  if (fd_ >= 0) calls_.Close(fd_);
}

void InputFile::OpenExisting(const std::string& name) { Open(name, O_RDWR); }

void InputFile::OpenForReading(const std::string& name) { Open(name, O_RDONLY); }

void InputFile::Open(const std::string& name, int access) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int fd = calls_.Open(name.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) RaiseErrno(errno);
  fd_ = fd;
  struct stat info {};
  if (calls_.Fstat(fd_, &info) != 0) RaiseErrno(errno);
  // A file without any write permission bit is read-only for every user,
  // root included, although the kernel would let root open it.
  const bool readOnly = (info.st_mode & 0222) == 0;
  if (!S_ISREG(info.st_mode) || (access == O_RDWR && readOnly)) {
    throw EInOutError(kFileAccessDenied);
  }
  stamp_ = FileStamp::Of(info);
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  expected_ = static_cast<unsigned long long>(info.st_size);
  done_ = 0;
  atEnd_ = expected_ == 0;
}

namespace {

// One read by `read(buffer, size)` with the input/output check: repeated
// when interrupted; at the file's end with fewer than the `expected` bytes
// read, "Read beyond end of file"; what it reads counts into `done` and the
// digest.
template <typename ReadCall>
std::size_t CheckedRead(ReadCall read, char* buffer, std::size_t size, unsigned long long& done,
                        unsigned long long expected, bool& atEnd, Digester& digester) {
  for (;;) {
    const ssize_t got = read(buffer, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno);
    }
    if (got == 0) {
      atEnd = true;
      if (done < expected) throw EInOutError(kReadBeyondEndOfFile);
      return 0;
    }
    done += static_cast<unsigned long long>(got);
    digester.Add({buffer, static_cast<std::size_t>(got)});
    return static_cast<std::size_t>(got);
  }
}

}  // namespace

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  if (fd_ < 0) throw EInOutError(kFileNotOpen);
  const auto read = [&](char* to, std::size_t count) {
    return byOffset_ ? calls_.Pread(fd_, to, count, static_cast<off_t>(done_))
                     : calls_.Read(fd_, to, count);
  };
  return CheckedRead(read, buffer, size, done_, expected_, atEnd_, digester_);
}

InputFile::Part::Part(const InputFile& file, unsigned long long offset)
    : calls_(file.calls_),
      fd_(file.fd_),
      expected_(file.expected_),
      start_(offset),
      offset_(offset) {
  TABRIX_REQUIRE(offset % Digester::kChunk == 0);
}

std::size_t InputFile::Part::Read(char* buffer, std::size_t size) {
  if (fd_ < 0) throw EInOutError(kFileNotOpen);
  const auto read = [&](char* to, std::size_t count) {
    return calls_.Pread(fd_, to, count, static_cast<off_t>(offset_));
  };
  return CheckedRead(read, buffer, size, offset_, expected_, atEnd_, digester_);
}

void InputFile::Join(const Part& part) {
  TABRIX_REQUIRE(done_ == part.start_);
  digester_.Append(part.digester_);
  done_ = part.offset_;
  atEnd_ = part.atEnd_;
  byOffset_ = true;
}

void InputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (calls_.Close(fd) != 0) RaiseErrno(errno);
}
