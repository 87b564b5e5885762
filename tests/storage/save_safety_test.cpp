// The save's promises: the crash-safe order of its calls, a fault at any call
// reported with its code and no file lost, the in-place rewrite where a new
// file cannot keep the owner or cannot be made, and read-only files refused
// for every user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "as_nobody.h"
#include "database_file.h"
#include "error_code.h"
#include "faulty_file_calls.h"
#include "in_out_error.h"
#include "left_behind.h"
#include "record_table.h"
#include "table_rows.h"
#include "temp_dir.h"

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
//   - a folder that refuses the new file (EACCES, EPERM): the file is
//     rewritten in place, and the save succeeds.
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
          planned.kind == "mkostemp" && (errnoValue == EACCES || errnoValue == EPERM);
      if (k - 1 == probeClose || fallsBackInPlace) {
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
