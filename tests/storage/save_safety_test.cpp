// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The save's promises: the crash-safe order of its calls, a fault at any call
// reported with its code and no file lost, the in-place rewrite where a new
// file cannot keep the owner or cannot be made, and read-only files refused
// for every user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "storage/database_file.h"
#include "storage/in_out_error.h"
#include "table/record_table.h"
#include "tests/support/as_nobody.h"
#include "tests/support/error_code.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/left_behind.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kOldBytes = "old content\r\n";

// A table whose file takes several blocks, so that writes come in pieces.
void FillLargeTable(RecordTable& table) {
  Fill(table, Rows(20000, std::vector<std::string>{"surname", "name", "", "12-34", "street 5"}));
}

// Index of the first call in `log` from `from` on that matches, or -1.
template <typename Match>
int Find(const std::vector<FileCall>& log, Match match, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i) {
    if (match(log[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

auto Kind(const std::string& kind, int fd) {
  return [kind, fd](const FileCall& call) { return call.kind == kind && call.fd == fd; };
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

}  // namespace

TEST(SaveOrder, NewFileWrittenFlushedAndClosedBeforeTheRenameThenTheFolderFlushed) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, kOldBytes);
  RecordTable table;
  FillLargeTable(table);
  FaultyFileCalls calls;
  SaveBase(table, file, calls);
  ASSERT_EQ(ReadBytes(file), FormatRecords(table));
  ExpectNothingLeftBehind(calls, dir.Path());
  const std::vector<FileCall>& log = calls.log;

  const int create = Find(log, [](const FileCall& c) { return c.kind == "mkostemp"; });
  ASSERT_GE(create, 0);
  const int temp = static_cast<int>(log[create].result);
  const std::string tempPath = log[create].path;
  int lastWrite = -1;
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    const FileCall& call = log[static_cast<std::size_t>(i)];
    if (call.kind == "write") {
      EXPECT_EQ(call.fd, temp) << "a write to another file than the new one, call " << i;
      EXPECT_GT(i, create);
      lastWrite = i;
    }
    if (call.kind == "open" && call.path == file) {
      EXPECT_FALSE(call.flags & O_TRUNC) << "the old file is cut, call " << i;
    }
    EXPECT_NE(call.kind, "ftruncate") << "the old file is cut, call " << i;
  }
  ASSERT_GT(lastWrite, create);
  const int sync = Find(log, Kind("fsync", temp), lastWrite);
  ASSERT_GT(sync, lastWrite) << "the new file is not flushed after its last write";
  const int close = Find(log, Kind("close", temp), sync);
  ASSERT_GT(close, sync) << "the new file is not closed after its flush";
  const int rename = Find(log, [&](const FileCall& c) { return c.kind == "rename"; });
  ASSERT_GT(rename, close) << "renamed before the new file was flushed and closed";
  EXPECT_EQ(log[rename].path, tempPath);
  EXPECT_EQ(log[rename].to, file);
  const int dirOpen = Find(
      log, [](const FileCall& c) { return c.kind == "open" && (c.flags & O_DIRECTORY); }, rename);
  ASSERT_GT(dirOpen, rename) << "the folder is not opened after the rename";
  EXPECT_EQ(log[dirOpen].path, dir.Path().string());
  const int dirFd = static_cast<int>(log[dirOpen].result);
  EXPECT_GT(Find(log, Kind("fsync", dirFd), dirOpen), dirOpen) << "the folder is not flushed";
}

// For a fault at every call of a save: the save reports it with the code of
// the error, the file holds the old bytes (the new ones once the rename has
// happened), no temporary file is left, and the next save works. A save that
// reports success must have put the new bytes in place. Exceptions, each
// with its reason:
//   - the close of the descriptor that only probed the old file: nothing was
//     written through it, so the save goes on and succeeds;
//   - a folder that refuses the new file (EACCES, EPERM), or old attributes
//     that cannot be read: the file is rewritten in place, and the save
//     succeeds;
//   - the lock on the new file, which only tells other saves that it is in
//     use: the save goes on without it;
//   - the look at the file once it is in place, which only refreshes what
//     the window knows of it.
TEST(SaveFaults, AFaultAtAnyCallIsReportedWithItsCodeAndLosesNothing) {
  RecordTable table;
  FillLargeTable(table);
  const std::string newBytes = FormatRecords(table);

  FaultyFileCalls probe;
  {
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), kOldBytes);
    SaveBase(table, dir.File("Tabrix.dat"), probe);
  }
  const std::vector<FileCall> sequence = probe.log;
  const int probeOpen = Find(sequence, [](const FileCall& c) { return c.kind == "open"; });
  ASSERT_GE(probeOpen, 0);
  const int probeClose =
      Find(sequence, Kind("close", static_cast<int>(sequence[probeOpen].result)));
  const int rename = Find(sequence, [](const FileCall& c) { return c.kind == "rename"; });
  ASSERT_GE(probeClose, 0);
  ASSERT_GT(rename, probeClose);

  int injected = 0;
  for (int errnoValue : {EIO, ENOSPC, EACCES, EDQUOT}) {
    for (int k = 1; k <= static_cast<int>(sequence.size()); ++k) {
      const FileCall& planned = sequence[static_cast<std::size_t>(k - 1)];
      if (planned.kind == "unlink") continue;  // only after a fault
      SCOPED_TRACE("call " + std::to_string(k) + " (" + planned.kind + "), errno " +
                   std::to_string(errnoValue));
      TempDir dir;
      const std::string file = dir.File("Tabrix.dat");
      WriteBytes(file, kOldBytes);
      FaultyFileCalls calls;
      calls.failAt = k;
      calls.failErrno = errnoValue;
      const int code = ErrorCodeOf([&] { SaveBase(table, file, calls); });
      ASSERT_TRUE(calls.failed);
      ++injected;
      const bool fallsBackInPlace =
          (planned.kind == "mkostemp" && (errnoValue == EACCES || errnoValue == EPERM)) ||
          planned.kind == "flistxattr";
      const bool harmless = k - 1 == probeClose || planned.kind == "flock" ||
                            planned.kind == "opendir" ||
                            (planned.kind == "lstat" && k - 1 > rename);
      if (harmless || fallsBackInPlace) {
        EXPECT_EQ(code, kNoError);
        EXPECT_EQ(ReadBytes(file), newBytes) << "success reported, new bytes not in place";
      } else {
        EXPECT_EQ(code, InOutCodeFromErrno(errnoValue)) << "the fault is not reported";
        const std::string& expected = k - 1 > rename ? newBytes : kOldBytes;
        EXPECT_EQ(ReadBytes(file), expected) << "file damaged or replaced";
      }
      EXPECT_EQ(dir.EntryCount(), 1u) << "a temporary file was left behind";
      ExpectNothingLeftBehind(calls, dir.Path());
      SaveBase(table, file);  // the program goes on working
      EXPECT_EQ(ReadBytes(file), newBytes);
    }
  }
  std::cout << "save: " << injected << " faults injected at " << sequence.size()
            << " calls, each reported or harmless\n";
}

