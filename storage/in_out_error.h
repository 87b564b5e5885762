// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The input/output error of the file services: a code in the numbering the
// messages were written for, and the exact English message of that code.
#pragma once

#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);
  // The code with a message of its own, for a failure that the code's
  // message alone would not explain.
  EInOutError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// Codes raised by the file operations themselves, and the ones the messages
// name.
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kReadBeyondEndOfFile = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;
// An error number with no Windows code of its meaning: ERROR_GEN_FAILURE,
// what Windows itself reports of a device that failed for no named reason.
// Never one of the codes with a message of their own.
inline constexpr int kUnnamedFailure = 31;

// "File not found", ... "Disk full", or "I/O error <code>" for any other code.
std::string InOutMessage(int code);

// The code for an error number: the Windows error code of the same
// meaning, or, for a number with no such code, kUnnamedFailure.
int InOutCodeFromErrno(int errnoValue);

// Raises the input/output error for an operating-system error number.
[[noreturn]] void RaiseErrno(int errnoValue);
