// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The rules a save and a backup follow, over file calls answered from
// memory: which route a save takes (a new file renamed over the old one, or
// the old file rewritten), and the names a backup takes. The kernel's own
// part (what a rename or a flush does) is in save_safety_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/backup.h"
#include "storage/database_file.h"
#include "storage/file_replacement.h"
#include "storage/in_out_error.h"
#include "table/record_table.h"
#include "tests/support/error_code.h"
#include "tests/support/memory_file_calls.h"
#include "tests/support/table_rows.h"

namespace {

constexpr char kList[] = "/group/Tabrix.dat";
constexpr char kOldBytes[] = "old\r\n";

void FillWith(RecordTable& table, const char* text) { Fill(table, {{text, "x"}}); }

}  // namespace

// The crash-safe route (a new inode) wherever the new file can be made just
// like the old one, extended attributes included; the old file rewritten
// where a new one could not keep what it has.
TEST(SaveRoute, ANewFileWhereverItCanBeTheOldOnesEqual) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileCalls&, MemoryFileCalls::Node&)> setUp;
    bool newFile;
  };
  const Case cases[] = {
      {"a plain file", [](MemoryFileCalls&, MemoryFileCalls::Node&) {}, true},
      {"a file with attributes the new file takes",
       [](MemoryFileCalls&, MemoryFileCalls::Node& old) {
         old.attributes["user.note"] = "the group's own";
         old.attributes["system.posix_acl_access"] = std::string("\2\0\0\0", 4);
       },
       true},
      {"a file system without attributes",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node&) { calls.attributesSupported = false; },
       true},
      {"a file system of one mode, no owners and no attributes (FAT)",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node& old) {
         calls.fixedMode = 0700;
         calls.attributesSupported = false;
         old.mode = S_IFREG | 0700;
       },
       true},
      {"an attribute the new file cannot take",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node& old) {
         old.attributes["security.label"] = "kept";
         calls.refusedAttributes.insert("security.label");
       },
       false},
      {"a file of another owner",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node& old) {
         calls.uid = 1000;
         calls.mayChown = false;
         old.uid = 1001;
         old.mode = S_IFREG | 0666;
       },
       false},
      {"a folder that takes no new file",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node& old) {
         calls.uid = 1000;
         old.uid = 1000;
         calls.At("/group")->mode = S_IFDIR | 0555;
       },
       false},
      {"a file with a second name",
       [](MemoryFileCalls& calls, MemoryFileCalls::Node&) {
         calls.AddHardLink(kList, "/group/copy.dat");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileCalls calls;
    calls.AddFolder("/group");
    const auto old = calls.AddFile(kList, kOldBytes, 0640);
    c.setUp(calls, *old);
    const MemoryFileCalls::Node before = *old;
    RecordTable table;
    FillWith(table, "saved");

    ASSERT_NO_THROW(SaveBase(table, kList, calls));
    const auto now = calls.At(kList);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->ino != before.ino, c.newFile);
    EXPECT_EQ(now->bytes, FormatRecords(table));
    EXPECT_EQ(now->mode, before.mode);
    EXPECT_EQ(now->uid, before.uid);
    EXPECT_EQ(now->attributes, before.attributes);
    std::vector<std::string> names;
    calls.ListFolder("/group", names);
    EXPECT_EQ(names.size(), c.name == std::string("a file with a second name") ? 2u : 1u)
        << "a temporary file left";
  }
}

// On a file system that keeps no mode, a refusal to set one is no failure
// only where the new file shows what was asked: a new list takes the mode
// every file there has, a backup the one its list shows; but a new file
// that would show another mode than the list's is refused, the list kept.
TEST(SaveRoute, AModeTheFileSystemCannotHoldIsNotAskedOfIt) {
  struct Case {
    const char* name;
    mode_t listMode;  // 0: no list yet
    bool saved;
  };
  const Case cases[] = {
      {"a new list", 0, true},
      {"a list that shows the one mode", 0700, true},
      {"a list that shows another mode than a new file would", 0644, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileCalls calls;
    calls.AddFolder("/stick");
    calls.attributesSupported = false;
    if (c.listMode != 0) calls.AddFile("/stick/Tabrix.dat", kOldBytes, c.listMode);
    calls.fixedMode = 0700;
    RecordTable table;
    FillWith(table, "saved");
    const int code = ErrorCodeOf([&] { SaveBase(table, "/stick/Tabrix.dat", calls); });
    EXPECT_EQ(code == kNoError, c.saved) << "code " << code;
    const auto now = calls.At("/stick/Tabrix.dat");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->bytes, c.saved ? FormatRecords(table) : std::string(kOldBytes));
    if (!c.saved) {
      EXPECT_EQ(code, 50) << "the request is not supported";
    }
    std::vector<std::string> names;
    calls.ListFolder("/stick", names);
    EXPECT_EQ(names.size(), 1u) << "a temporary file left";
  }
  MemoryFileCalls calls;
  calls.AddFolder("/stick");
  calls.fixedMode = 0700;
  calls.AddFile("/stick/Tabrix.dat", kOldBytes, 0700);
  struct stat list {};
  ASSERT_EQ(calls.Stat("/stick/Tabrix.dat", &list), 0);
  const std::string backup = KeepBackup("/stick/Tabrix.dat", list, calls, "");
  EXPECT_EQ(backup, "/stick/Tabrix.dat.bak");
  EXPECT_EQ(calls.At(backup)->bytes, kOldBytes);
}

