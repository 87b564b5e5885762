// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Codes and messages of the input/output error.
#include "storage/in_out_error.h"

#include <gtest/gtest.h>

#include <cerrno>

// Six of these codes have a text of their own; 32 and 1117 have none and take the general form,
// "I/O error " and the number.
TEST(InOutError, MessagesOfTheCodes) {
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},     {3, "Invalid filename"},          {4, "Too many open files"},
      {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
      {32, "I/O error 32"},      {1117, "I/O error 1117"},
  };
  for (const auto& [code, message] : cases) {
    const EInOutError error(code);
    EXPECT_EQ(error.ErrorCode(), code);
    EXPECT_STREQ(error.what(), message);
  }
}

// Each error number a file call meets, on a local disk, a stick, a network
// folder or a FUSE mount, as the Windows code of the same meaning.
TEST(InOutError, ErrorNumbersMapToTheWindowsCodesOfTheirMeaning) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},          {ENOTDIR, 3},   {ENAMETOOLONG, 3}, {ELOOP, 3},      {EMFILE, 4},
      {ENFILE, 4},          {EACCES, 5},    {EPERM, 5},        {EROFS, 5},      {EISDIR, 5},
      {ETXTBSY, 5},         {ENOSPC, 101},  {EDQUOT, 101},     {ENOSYS, 50},    {EOPNOTSUPP, 50},
      {ENOTSUP, 50},        {EXDEV, 17},    {ENXIO, 21},       {ENODEV, 21},    {ESTALE, 64},
      {ENOTCONN, 64},       {EMLINK, 1142}, {EBUSY, 32},       {EEXIST, 80},    {EINVAL, 87},
      {EIO, 1117},          {EFBIG, 223},   {ENOMEM, 8},       {EUCLEAN, 1392}, {ETIMEDOUT, 1460},
      {EHOSTUNREACH, 1232}, {EILSEQ, 123},
  };
  for (const auto& [errnoValue, code] : cases) {
    EXPECT_EQ(InOutCodeFromErrno(errnoValue), code) << "errno " << errnoValue;
  }
}

// Every error number gives a Windows system error code (0 to 15999), which
// a user can look up: the catch-all for one without a Windows meaning too.
TEST(InOutError, EveryErrorNumberGivesAWindowsCode) {
  for (int errnoValue = 1; errnoValue < 134; ++errnoValue) {
    const int code = InOutCodeFromErrno(errnoValue);
    EXPECT_GT(code, 0) << "errno " << errnoValue;
    EXPECT_LT(code, 16000) << "errno " << errnoValue;
  }
  EXPECT_EQ(InOutCodeFromErrno(EKEYEXPIRED), kUnnamedFailure);
  EXPECT_EQ(InOutCodeFromErrno(100000), kUnnamedFailure);
  EXPECT_STREQ(EInOutError(InOutCodeFromErrno(ENOTRECOVERABLE)).what(), "I/O error 31");
}

// Errno numbers and codes overlap, so an unlisted errno must not pass through as it is: on Linux
// EIO is 5, and as code 5 it would read "File access denied" instead of "I/O error 1117".
TEST(InOutError, AnErrorWithoutAnEntryNeverReadsAsANamedMessage) {
  for (int errnoValue = 1; errnoValue < 134; ++errnoValue) {
    const int code = InOutCodeFromErrno(errnoValue);
    const bool named =
        code == 2 || code == 3 || code == 4 || code == 5 || code == 100 || code == 101;
    // The same thirteen values as in the pairs of the test above. The two lists have to change
    // together, since a value named but not listed fails as well as one listed but not named.
    const bool listed = errnoValue == ENOENT || errnoValue == ENOTDIR ||
                        errnoValue == ENAMETOOLONG || errnoValue == ELOOP || errnoValue == EMFILE ||
                        errnoValue == ENFILE || errnoValue == EACCES || errnoValue == EPERM ||
                        errnoValue == EROFS || errnoValue == EISDIR || errnoValue == ETXTBSY ||
                        errnoValue == ENOSPC || errnoValue == EDQUOT;
    EXPECT_EQ(named, listed) << "errno " << errnoValue << " gives code " << code;
  }
  EXPECT_STREQ(EInOutError(InOutCodeFromErrno(EIO)).what(), "I/O error 1117");
}
