// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The layer below the file services: the no-replace rename's fallbacks,
// a link's final target, and folders of this user's only.
#include "util/file_calls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "util/file_path.h"
#include "util/private_folder.h"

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
  // symlink() does not need its target to exist, so a can point at b before b is made.
  ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
  std::string path;
  EXPECT_EQ(ResolveLinks(a, SystemFileCalls(), path), ELOOP);
  // A relative target is joined to its link's folder, so each hop leads back to the same link
  // until the hop limit ends it.
  ASSERT_EQ(::symlink("self", dir.File("self").c_str()), 0);
  EXPECT_EQ(ResolveLinks(dir.File("self"), SystemFileCalls(), path), ELOOP);
}

// A private folder over whatever is at its name: made, made this user's
// only where others could enter it, refused with the true reason where it
// is a file, a link or another user's.
TEST(PrivateFolder, WhatIsThereIsMadePrivateOrRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> setUp;
    int error;
    const char* trouble;  // the start of the reason's words; "" when made
  };
  const Case cases[] = {
      {"nothing there", [](const std::string&) {}, 0, ""},
      {"a folder of this user's that all may enter (a tmpfs of mode 1777)",
       [](const std::string& folder) {
         ::mkdir(folder.c_str(), 01777);
         ::chmod(folder.c_str(), 01777);
       },
       0, ""},
      {"a file", [](const std::string& folder) { WriteBytes(folder, "x"); }, ENOTDIR,
       "is a file, not a folder"},
      {"a file on the way",
       [](const std::string& folder) {
         ::rmdir(DirectoryOf(folder).c_str());
         WriteBytes(DirectoryOf(folder), "x");
       },
       ENOTDIR, "cannot be made: "},
      {"a link to a folder",
       [](const std::string& folder) {
         ::mkdir((folder + ".real").c_str(), 0700);
         ::symlink((folder + ".real").c_str(), folder.c_str());
       },
       ENOTDIR, "is a symbolic link, not a folder"},
      {"a folder of another user's",
       [](const std::string& folder) {
         ::mkdir(folder.c_str(), 0700);
         if (::geteuid() == 0) ::chown(folder.c_str(), 65534, 65534);
       },
       EACCES, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == EACCES && ::geteuid() != 0) {
      std::printf("skipped: %s needs root to give a folder to another user\n", c.name);
      continue;
    }
    TempDir dir;
    ::mkdir(dir.File("state").c_str(), 0700);
    const std::string folder = dir.File("state/tabrix");
    c.setUp(folder);
    const int error = MakePrivateFolder(folder, SystemFileCalls());
    EXPECT_EQ(error, c.error) << std::strerror(error);
    if (error == 0) {
      struct stat info {};
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0700u) << "others may still enter it";
    } else {
      const std::string trouble = PrivateFolderTrouble(folder, error, SystemFileCalls());
      EXPECT_TRUE(trouble.starts_with(c.trouble)) << trouble;
      if (std::string_view(c.name) == "a file on the way") {
        EXPECT_NE(trouble.find(DirectoryOf(folder)), std::string::npos) << trouble;
      }
    }
  }
}
