// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Messages of the input/output error and the mapping of POSIX errors to the
// codes those messages were written for.
#include "storage/in_out_error.h"

#include <cerrno>

EInOutError::EInOutError(int code) : std::runtime_error(InOutMessage(code)), code_(code) {}

std::string InOutMessage(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    default: return "I/O error " + std::to_string(code);
  }
}

int InOutCodeFromErrno(int errnoValue) {
  struct Entry {
    int errnoValue;
    int code;
  };
  // The codes on the right are the Windows error codes for the same failure.
  static constexpr Entry kTable[] = {
      {ENOENT, kFileNotFound},
      {ENOTDIR, kInvalidFilename},
      {ENAMETOOLONG, kInvalidFilename},
      {ELOOP, kInvalidFilename},
      {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles},
      {EACCES, kFileAccessDenied},
      {EPERM, kFileAccessDenied},
      {EROFS, kFileAccessDenied},
      {EISDIR, kFileAccessDenied},
      {ETXTBSY, kFileAccessDenied},
      {ENOSPC, kDiskFull},
      {EDQUOT, kDiskFull},
      {ENOMEM, 8},   // not enough memory
      {EBUSY, 32},   // sharing violation
      {EEXIST, 80},  // file exists
      {EINVAL, 87},  // invalid parameter
      {EFBIG, 223},  // file too large
      {EIO, 1117},   // I/O device error
  };
  for (const Entry& entry : kTable) {
    if (entry.errnoValue == errnoValue) return entry.code;
  }
  return 0x20000000 | errnoValue;  // the range Windows leaves to applications
}

void RaiseErrno(int errnoValue) { throw EInOutError(InOutCodeFromErrno(errnoValue)); }
