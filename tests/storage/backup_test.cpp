// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copy a save keeps of content the window did not load: after a load
// that failed part-way or could not read the file, and when another program
// changed the file since the window last loaded or saved it.
#include "storage/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "storage/database_file.h"
#include "storage/in_out_error.h"
#include "storage/known_file.h"
#include "table/record_table.h"
#include "tests/support/as_nobody.h"
#include "tests/support/error_code.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/left_behind.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A file of several blocks, so that a read can fail part-way.
const std::string& TheirBytes() {
  static const std::string bytes = NumberedLines(60000, "theirs ");
  return bytes;
}

}  // namespace

TEST(Backup, AFailedLoadMakesTheNextSaveKeepTheFile) {
  struct Case {
    const char* name;
    const char* kind;  // the call of the load that fails: the first open, the second read
    int n;
    int failErrno;  // 0: the n-th read throws std::bad_alloc, as memory running out would
  };
  const Case cases[] = {
      {"the open fails: nothing read", "open", 1, EMFILE},
      {"a read fails part-way: part of the list read", "read", 2, EIO},
      {"memory runs out part-way: an error that is no input or output error", "read", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, TheirBytes());
    RecordTable table;
    KnownFile known;
    FaultyFileCalls calls;
    if (c.failErrno != 0) {
      calls.FailNth(c.kind, c.n, c.failErrno);
      EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, file, known, calls); }),
                InOutCodeFromErrno(c.failErrno));
      ASSERT_TRUE(calls.failed);
    } else {
      calls.outOfMemoryAtRead = c.n;
      EXPECT_THROW(LoadBase(table, file, known, calls), std::bad_alloc);
    }
    ExpectNothingLeftBehind(calls, dir.Path());

    SaveBase(table, file, known);  // the close
    EXPECT_EQ(ReadBytes(file + ".bak"), TheirBytes());
    EXPECT_EQ(ReadBytes(file), FormatRecords(table));
    EXPECT_EQ(dir.EntryCount(), 2u);

    // Once saved, the file is the window's own again: no new copy.
    table.SetCell(1, 1, "edited");
    SaveBase(table, file, known);
    EXPECT_EQ(ReadBytes(file + ".bak"), TheirBytes());
    EXPECT_EQ(ReadBytes(file), FormatRecords(table));
  }
}

TEST(Backup, NoCopyAfterAGoodLoadOrAMissingFile) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  RecordTable table;
  KnownFile known;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, file, known); }), kFileNotFound);
  SaveBase(table, file, known);
  EXPECT_FALSE(Exists(file + ".bak"));

  // A failed load, then a good one: the good one clears the condition.
  FaultyFileCalls failing;
  failing.FailNth("open", 1);
  EXPECT_NE(ErrorCodeOf([&] { LoadBase(table, file, known, failing); }), kNoError);
  LoadBase(table, file, known);
  table.SetCell(1, 1, "changed");
  SaveBase(table, file, known);
  EXPECT_FALSE(Exists(file + ".bak"));
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(Backup, AFileChangedElsewhereSinceTheLoadIsKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> change;  // what the other program does
    bool kept;
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, false},
      {"replaced by another file (an editor's save)",
       [](const std::string& file) {
         WriteBytes(file + ".new", "theirs\r\n");
         std::filesystem::rename(file + ".new", file);
       },
       true},
      {"rewritten in place with another size",
       [](const std::string& file) { WriteBytes(file, "theirs, longer\r\n"); }, true},
      {"rewritten in place with the same size, later",
       [](const std::string& file) {
         WriteBytes(file, "mine\r\n");
         const struct timespec later[2] = {{0, UTIME_OMIT}, {4000000000, 0}};
         utimensat(AT_FDCWD, file.c_str(), later, 0);
       },
       true},
      {"deleted", [](const std::string& file) { std::filesystem::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, "mine\r\n");
    RecordTable table;
    KnownFile known;
    LoadBase(table, file, known);
    c.change(file);
    const std::string theirs = Exists(file) ? ReadBytes(file) : "";
    table.SetCell(2, 1, "edited");
    SaveBase(table, file, known);
    EXPECT_EQ(ReadBytes(file), FormatRecords(table));
    EXPECT_EQ(Exists(file + ".bak"), c.kept);
    if (c.kept) {
      EXPECT_EQ(ReadBytes(file + ".bak"), theirs);
    }
  }
}