// An attribute that another program makes longer between the reading of
// its size and of its value is read again: the save stays crash-safe (a
// new file) and the new file takes the attribute as it is now.
TEST(SaveRoute, AnAttributeThatGrowsWhileItIsReadIsReadAgain) {
  MemoryFileCalls calls;
  calls.AddFolder("/group");
  const auto old = calls.AddFile(kList, kOldBytes, 0640);
  old->attributes["user.note"] = "short";
  bool grown = false;
  calls.beforeGetXattr = [&](MemoryFileCalls::Node& file, const std::string& name,
                             std::size_t size) {
    if (size == 0 || grown) return;
    file.attributes[name] += ", and longer now";
    grown = true;
  };
  RecordTable table;
  FillWith(table, "saved");
  ASSERT_NO_THROW(SaveBase(table, kList, calls));
  ASSERT_TRUE(grown);
  const auto now = calls.At(kList);
  EXPECT_NE(now->ino, old->ino) << "the in-place route, which is not crash-safe";
  EXPECT_EQ(now->attributes.at("user.note"), "short, and longer now");
}

TEST(SaveRoute, AFileNoOneMayWriteIsRefusedAndKept) {
  MemoryFileCalls calls;
  calls.AddFolder("/group");
  calls.AddFile(kList, kOldBytes, 0444);
  RecordTable table;
  FillWith(table, "refused");
  EXPECT_EQ(ErrorCodeOf([&] { SaveBase(table, kList, calls); }), kFileAccessDenied);
  EXPECT_EQ(calls.At(kList)->bytes, kOldBytes);
}

// A symbolic link stays; the file it ends at is replaced, also through a
// relative link and where the target does not exist yet.
TEST(SaveRoute, TheLinksTargetIsReplaced) {
  MemoryFileCalls calls;
  calls.AddFolder("/group");
  calls.AddFolder("/lists");
  calls.AddLink(kList, "real.dat");
  calls.AddLink("/group/real.dat", "/lists/final.dat");
  RecordTable table;
  FillWith(table, "through links");
  SaveBase(table, kList, calls);
  EXPECT_TRUE(S_ISLNK(calls.At(kList)->mode));
  EXPECT_TRUE(S_ISLNK(calls.At("/group/real.dat")->mode));
  ASSERT_NE(calls.At("/lists/final.dat"), nullptr);
  EXPECT_EQ(calls.At("/lists/final.dat")->bytes, FormatRecords(table));
}

// A name under the data folder keeps the end of a longer path: within a
// folder entry's 255 bytes, with the file's own name whole.
TEST(BackupName, ALongPathKeepsItsEndWithinAFolderEntry) {
  const std::string folder = "/no-such-folder-of-tabrix/";  // not resolved: taken as it is
  const std::size_t prefix = folder.size();
  constexpr std::size_t kStampAndEnding = sizeof ".20261217T172714Z" - 1 + 4;  // and ".bak"
  struct Case {
    std::size_t pathLength;
    std::size_t kept;
  };
  for (const Case c : {Case{100, 100}, Case{180, 180}, Case{181, 180}, Case{600, 180}}) {
    SCOPED_TRACE(c.pathLength);
    const std::string path = folder + std::string(c.pathLength - prefix, 'n');
    const std::string name = DataFolderName(path, ".bak");
    ASSERT_EQ(name.size(), c.kept + kStampAndEnding) << name;
    std::string flattened = path;
    for (char& ch : flattened) ch = ch == '/' ? '%' : ch;
    EXPECT_EQ(name.substr(0, c.kept), flattened.substr(flattened.size() - c.kept));
    EXPECT_TRUE(name.ends_with("Z.bak")) << name;
    EXPECT_LE(name.size() + sizeof ".999999" - 1, 255u);
  }
}

// A backup takes the next free name, by the names the folder holds.
TEST(BackupName, TheNextFreeNameFromTheFolder) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "L.bak"},
      {{"L.bak"}, "L.bak.2"},
      {{"L.bak", "L.bak.2", "L.bak.3"}, "L.bak.4"},
      {{"L.bak.7"}, "L.bak.8"},
      {{"L.bak", "L.bak.old", "L.bak.02", "L.bak.x9", "L.bak.", "L.bakery"}, "L.bak.2"},
      // FAT, exFAT and NTFS fold the case: these are the names taken.
      {{"l.BAK"}, "L.bak.2"},
      {{"L.bak", "l.Bak.5"}, "L.bak.6"},
  };
  for (const Case& c : cases) {
    MemoryFileCalls calls;
    calls.AddFolder("/group");
    for (const std::string& name : c.present) calls.AddFile("/group/" + name, "");
    EXPECT_EQ(NextFreeName("/group", "L.bak", calls), c.expected) << c.present.size();
  }
  MemoryFileCalls calls;
  EXPECT_EQ(NextFreeName("/missing", "L.bak", calls), "L.bak") << "a folder that is not there";
}
