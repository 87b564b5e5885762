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

namespace {

struct Entry {
  int errnoValue;
  int code;
};
// The codes on the right are the Windows error codes of the same meaning,
// so that a user can look each one up; the first six are the ones with
// messages of their own.
constexpr Entry kTable[] = {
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
    {ESPIPE, 1},           // incorrect function
    {ENOTTY, 1},           // incorrect function
    {EBADF, 6},            // the handle is invalid
    {ENOMEM, 8},           // not enough memory
    {ENOBUFS, 8},          // not enough memory
    {EXDEV, 17},           // cannot move the file to a different disk drive
    {ENXIO, 21},           // the device is not ready
    {ENODEV, 21},          // the device is not ready
    {ENOMEDIUM, 21},       // the device is not ready
    {EBUSY, 32},           // sharing violation
    {EAGAIN, 33},          // lock violation
    {ENOLCK, 36},          // too many files opened for sharing
    {ENOSYS, 50},          // the request is not supported
    {EOPNOTSUPP, 50},      // the request is not supported (ENOTSUP too)
    {EREMOTEIO, 59},       // an unexpected network error occurred
    {EPROTO, 59},          // an unexpected network error occurred
    {ECOMM, 59},           // an unexpected network error occurred
    {ENOTCONN, 64},        // the network name is no longer available
    {ESTALE, 64},          // the network name is no longer available
    {ECONNRESET, 64},      // the network name is no longer available
    {ENETRESET, 64},       // the network name is no longer available
    {EEXIST, 80},          // the file exists
    {EINVAL, 87},          // the parameter is incorrect
    {E2BIG, 87},           // the parameter is incorrect
    {EPIPE, 109},          // the pipe has been ended
    {EILSEQ, 123},         // the file name syntax is incorrect
    {ENOTEMPTY, 145},      // the directory is not empty
    {EFBIG, 223},          // the file size exceeds the limit allowed
    {ERANGE, 234},         // more data is available
    {EFAULT, 487},         // attempt to access invalid address
    {EOVERFLOW, 534},      // arithmetic result exceeded 32 bits
    {EINTR, 995},          // the operation has been aborted
    {EIO, 1117},           // an I/O device error
    {EDEADLK, 1131},       // a potential deadlock condition
    {EMLINK, 1142},        // too many links to a file
    {ENODATA, 1168},       // element not found
    {ECANCELED, 1223},     // the operation was cancelled by the user
    {ECONNREFUSED, 1225},  // the remote computer refused the connection
    {ENETDOWN, 1231},      // the network location cannot be reached
    {ENETUNREACH, 1231},   // the network location cannot be reached
    {EHOSTDOWN, 1232},     // the network location cannot be reached
    {EHOSTUNREACH, 1232},  // the network location cannot be reached
    {ECONNABORTED, 1236},  // the connection was aborted by the local system
    {EUCLEAN, 1392},       // the file or directory is corrupted and unreadable
    {EBADMSG, 1392},       // the file or directory is corrupted and unreadable
    {ETIMEDOUT, 1460},     // the operation returned because the timeout expired
};

}  // namespace

int InOutCodeFromErrno(int errnoValue) {
  for (const Entry& entry : kTable) {
    if (entry.errnoValue == errnoValue) return entry.code;
  }
  return kUnnamedFailure;
}

void RaiseErrno(int errnoValue) { throw EInOutError(InOutCodeFromErrno(errnoValue)); }
