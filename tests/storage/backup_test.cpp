// The copy a save keeps of content the window did not load: after a load
// that failed part-way or could not read the file, and when another program
// changed the file since the window last loaded or saved it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "database_file.h"
#include "error_code.h"
#include "faulty_file_calls.h"
#include "in_out_error.h"
#include "known_file.h"
#include "left_behind.h"
#include "record_table.h"
#include "table_rows.h"
#include "temp_dir.h"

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
    int failAt;  // call of the load that fails
    int failErrno;
  };
  const Case cases[] = {
      {"the open fails: nothing read", 1, EMFILE},
      {"a read fails part-way: part of the list read", 4, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("Tabrix.dat");
    WriteBytes(file, TheirBytes());
    RecordTable table;
    KnownFile known;
    FaultyFileCalls calls;
    calls.failAt = c.failAt;
    calls.failErrno = c.failErrno;
    EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, file, known, calls); }),
              InOutCodeFromErrno(c.failErrno));
    ASSERT_TRUE(calls.failed);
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
  failing.failAt = 1;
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

TEST(Backup, AFileCreatedElsewhereAfterAStartWithoutFileIsKeptAndAnOldCopyReplaced) {
  TempDir dir;
  const std::string file = dir.File("Tabrix.dat");
  WriteBytes(file + ".bak", "an older copy\r\n");
  chmod((file + ".bak").c_str(), 0644);
  RecordTable table;
  KnownFile known;
  EXPECT_EQ(ErrorCodeOf([&] { LoadBase(table, file, known); }), kFileNotFound);
  WriteBytes(file, "theirs\r\n");
  chmod(file.c_str(), 0600);
  SaveBase(table, file, known);
  EXPECT_EQ(ReadBytes(file + ".bak"), "theirs\r\n");
  struct stat info {};
  stat((file + ".bak").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the copy is as private as the list";
  EXPECT_EQ(dir.EntryCount(), 2u);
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
