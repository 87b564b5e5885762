// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A folder read that fails part-way. No local file system fails a read of
// an open folder on demand, so this binary stands in for the C library's
// readdir and closedir, passing each call through unless a case arms them:
// the armed readdir fails with the case's reason after the first name, and
// the armed closedir succeeds but leaves errno changed, as a successful
// call may.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "util/file_calls.h"

namespace {

int armedReason = 0;
int namesBeforeFailure = 0;

template <typename Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The C library declares these with reserved names for their parameters.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" dirent* readdir(DIR* dir) {
  static const auto next = Next<dirent* (*)(DIR*)>("readdir");
  if (armedReason != 0 && namesBeforeFailure-- <= 0) {
    errno = armedReason;
    return nullptr;
  }
  return next(dir);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int closedir(DIR* dir) {
  static const auto next = Next<int (*)(DIR*)>("closedir");
  const int result = next(dir);
  if (armedReason != 0 && result == 0) errno = EINTR;
  return result;
}

TEST(ListFolder, AReadThatFailsPartWayKeepsItsReasonPastTheClose) {
  TempDir dir;
  WriteBytes(dir.File("Tabrix.dat"), "");
  WriteBytes(dir.File("Tabrix.dat.bak"), "");
  std::vector<std::string> names;
  ASSERT_EQ(SystemFileCalls().ListFolder(dir.Path().c_str(), names), 0);
  ASSERT_EQ(names.size(), 2U) << "unarmed, the calls pass through";

  for (const int reason : {EIO, EOVERFLOW, ENOENT}) {
    SCOPED_TRACE(reason);
    armedReason = reason;
    namesBeforeFailure = 1;
    errno = 0;
    const int result = SystemFileCalls().ListFolder(dir.Path().c_str(), names);
    const int seen = errno;
    armedReason = 0;
    EXPECT_EQ(result, -1) << "a failed read is no short folder";
    EXPECT_EQ(seen, reason);
  }
}
