// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The layer below the file services: the no-replace rename's fallback by a
// link, and a link's final target.
#include "util/file_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"
#include "util/file_path.h"

// The two ways a new file takes only a free name where the file system has
// no no-replace rename: by a link, and, without links, onto a claim.
TEST(RenameByLink, TakesAFreeNameAndRefusesATakenOne) {
  struct Case {
    const char* name;
    bool taken;
    int (*rename)(const char*, const char*);
  };
  for (const Case& c : {Case{"by a link onto a free name", false, RenameByLink},
                        Case{"by a link onto a taken name", true, RenameByLink},
                        Case{"onto a claim of a free name", false, RenameOntoClaim},
                        Case{"onto a claim of a taken name", true, RenameOntoClaim}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string from = dir.File("new"), to = dir.File("Tabrix.dat.bak");
    WriteBytes(from, "ours");
    if (c.taken) WriteBytes(to, "theirs");
    errno = 0;
    const int result = c.rename(from.c_str(), to.c_str());
    if (c.taken) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(ReadBytes(to), "theirs") << "the other program's file is kept";
      EXPECT_EQ(ReadBytes(from), "ours");
    } else {
      EXPECT_EQ(result, 0) << "a link that worked is no failure";
      EXPECT_EQ(ReadBytes(to), "ours");
      EXPECT_FALSE(std::filesystem::exists(from));
    }
  }
}

TEST(ResolveLinks, ALoopOfLinksEndsInELOOP) {
  TempDir dir;
  const std::string a = dir.File("a"), b = dir.File("b");
  ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
  std::string path;
  EXPECT_EQ(ResolveLinks(a, SystemFileCalls(), path), ELOOP);
  ASSERT_EQ(::symlink("self", dir.File("self").c_str()), 0);
  EXPECT_EQ(ResolveLinks(dir.File("self"), SystemFileCalls(), path), ELOOP);
}