TEST(Backup, AFileCreatedElsewhereAfterAStartWithoutFileIsKeptBesideAnOlderCopy) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file + ".bak", "an older copy\r\n");
  chmod((file + ".bak").c_str(), 0444);  // read-only: never in the way, as it is never replaced
  RecordTable table;
  KnownFile known;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, file, known); }), kFileNotFound);
  WriteBytes(file, "theirs\r\n");
  chmod(file.c_str(), 0600);
  SaveBase(table, file, known);
  EXPECT_EQ(ReadBytes(file + ".bak"), "an older copy\r\n");
  EXPECT_EQ(ReadBytes(file + ".bak.2"), "theirs\r\n");
  struct stat info {};
  stat((file + ".bak.2").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the copy is as private as the list";
  EXPECT_EQ(dir.EntryCount(), 3u);
}

// Every save that has to keep the file keeps it under a name of its own,
// the newest the highest, also past a gap in the numbers.
TEST(Backup, EachBackupTakesTheNextFreeName) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, "first\r\n");
  RecordTable table;
  KnownFile known;
  LoadBase(table, file, known);
  for (const char* theirs : {"second\r\n", "third!\r\n", "fourth\r\n"}) {
    WriteBytes(file, theirs);  // another program, each time before the save
    SaveBase(table, file, known);
  }
  EXPECT_EQ(ReadBytes(file + ".bak"), "second\r\n");
  EXPECT_EQ(ReadBytes(file + ".bak.2"), "third!\r\n");
  EXPECT_EQ(ReadBytes(file + ".bak.3"), "fourth\r\n");
  EXPECT_EQ(dir.EntryCount(), 4u);

  std::filesystem::remove(file + ".bak.2");
  WriteBytes(file, "fifth\r\n");
  SaveBase(table, file, known);
  EXPECT_EQ(ReadBytes(file + ".bak.4"), "fifth\r\n")
      << "a gap is not filled: the newest is the highest";
  EXPECT_EQ(ReadBytes(file), FormatRecords(table));
}

// Your own save is never taken for a change elsewhere (a rename changes
// the file's change time), while a rewrite that sets the modification time
// back is.
TEST(Backup, TheChangeTimeTellsARewriteWithItsTimeSetBack) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file, "mine\r\n");
  RecordTable table;
  KnownFile known;
  LoadBase(table, file, known);
  table.SetCell(1, 1, "ours");
  SaveBase(table, file, known);
  table.SetCell(1, 1, "ourz");
  SaveBase(table, file, known);
  EXPECT_FALSE(Exists(file + ".bak")) << "our own save taken for another program's";

  struct stat before {};
  stat(file.c_str(), &before);
  std::string theirs = ReadBytes(file);
  theirs[0] = 'T';  // the same size
  WriteBytes(file, theirs);
  const struct timespec back[2] = {before.st_atim, before.st_mtim};  // touch -r
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), back, 0), 0);
  table.SetCell(1, 1, "final");
  SaveBase(table, file, known);
  EXPECT_EQ(ReadBytes(file + ".bak"), theirs);
}

// Where the list's folder refuses a new file (the list rewritten in place)
// and the list changed elsewhere, the backup goes to the user's data folder
// and the save goes on; only where that fails too, the save fails, says
// why, and leaves the file alone.
TEST(Backup, WhereTheFolderRefusesTheBackupTheDataFolderTakesIt) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make a folder the tester cannot write";
  for (const bool dataFolderUsable : {true, false}) {
    SCOPED_TRACE(dataFolderUsable ? "a data folder" : "no usable data folder");
    TempDir dir;
    std::filesystem::create_directory(dir.File("list"));
    std::filesystem::create_directory(dir.File("home"));
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir.File("list"), std::filesystem::perms(0755));
    std::filesystem::permissions(dir.File("home"),
                                 std::filesystem::perms(dataFolderUsable ? 0777 : 0755));
    const std::string file = dir.File("list/Tabrix.dat");
    WriteBytes(file, "mine\r\n");
    chmod(file.c_str(), 0666);
    const std::string data = dir.File("home/share/tabrix");
    const std::string theirs = "theirs, written meanwhile\r\n";
    std::string message;
    const int status = AsNobody([&] {
      RecordTable table;
      KnownFile known;
      if (ErrorCodeOf([&] { LoadBase(table, file, known); }) != kNoError) return 1;
      WriteBytes(file, theirs);
      table.SetCell(2, 1, "edited");
      FaultyFileCalls calls;
      int code = kNoError;
      try {
        SaveBase(table, file, known, calls, data);
      } catch (const EInOutError& error) {
        code = error.ErrorCode();
        if (std::string(error.what()) != "No backup of the list could be kept: File access denied")
          return 5;
      }
      if (!LeftBehind(calls, dir.File("list")).empty()) return 4;
      if (dataFolderUsable)
        return code == kNoError && ReadBytes(file) == FormatRecords(table) ? 0 : 2;
      return code == kFileAccessDenied ? 0 : 3;
    });
    if (status == kCouldNotDropPrivileges)
      GTEST_SKIP() << "cannot become the unprivileged user nobody";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Exists(file + ".bak"));
    if (dataFolderUsable) {
      const std::string backups = data + "/backups";
      ASSERT_TRUE(std::filesystem::is_directory(backups));
      EXPECT_EQ(std::filesystem::status(backups).permissions(), std::filesystem::perms(0700));
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(backups)) {
        names.push_back(entry.path().filename().string());
      }
      ASSERT_EQ(names.size(), 1u);
      std::string expectedStart = dir.File("list/Tabrix.dat.");
      std::replace(expectedStart.begin(), expectedStart.end(), '/', '%');
      EXPECT_TRUE(names[0].starts_with(expectedStart)) << names[0];
      EXPECT_TRUE(names[0].ends_with("Z.bak")) << names[0];
      EXPECT_EQ(ReadBytes(backups + "/" + names[0]), theirs);
    } else {
      EXPECT_EQ(ReadBytes(file), theirs) << "the save went on without a backup";
    }
  }
}