// The in-place rewrite, reached here by a folder that refuses new files:
// every fault is reported with its code; one before the first byte is
// written leaves the old bytes.
TEST(SaveFaults, InPlaceRewriteReportsEveryFault) {
  RecordTable table;
  FillLargeTable(table);
  const std::string newBytes = FormatRecords(table);
  FaultyFileCalls probe;
  probe.alwaysFail["mkostemp"] = EACCES;
  {
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), kOldBytes);
    SaveBase(table, dir.File("Tabrix.dat"), probe);
    ASSERT_EQ(ReadBytes(dir.File("Tabrix.dat")), newBytes);
  }
  const std::vector<FileCall> sequence = probe.log;
  const int create = Find(sequence, [](const FileCall& c) { return c.kind == "mkostemp"; });
  const int firstWrite = Find(sequence, [](const FileCall& c) { return c.kind == "write"; });
  ASSERT_GT(firstWrite, create);
  EXPECT_GT(Find(
                sequence, [](const FileCall& c) { return c.kind == "fsync"; }, firstWrite),
            0);

  for (int errnoValue : {EIO, ENOSPC}) {
    for (int k = create + 2; k <= static_cast<int>(sequence.size()); ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " (" + sequence[k - 1].kind + "), errno " +
                   std::to_string(errnoValue));
      TempDir dir;
      const std::string file = dir.File("Tabrix.dat");
      WriteBytes(file, kOldBytes);
      FaultyFileCalls calls;
      calls.alwaysFail["mkostemp"] = EACCES;
      calls.failAt = k;
      calls.failErrno = errnoValue;
      EXPECT_EQ(ErrorCodeOf([&] { SaveBase(table, file, calls); }), InOutCodeFromErrno(errnoValue));
      if (k - 1 < firstWrite) {
        EXPECT_EQ(ReadBytes(file), kOldBytes);
      }
      EXPECT_EQ(dir.EntryCount(), 1u);
      ExpectNothingLeftBehind(calls, dir.Path());
    }
  }
}

TEST(SaveAccess, AFileWithoutWriteBitsIsReadOnlyForEveryUser) {
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "as nobody" : "as this user");
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, kOldBytes);
    chmod(file.c_str(), 0444);
    auto saveAndLoad = [&] {
      RecordTable table;
      Fill(table, {{"new"}});
      if (ErrorCodeOf([&] { SaveBase(table, file); }) != kFileAccessDenied) return 1;
      if (ErrorCodeOf([&] { LoadBase(table, file); }) != kFileAccessDenied) return 2;
      if (table.Cell(1, 1) != "new") return 3;  // the failed load read nothing
      return 0;
    };
    const int status = asNobody ? AsNobody(saveAndLoad) : saveAndLoad();
    if (status == kCouldNotDropPrivileges)
      GTEST_SKIP() << "cannot become the unprivileged user nobody";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(file), kOldBytes);
    EXPECT_EQ(dir.EntryCount(), 1u);
  }
}

// A writable file that the user does not own, in a folder where the save
// cannot make a file that keeps that owner, is rewritten in place: it loads
// and it saves, and keeps its inode, owner and mode.
TEST(SaveAccess, AFileOfAnotherOwnerIsRewrittenInPlace) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a file to another user than the tester";
  struct Case {
    const char* name;
    std::filesystem::perms folder;
  };
  const Case cases[] = {
      {"folder the user cannot write", std::filesystem::perms(0755)},
      {"folder the user can write: the new file could not keep the owner",
       std::filesystem::perms(0777)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::permissions(dir.Path(), c.folder);
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, "a long old line that is longer than the new content\r\n");
    chmod(file.c_str(), 0666);
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    const struct stat before = StatOf(file);
    std::string saved;
    const int status = AsNobody([&] {
      RecordTable table;
      FaultyFileCalls calls;
      if (ErrorCodeOf([&] { LoadBase(table, file, calls); }) != kNoError) return 1;
      table.SetCell(2, 1, "x");
      if (ErrorCodeOf([&] { SaveBase(table, file, calls); }) != kNoError) return 2;
      if (!LeftBehind(calls, dir.Path()).empty()) return 4;
      return ReadBytes(file) == FormatRecords(table) ? 0 : 3;
    });
    if (status == kCouldNotDropPrivileges)
      GTEST_SKIP() << "cannot become the unprivileged user nobody";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(file), "a x old line that \r\n");  // and cut to its new length
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(dir.EntryCount(), 1u);
  }
}

// A file with several names is rewritten in place, so that every name
// shows the saved list, as one file.
TEST(SaveIdentity, AHardLinkedFileKeepsItsInodeAndEveryNameShowsTheSave) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("other"));
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, kOldBytes);
  std::filesystem::create_hard_link(file, dir.File("other/Tabrix.dat"));
  const struct stat before = StatOf(file);
  RecordTable table;
  Fill(table, {{"saved", "through", "one", "name"}});
  FaultyFileCalls calls;
  SaveBase(table, file, calls);
  ExpectNothingLeftBehind(calls, dir.Path());
  EXPECT_EQ(StatOf(file).st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(file), FormatRecords(table));
  EXPECT_EQ(ReadBytes(dir.File("other/Tabrix.dat")), FormatRecords(table));
}

namespace {

// An access control list in the kernel's format of the
// system.posix_acl_access attribute: the owner rw, user `uid` rw, the group
// r, the mask rw, others nothing.
std::string AccessListGranting(uid_t uid) {
  std::string bytes;
  auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    bytes.append(reinterpret_cast<const char*>(&tag), 2);
    bytes.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);                    // the format's version
  entry(0x01, 6, 0xFFFFFFFF);  // the owner
  entry(0x02, 6, uid);         // a named user
  entry(0x04, 4, 0xFFFFFFFF);  // the owning group
  entry(0x10, 6, 0xFFFFFFFF);  // the mask
  entry(0x20, 0, 0xFFFFFFFF);  // others
  return bytes;
}

std::string AttributeOf(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return "(none: errno " + std::to_string(errno) + ")";
  value.resize(static_cast<std::size_t>(size));
  return value;
}

}  // namespace