// A save that has to keep a copy never replaces the file without it: for a
// fault at any call, either an error is reported and the file keeps its
// content or the copy holds it.
TEST(Backup, AFaultWhileKeepingTheCopyNeverLosesTheirContent) {
  RecordTable table;
  Fill(table, {{"mine"}});
  FaultyFileCalls probe;
  {
    TempDir dir;
    WriteBytes(dir.File("Tabrix.dat"), TheirBytes());
    KnownFile known;
    known.LoadFailed();
    SaveBase(table, dir.File("Tabrix.dat"), known, probe);
  }
  for (int k = 1; k <= probe.calls; ++k) {
    if (probe.log[static_cast<std::size_t>(k - 1)].kind == "unlink") continue;
    SCOPED_TRACE("call " + std::to_string(k) + " (" + probe.log[k - 1].kind + ")");
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, TheirBytes());
    KnownFile known;
    known.LoadFailed();
    FaultyFileCalls calls;
    calls.failAt = k;
    const int code = ErrorCodeOf([&] { SaveBase(table, file, known, calls); });
    ExpectNothingLeftBehind(calls, dir.Path());
    const std::string now = ReadBytes(file);
    if (now != TheirBytes()) {
      EXPECT_EQ(ReadBytes(file + ".bak"), TheirBytes()) << "replaced without the copy";
      EXPECT_EQ(now, FormatRecords(table));
    } else {
      EXPECT_NE(code, kNoError) << "success reported, but nothing saved";
    }
  }
}

namespace {

// File calls over a file system that keeps a file's attributes for a while
// (SSHFS, NFS, SMB): while frozen, every stat of the list gives what it gave
// when frozen, whatever another program has done to the file since.
class CachedAttributes : public FileCalls {
 public:
  explicit CachedAttributes(std::string file) : file_(std::move(file)) {}
  void Freeze() {
    frozen_ = {};
    ::lstat(file_.c_str(), &frozen_);
    isFrozen_ = true;
  }
  int Fstat(int fd, struct stat* info) override {
    const int result = FileCalls::Fstat(fd, info);
    if (result == 0 && isFrozen_ && info->st_ino == frozen_.st_ino) *info = frozen_;
    return result;
  }
  int Lstat(const char* path, struct stat* info) override {
    const int result = FileCalls::Lstat(path, info);
    if (result == 0 && isFrozen_ && path == file_) *info = frozen_;
    return result;
  }

 private:
  std::string file_;
  struct stat frozen_ {};
  bool isFrozen_ = false;
};

}  // namespace

// Another program rewrites the list where the attributes a save compares
// are cached: the stamp shows nothing, the bytes do, and the save keeps the
// other program's list. Where only the attributes are stale (nothing else
// wrote), no copy is made.
TEST(Backup, ARewriteHiddenByCachedAttributesIsStillKept) {
  for (const bool rewritten : {true, false}) {
    SCOPED_TRACE(rewritten ? "rewritten elsewhere" : "not rewritten");
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, "ours\r\n");
    CachedAttributes calls(file);
    RecordTable table;
    KnownFile known;
    LoadBase(table, file, known, calls);
    calls.Freeze();
    if (rewritten) {
      // The same size, in place: through the cache, even the inode is the same.
      const int fd = ::open(file.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "them\r\n", 6), 6);
      ::close(fd);
    }
    table.SetCell(1, 1, "edited");
    SaveBase(table, file, known, calls, dir.File("data"));
    EXPECT_EQ(Exists(file + ".bak"), rewritten);
    if (rewritten) {
      EXPECT_EQ(ReadBytes(file + ".bak"), "them\r\n");
    }
    EXPECT_EQ(ReadBytes(file), FormatRecords(table));
  }
}