// The replacement carries the old file's extended attributes over: a user
// attribute and an access control list survive a save.
TEST(SaveIdentity, ExtendedAttributesAndAnAccessListSurviveASave) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, kOldBytes);
  chmod(file.c_str(), 0660);
  const std::string note = "the group's own list";
  if (setxattr(file.c_str(), "user.tabrix.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system takes no user attributes (errno " << errno
                 << ")";
  }
  const std::string acl = AccessListGranting(65534);
  const bool withAcl =
      setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const std::string aclBefore = withAcl ? AttributeOf(file, "system.posix_acl_access") : "";
  RecordTable table;
  Fill(table, {{"attributes", "kept"}});
  FaultyFileCalls calls;
  SaveBase(table, file, calls);
  ExpectNothingLeftBehind(calls, dir.Path());
  EXPECT_EQ(ReadBytes(file), FormatRecords(table));
  EXPECT_EQ(AttributeOf(file, "user.tabrix.note"), note);
  if (withAcl) {
    EXPECT_EQ(AttributeOf(file, "system.posix_acl_access"), aclBefore);
  } else {
    std::cout << "the access control list part skipped: the file system takes none\n";
  }
  // Where the new file cannot take them, the old file is rewritten in place
  // and so keeps them.
  const struct stat before = StatOf(file);
  FaultyFileCalls refusing;
  refusing.alwaysFail["fsetxattr"] = ENOTSUP;
  table.SetCell(1, 1, "in place");
  SaveBase(table, file, refusing);
  ExpectNothingLeftBehind(refusing, dir.Path());
  EXPECT_EQ(StatOf(file).st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(file), FormatRecords(table));
  EXPECT_EQ(AttributeOf(file, "user.tabrix.note"), note);
}

// The temporary files that killed saves left are removed by the next save:
// only this user's, only those no save holds locked, only those that have
// not changed for a while.
TEST(SaveLitter, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, kOldBytes);
  auto temporary = [&](const std::string& name, bool old) {
    std::string path = dir.File(name);
    WriteBytes(path, "a killed save's bytes");
    if (old) {
      const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      utimensat(AT_FDCWD, path.c_str(), hourAgo, 0);
    }
    return path;
  };
  const std::string killed1 = temporary(".tabrix-save-AAAAAA", true);
  const std::string killed2 = temporary(".tabrix-save-BBBBBB", true);
  const std::string fresh = temporary(".tabrix-save-CCCCCC", false);
  const std::string held = temporary(".tabrix-save-DDDDDD", true);
  const std::string foreign = temporary(".tabrix-save-EEEEEE", true);
  const std::string unlike = temporary(".tabrix-save-FFFFFFF", true);  // not the program's name
  const bool asRoot = getuid() == 0;
  if (asRoot) {
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  // A save going on elsewhere holds its file locked.
  const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  RecordTable table;
  Fill(table, {{"new"}});
  FaultyFileCalls calls;
  SaveBase(table, file, calls);
  // Some temporary files stay here by design: only the descriptors count.
  EXPECT_EQ(calls.openDescriptors, std::set<int>{});
  EXPECT_EQ(calls.closeFaults, std::vector<std::string>{});
  close(holder);

  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(killed1));
  EXPECT_FALSE(fs::exists(killed2));
  EXPECT_TRUE(fs::exists(fresh)) << "a file that may be a save just starting";
  EXPECT_TRUE(fs::exists(held)) << "a save that is going on";
  if (asRoot) {
    EXPECT_TRUE(fs::exists(foreign)) << "another user's";
  }
  EXPECT_TRUE(fs::exists(unlike));
  EXPECT_EQ(ReadBytes(file), FormatRecords(table));
}

// A table that cannot be saved where it belongs is written to a file of its
// own among the user's data: crash-safe, private, never replacing one.
TEST(SaveRecovery, TheTableGoesToANewPrivateFileEachTime) {
  TempDir dir;
  const std::string data = dir.File("share/tabrix");
  RecordTable table;
  Fill(table, {{"unsaved", "edits"}, {"second"}});
  FaultyFileCalls calls;
  const std::string first = SaveRecovery(table, dir.File("gone/Tabrix.dat"), data, calls);
  const std::string second = SaveRecovery(table, dir.File("gone/Tabrix.dat"), data, calls);
  ExpectNothingLeftBehind(calls, data + "/recovered");
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(ReadBytes(path), FormatRecords(table)) << path;
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
    EXPECT_TRUE(std::filesystem::path(path).filename().string().ends_with("Z.dat") ||
                path.ends_with(".dat.2"))
        << path;
  }
  EXPECT_EQ(StatOf(data + "/recovered").st_mode & 07777, 0700u);
  EXPECT_EQ(ErrorCodeOf([&] { SaveRecovery(table, "Tabrix.dat", "", calls); }), kFileNotFound)
      << "no data folder";
}
