// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal of a session's changes: a session that ends without its close
// is completed at the next start, whatever was cut off, never applying a
// torn or damaged record, never overwriting a list changed since.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <thread>

#include "storage/database_file.h"
#include "storage/early_load.h"
#include "storage/in_out_error.h"
#include "storage/journal_completion.h"
#include "storage/journal_format.h"
#include "storage/journal_names.h"
#include "storage/session_journal.h"
#include "table/row_commands.h"
#include "table/sort_by_column.h"
#include "tests/support/faulty_file_calls.h"
#include "tests/support/long_tests.h"
#include "tests/support/memory_file_calls.h"
#include "tests/support/power_cut_file_calls.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

// Paths inside PowerCutFileCalls, not on the real disk. FreshFiles makes just the parents /w, /s
// and /d, so the journal's own folder is not there when a session begins.
constexpr char kList[] = "/w/Tabrix.dat";
constexpr char kJournal[] = "/s/tabrix/list.journal";
constexpr char kData[] = "/d/tabrix";

// Laid out as a save lays it out, so that a list no change reached reads
// as the table's bytes.
const std::string kListBytes =
    "Ivanov  Ivan  Ivanovich  111 Moscow \r\nPetrov  Petr  Petrovich  222 Kiev   \r\n"
    "Sidorov Sidor Sidorovich 333 Minsk  \r\n";

// A session of the window: its table, what it knows of its file, and its
// journal, flushed only when told (so that a test chooses what reaches
// the disk), all on the calls of `files`.
struct Session {
  explicit Session(PowerCutFileCalls& files) : calls(files), journal(kJournal, files, kByCall) {
    try {
      LoadBase(table, kList, known, calls);
    } catch (const EInOutError&) {
    }
    journal.Restart(known, table, FileLoss{});
    table.SetChangeListener(&journal);
  }
  static constexpr SessionJournal::Flushing kByCall = SessionJournal::Flushing::kByCall;

  void Type(int col, int row, const std::string& text) { table.SetCell(col, row, text); }
  // The commands, which the table tells the journal of.
  void Add(int row) {
    table.SetRow(row);
    AddRow(table);
  }
  void Delete(int row) {
    table.SetRow(row);
    DeleteRow(table);
  }
  void Sort(int field) { SortByColumn(table, field); }
  void Save() { journal.Restart(known, table, SaveBaseNoting(table, kList, known, calls, kData)); }
  // A load on command, which starts from the table before it.
  void Load() {
    const bool records = LoadBase(table, kList, known, calls);
    journal.Restart(known, table, records ? std::optional<FileLoss>(FileLoss{}) : std::nullopt);
  }
  // A load on command that fails at the open: the table stays as it was.
  void FailedLoad() {
    const auto list = calls.At(kList);
    const mode_t mode = list->mode;
    list->mode = S_IFREG | 0444;  // the load asks to write: refused
    try {
      LoadBase(table, kList, known, calls);
    } catch (const EInOutError&) {
    }
    list->mode = mode;
    journal.Restart(known, table, std::nullopt);
  }
  std::string Bytes() const { return FormatRecords(table); }

  // Held by reference: the files outlive the session, which lets a test look at the disk and
  // complete the journal once the session is gone.
  PowerCutFileCalls& calls;
  RecordTable table;
  KnownFile known;
  SessionJournal journal;
};

std::unique_ptr<PowerCutFileCalls> FreshFiles(bool withList = true) {
  auto files = std::make_unique<PowerCutFileCalls>();
  files->uid = ::geteuid();
  files->AddFolder("/w");
  files->AddFolder("/s");
  files->AddFolder("/d");
  if (withList) {
    files->AddFile(kList, kListBytes);
    files->OnDisk(kList);
  }
  files->NamesOnDisk();
  return files;
}

// The list's bytes as a save of what a load makes of them writes them.
std::string AsLoaded(const std::string& bytes) {
  TempDir dir;
  WriteBytes(dir.File("list"), bytes);
  RecordTable table;
  LoadBase(table, dir.File("list"));
  return FormatRecords(table);
}

// A missing list gives a text of its own, so that it cannot pass for an empty one.
std::string ListNow(PowerCutFileCalls& files) {
  const auto node = files.At(kList);
  return node ? node->bytes : "<no list>";
}

// The recovery copies kept, beside the list and in the data folder.
std::vector<std::string> RecoveryCopies(PowerCutFileCalls& files) {
  std::vector<std::string> copies, names;
  files.ListFolder("/w", names);
  for (const std::string& name : names) {
    if (name.starts_with("Tabrix.dat.recovered")) copies.push_back("/w/" + name);
  }
  files.ListFolder((std::string(kData) + "/recovered").c_str(), names);
  for (const std::string& name : names) copies.push_back(std::string(kData) + "/recovered/" + name);
  return copies;
}

}  // namespace

TEST(Journal, ASessionThatDidNotCloseIsCompletedIntoTheList) {
  struct Case {
    const char* name;
    bool withList;
    std::function<void(Session&)> work;
  };
  const Case cases[] = {
      {"texts typed into several cells, key by key", true,
       [](Session& s) {
         for (const char* typed : {"A", "Ab", "Abc"}) s.Type(1, 2, typed);
         s.Type(2, 3, "Олег");
         s.Type(5, 1, "");
       }},
      {"rows added, deleted and sorted between the edits", true,
       [](Session& s) {
         s.Add(2);
         s.Type(1, 2, "Zeta");
         s.Sort(1);
         s.Delete(1);
         s.Add(3);
         s.Type(3, 3, "middle");
         s.Sort(4);
       }},
      {"every record deleted, the header unfixed, then a row added", true,
       [](Session& s) {
         for (int i = 0; i < 3; ++i) s.Delete(1);
         s.Add(0);
         s.Type(1, 1, "alone");
       }},
      {"saved once in the middle, then changed again", true,
       [](Session& s) {
         s.Type(1, 1, "before the save");
         s.Save();
         s.Type(1, 2, "after the save");
       }},
      // What the file does not give back of the table saved: the work
      // after the save still lands on the rows it was done on.
      {"saved with rows of no text inside and at the end, then typed into and below them", true,
       [](Session& s) {
         s.Add(2);
         for (int k = 1; k <= 5; ++k) s.Type(k, 4, "");
         s.Save();
         s.Type(1, 3, "Petrova");
         s.Type(2, 2, "filled");
         s.Type(3, 4, "last");
       }},
      {"saved with texts the file changes, then typed on", true,
       [](Session& s) {
         s.Type(3, 1, "a\tb");
         s.Type(2, 2, "x_y");
         s.Type(4, 3, " ");
         s.Save();
         s.Type(3, 1, "a\tbc");
         s.Type(2, 2, "x_yz");
         s.Type(4, 3, " q");
       }},
      {"saved with a line end inside a text, then typed below it", true,
       [](Session& s) {
         s.Type(5, 2, "two\r\nlines");
         s.Save();
         s.Type(1, 3, "after");
       }},
      {"every record emptied and saved, then typed into", true,
       [](Session& s) {
         for (int r = 1; r <= 3; ++r) {
           for (int k = 1; k <= 5; ++k) s.Type(k, r, "");
         }
         s.Save();
         s.Type(1, 2, "back");
       }},
      {"no list at the start: it is made", false,
       [](Session& s) {
         s.Type(1, 1, "first");
         s.Add(1);
         s.Type(2, 1, "second");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = FreshFiles(c.withList);
    std::string expected;
    {
      Session session(*files);
      c.work(session);
      expected = session.Bytes();
      files->Cut([](std::size_t appended) { return appended; });  // killed: the kernel keeps all
    }
    // The session's object is gone as a killed process is: its journal
    // stayed (nothing removed it).
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kSaved) << done.why;
    EXPECT_EQ(ListNow(*files), expected);
    EXPECT_EQ(files->At(kJournal), nullptr) << "the journal's work is done";
    EXPECT_TRUE(RecoveryCopies(*files).empty());
  }
}

// The journal begins again at every save and load; its base is the list's
// digest and what the file does not give back of the table, never the
// table where the file can stand for it.
TEST(Journal, ItsBaseCostsWhatTheFileLosesNotTheTable) {
  std::string list;
  for (int i = 0; i < 20'000; ++i) list += "Name" + std::to_string(i) + " First Middle 1 Town\r\n";
  auto files = FreshFiles();
  files->At(kList)->bytes = list;
  Session session(*files);
  const auto journalBytes = [&] { return files->At(kJournal)->bytes.size(); };
  const std::size_t plain = journalBytes();
  EXPECT_LT(plain, 100u) << "after the start's load";
  session.Add(10'000);
  session.Save();
  EXPECT_LT(journalBytes(), plain + 100) << "a save of the table with one row of no text";
  session.Type(1, 20'001, "Last_one");
  session.Save();
  EXPECT_LT(journalBytes(), plain + 150) << "and a text the file changes";
  session.Delete(10'000);
  session.Load();
  EXPECT_LT(journalBytes(), 100u) << "a load on command of a file with records";
  session.Type(2, 3, "typed");
  const std::string expected = session.Bytes();
  files->Cut([](std::size_t appended) { return appended; });
  EXPECT_EQ(CompleteJournal(kJournal, kList, kData, *files).outcome,
            JournalCompletion::Outcome::kSaved);
  EXPECT_EQ(ListNow(*files), expected);
}

TEST(Journal, AClosedSessionLeavesNothingToComplete) {
  auto files = FreshFiles();
  {
    Session session(*files);
    session.Type(1, 1, "typed");
    // Save comes before Remove. The other way round, a session ending between the two would leave
    // neither a journal nor a list with the change.
    session.Save();
    session.journal.Remove();
  }
  EXPECT_EQ(files->At(kJournal), nullptr);
  const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
  EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kNothing);
}

TEST(Journal, AKeyInALongCellCostsTheKeyNotTheCell) {
  auto files = FreshFiles();
  Session session(*files);
  // 262,144 bytes. Writing the whole cell for each of the 100 keys would add some 26 MB to the
  // journal, while the limit below allows about 4 KB in all.
  std::string text(1 << 18, 'x');
  session.Type(1, 1, text);
  // Taken after the first text, whose full length has to be written once and must not count
  // towards the keys.
  const std::size_t before = files->At(kJournal)->bytes.size();
  constexpr int kKeys = 100;
  for (int key = 0; key < kKeys; ++key) {
    // In the middle there is old text on both sides of the key, so a record is short only if it
    // leaves out what stayed the same before and after it.
    text.insert(text.size() / 2, 1, 'k');  // typed in the middle
    session.Type(1, 1, text);
  }
  const std::size_t perKey = (files->At(kJournal)->bytes.size() - before) / kKeys;
  EXPECT_LE(perKey, 40u) << "bytes a key";
  files->Cut([](std::size_t appended) { return appended; });
  // Small records are not enough: put together, they must also give the whole cell back.
  EXPECT_EQ(CompleteJournal(kJournal, kList, kData, *files).outcome,
            JournalCompletion::Outcome::kSaved);
  EXPECT_EQ(ListNow(*files), session.Bytes());
}

// A write cut short at any byte: every record wholly written applies, the
// torn one and nothing after it.
TEST(Journal, EveryCutOfTheJournalAppliesTheWholeRecordsBeforeIt) {
  auto files = FreshFiles();
  std::vector<std::string> states;  // the list after each change
  std::vector<std::size_t> ends;    // the journal's size after each change
  std::string journal;
  {
    Session session(*files);
    // Keeps the two lists in step: states[i] is the table once the journal has grown to ends[i]
    // bytes. Entry 0 is the fresh journal before any change.
    const auto note = [&] {
      states.push_back(session.Bytes());
      ends.push_back(files->At(kJournal)->bytes.size());
    };
    note();
    session.Type(1, 1, "Abramov");
    note();
    session.Add(2);
    note();
    session.Type(4, 2, "555-12-12");
    note();
    session.Sort(1);
    note();
    session.Delete(3);
    note();
    journal = files->At(kJournal)->bytes;
  }
  for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
    SCOPED_TRACE("the journal cut at byte " + std::to_string(cut));
    // Both files are put back for each cut, because the completion before may have saved the list
    // and removed the journal.
    files->AddFile(kList, kListBytes);
    files->AddFile(kJournal, journal.substr(0, cut));
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    // Counts the changes whose records end at or before the cut. If ends began 50, 70, 90, a cut
    // at 75 would give 1: the first change applies and the torn second does not.
    std::size_t whole = 0;
    while (whole + 1 < ends.size() && ends[whole + 1] <= cut) ++whole;
    // A cut before ends[0] tears the journal's own beginning, so nothing can be applied and the
    // list must stay as it was.
    EXPECT_EQ(ListNow(*files), cut < ends[0] ? kListBytes : states[whole]);
    // A torn tail is the normal trace of a killed session, not damage, so no copy is kept aside.
    // Both kSaved and kNothing are accepted, as an early cut may leave no change to save.
    EXPECT_NE(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    EXPECT_NE(done.outcome, JournalCompletion::Outcome::kFailed) << done.why;
  }
}

// The last record with any byte of it not as written (a write the disk
// cut short, a sector it never wrote) and nothing whole after it is the
// torn end: dropped, and what came before it completed into the list. A
// bad record with a whole one after it is damage: never applied, the list
// left alone and the changes before it kept aside.
TEST(Journal, ABadLastRecordIsTheTornEndABadOneBeforeAWholeOneIsDamage) {
  auto files = FreshFiles();
  std::string journal;
  std::string beforeLast;
  std::size_t lastBegins = 0;
  {
    Session session(*files);
    session.Type(1, 1, "kept");
    session.Type(1, 2, "middle");
    session.Type(1, 3, "las");
    beforeLast = session.Bytes();
    lastBegins = files->At(kJournal)->bytes.size();
    session.Type(1, 3, "last");  // one record: the row's is kept already
    journal = files->At(kJournal)->bytes;
  }
  for (std::size_t at = lastBegins; at < journal.size(); ++at) {
    for (const char to : {'\0', '\x5a'}) {
      std::string torn = journal;
      if (torn[at] == to) continue;
      torn[at] = to;
      SCOPED_TRACE("the last record's byte " + std::to_string(at - lastBegins) + " made " +
                   std::to_string(static_cast<int>(to)));
      files->AddFile(kList, kListBytes);
      files->AddFile(kJournal, torn);
      const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
      EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kSaved) << done.why;
      EXPECT_EQ(ListNow(*files), beforeLast);
    }
  }
  std::string damaged = journal;
  damaged[lastBegins - 2] ^= 0x20;  // "las" becomes "lAs"; "last" follows whole
  files->AddFile(kList, kListBytes);
  files->AddFile(kJournal, damaged);
  const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
  EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kKeptAside);
  EXPECT_EQ(ListNow(*files), kListBytes) << "the list is left alone";
  ASSERT_EQ(RecoveryCopies(*files).size(), 1u);
  const std::string copy = files->At(done.copy)->bytes;
  EXPECT_NE(copy.find("middle"), std::string::npos) << copy;
  EXPECT_EQ(copy.find("lAs"), std::string::npos) << "a damaged record applied: " << copy;
  EXPECT_EQ(copy.find("last"), std::string::npos) << "a record after the damage applied: " << copy;
  EXPECT_EQ(files->At(kJournal), nullptr);
}

// The table tells the journal of each command it makes, and the journal
// reads back the kind and what it needs to make it again: a sort that
// changes no order is no change.
TEST(Journal, EveryChangeIsToldByTheTableAndReadBackAsMade) {
  auto files = FreshFiles();
  std::string bytes;
  {
    Session session(*files);
    session.table.SetCol(3);
    session.Add(2);
    session.Delete(1);
    session.Type(1, 1, "Zhukov");
    session.Sort(1);
    session.Sort(1);  // already in order
    bytes = files->At(kJournal)->bytes;
  }
  const journal::Contents contents = journal::Read(bytes);
  ASSERT_FALSE(contents.damaged);
  using journal::Kind;
  std::vector<Kind> kinds;
  for (const journal::Change& change : contents.changes) kinds.push_back(change.kind);
  // The deleted row's record, as no change told of it since rows moved;
  // the added row's, before its first change.
  ASSERT_EQ(kinds, (std::vector<Kind>{Kind::kRowAdded, Kind::kRecord, Kind::kRowDeleted,
                                      Kind::kRecord, Kind::kText, Kind::kSorted}));
  const auto& changes = contents.changes;
  EXPECT_EQ((GridCoord{changes[0].col, changes[0].row}), (GridCoord{3, 2}));
  EXPECT_EQ(changes[1].row, 1);
  EXPECT_EQ(changes[1].fields[0], "Ivanov");
  EXPECT_EQ((GridCoord{changes[2].col, changes[2].row}), (GridCoord{3, 1}));
  EXPECT_EQ(changes[3].row, 1);
  EXPECT_EQ(changes[3].fields, (std::array<std::string_view, 5>{}));
  EXPECT_EQ(changes[4].inserted, "Zhukov");
  EXPECT_EQ(changes[5].field, 1);
}

// On a list changed since, the recovery copy is a list of the records the
// session added or changed, each whole (all five fields) as the session
// left it, found by the records the journal keeps, not by row numbers: a
// text the other program put in is never in it, a record it moved is
// still the session's, a record the session deleted is not there.
TEST(Journal, TheCopyOfAChangedListHoldsTheSessionsRecordsWhole) {
  struct Case {
    const char* name;
    std::function<void(Session&)> work;
    std::string theirs;                // the list as another program left it
    std::vector<std::string> records;  // the copy's, a line each without its padding
  };
  const std::string theirRow3 = "Sidorov Aleksandr Sidorovich 333 Minsk\r\n";
  const Case cases[] = {
      {"a cell retyped, the other program's longer text in it",
       [](Session& s) { s.Type(2, 3, "WORK"); },
       "Ivanov Ivan Ivanovich 111 Moscow\r\nPetrov Petr Petrovich 222 Kiev\r\n" + theirRow3,
       {"Sidorov WORK Sidorovich 333 Minsk"}},
      {"rows added above by the other program",
       [](Session& s) { s.Type(4, 2, "999"); },
       "Kozlov Kozel Kozlovich 444 Riga\r\n" + kListBytes,
       {"Petrov Petr Petrovich 999 Kiev"}},
      {"a row added, typed in; a changed record deleted; a sort between",
       [](Session& s) {
         s.Type(1, 1, "Ivanova");
         s.Add(1);
         s.Type(1, 1, "Zhukov");
         s.Type(2, 1, "Oleg");
         s.Sort(1);  // Ivanova, Petrov, Sidorov, Zhukov
         s.Type(5, 4, "Tver");
         s.Delete(1);
       },
       "",
       {"Zhukov Oleg Tver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = FreshFiles();
    {
      Session session(*files);
      c.work(session);
    }
    if (c.theirs.empty()) {
      files->Unlink(kList);
    } else {
      files->AddFile(kList, c.theirs);
    }
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    ASSERT_EQ(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    RecordTable copy;
    KnownFile known;
    LoadBase(copy, done.copy, known, *files);
    std::vector<std::string> records;
    for (int row = 1; row < copy.RowCount(); ++row) {
      std::string line;
      for (const std::string_view field : copy.Fields(row)) {
        if (field.empty()) continue;
        line.append(line.empty() ? "" : " ").append(field);
      }
      records.push_back(line);
    }
    EXPECT_EQ(records, c.records);
  }
}

// What the reader checks of each field, each a case of its own: a text's
// column outside the table, a row command's current cell outside it (kept
// inside when fitted), a base frame that is damaged.
TEST(JournalReader, EachFieldOutsideItsRangeIsRefused) {
  const auto table = [] {
    auto made = std::make_unique<RecordTable>();
    Fill(*made, {{"Ab", "Cd"}, {"Ef", "Gh"}});
    return made;
  };
  for (const int col : {6, 7, 200}) {
    SCOPED_TRACE("a text in column " + std::to_string(col));
    std::string bytes;
    journal::AppendRecord(bytes, journal::BasePayload(KnownFile{}, nullptr));
    journal::AppendRecord(bytes, journal::TextPayload(col, 1, 0, 0, "x"));
    const journal::Contents contents = journal::Read(bytes);
    ASSERT_EQ(contents.changes.size(), 1u);
    for (const bool strict : {true, false}) {
      auto t = table();
      EXPECT_FALSE(journal::Apply(*t, contents.changes[0], strict));
      EXPECT_EQ(FormatRecords(*t), FormatRecords(*table()));
    }
  }
  {
    SCOPED_TRACE("a row added at a current cell outside the table");
    std::string bytes;
    journal::AppendRecord(bytes, journal::BasePayload(KnownFile{}, nullptr));
    journal::AppendRecord(bytes, journal::RowPayload(journal::Kind::kRowAdded, {9, 99}));
    const journal::Contents contents = journal::Read(bytes);
    ASSERT_EQ(contents.changes.size(), 1u);
    auto strict = table();
    EXPECT_FALSE(journal::Apply(*strict, contents.changes[0], true));
    EXPECT_EQ(strict->RowCount(), 3);
    auto fitted = table();
    EXPECT_TRUE(journal::Apply(*fitted, contents.changes[0], false));
    EXPECT_EQ(fitted->RowCount(), 4);
    EXPECT_EQ(fitted->Current(), (GridCoord{RecordTable::ColCount - 1, 2}))
        << "the current cell kept inside the table";
  }
  {
    SCOPED_TRACE("a damaged base with a whole record after it");
    std::string bytes;
    journal::AppendRecord(bytes, journal::BasePayload(KnownFile{}, nullptr));
    journal::AppendRecord(bytes, journal::SortPayload(1));
    bytes[journal::kFrameBytes + 2] ^= 0x01;
    const journal::Contents contents = journal::Read(bytes);
    EXPECT_FALSE(contents.base.has_value());
    EXPECT_TRUE(contents.damaged);
  }
}

// Each file call of the completion failed in turn, and each read running
// out of memory: the start goes on (nothing thrown), the list is either as
// it was or completed, and the work is in it, in a recovery copy, or in
// the journal, which the next start completes.
TEST(Journal, ACompletionThatFailsAnywhereLosesNothingAndTheStartGoesOn) {
  TempDir dir;
  const std::string list = dir.File("Tabrix.dat"), path = dir.File("state/list.journal"),
                    data = dir.File("data");
  WriteBytes(list, kListBytes);
  std::string completed;
  {
    RecordTable table;
    KnownFile known;
    LoadBase(table, list, known);
    SessionJournal journal(path, SystemFileCalls(), SessionJournal::Flushing::kByCall);
    journal.Restart(known, table, FileLoss{});
    table.SetChangeListener(&journal);
    table.SetCell(2, 2, "Pavel");
    table.SetChangeListener(nullptr);
    completed = FormatRecords(table);
  }
  const std::string journalBytes = ReadBytes(path);
  const auto workIsKept = [&] {
    if (ReadBytes(list) == completed) return true;
    // A recovery copy beside the list, or in the data folder.
    std::vector<std::string> copies = {list + ".recovered"};
    std::error_code none;
    for (const auto& copy : std::filesystem::directory_iterator(data + "/recovered", none)) {
      copies.push_back(copy.path().string());
    }
    return std::any_of(copies.begin(), copies.end(), [](const std::string& copy) {
      return std::filesystem::exists(copy) && ReadBytes(copy).find("Pavel") != std::string::npos;
    });
  };
  FaultyFileCalls counting;
  CompleteJournal(path, list, data, counting);
  ASSERT_EQ(ReadBytes(list), completed);
  for (int k = 1; k <= 2 * counting.calls; ++k) {
    const bool outOfMemory = k > counting.calls;
    SCOPED_TRACE(outOfMemory ? "read " + std::to_string(k - counting.calls) + " out of memory"
                             : "call " + std::to_string(k) + " failed");
    WriteBytes(list, kListBytes);
    WriteBytes(path, journalBytes);
    std::filesystem::remove_all(data);
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
      if (entry.path().filename().string().starts_with("Tabrix.dat.")) {
        std::filesystem::remove(entry.path());  // a copy an earlier run kept, a backup
      }
    }
    FaultyFileCalls calls;
    if (outOfMemory) {
      calls.outOfMemoryAtRead = k - counting.calls;
    } else {
      calls.failAt = k;
    }
    JournalCompletion done;
    EXPECT_NO_THROW(done = CompleteJournal(path, list, data, calls));
    EXPECT_TRUE(ReadBytes(list) == kListBytes || ReadBytes(list) == completed)
        << "the list damaged";
    if (std::filesystem::exists(path)) {
      EXPECT_EQ(ReadBytes(path), journalBytes) << "the journal left is not the session's";
      EXPECT_NO_THROW(CompleteJournal(path, list, data));  // the next start
    }
    EXPECT_TRUE(workIsKept()) << "the work is lost (" << done.why << ")";
  }
}

// The journals a start takes: of its list's identity (also of the name a
// list's single journal had before), or of its path where the identity
// changed (the file system mounted again), oldest first; never another
// list's, never a file of another kind.
TEST(JournalNames, AStartFindsItsListsJournalsByIdentityOrPathOldestFirst) {
  const std::string id(32, 'a'), path(32, 'b'), otherId(32, 'c'), otherPath(32, 'd');
  const auto name = [](const std::string& i, const std::string& p, const char* began) {
    return i + "-" + p + "-" + began + ".journal";
  };
  MemoryFileCalls calls;
  calls.AddFolder("/s");
  for (const std::string& file :
       {name(id, path, "00000000000000000300"), name(otherId, path, "00000000000000000100"),
        name(id, otherPath, "00000000000000000200"), id + ".journal",
        name(otherId, otherPath, "00000000000000000050"), otherId + ".journal",
        name(id, path, "00000000000000000400") + ".new", id + ".journal.damaged"}) {
    calls.AddFile("/s/" + file, "");
  }
  const JournalPlace place{"/s", id, path};
  const std::vector<std::string> expected = {
      "/s/" + id + ".journal",
      "/s/" + name(otherId, path, "00000000000000000100"),  // mounted again
      "/s/" + name(id, otherPath, "00000000000000000200"),  // the folder renamed
      "/s/" + name(id, path, "00000000000000000300"),
  };
  EXPECT_EQ(JournalsLeft(place, calls), expected);
  const std::string mine = NewJournalName(place);
  EXPECT_TRUE(mine.starts_with("/s/" + id + "-" + path + "-")) << mine;
  calls.AddFile(mine, "");
  EXPECT_EQ(JournalsLeft(place, calls).back(), mine) << "a new session's is the newest";
  EXPECT_NE(NewJournalName(place), mine) << "two sessions share a name";
  EXPECT_TRUE(JournalsLeft({"/missing", id, path}, calls).empty());
}

// A session whose load failed and that made no change holds nothing of
// the user's: its journal goes, the list left as it is (a later session's
// save is not undone by it). One that typed after the failed load is
// completed as its close would have saved, the list kept as a backup.
TEST(Journal, AFailedLoadWithoutAChangeHoldsNoWork) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed after the failed load" : "no change");
    TempDir dir;
    const std::string list = dir.File("Tabrix.dat"), path = dir.File("state/list.journal"),
                      data = dir.File("data");
    WriteBytes(list, kListBytes);
    std::filesystem::permissions(list, std::filesystem::perms::owner_read);
    {
      RecordTable table;
      KnownFile known;
      EXPECT_THROW(LoadBase(table, list, known), EInOutError) << "the load asks to write";
      SessionJournal journal(path, SystemFileCalls(), SessionJournal::Flushing::kByCall);
      journal.Restart(known, table, std::nullopt);
      table.SetChangeListener(&journal);
      if (typed) table.SetCell(1, 1, "Typed");
      table.SetChangeListener(nullptr);
    }
    std::filesystem::permissions(list, std::filesystem::perms::owner_all);
    WriteBytes(list, "Later Save\r\n");
    const JournalCompletion done = CompleteJournal(path, list, data);
    EXPECT_FALSE(std::filesystem::exists(path));
    if (typed) {
      EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kSaved) << done.why;
      EXPECT_NE(ReadBytes(list).find("Typed"), std::string::npos) << ReadBytes(list);
      EXPECT_EQ(ReadBytes(list + ".bak"), "Later Save\r\n") << "the list kept as a backup";
    } else {
      EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kNothing) << done.why;
      EXPECT_EQ(ReadBytes(list), "Later Save\r\n");
      EXPECT_FALSE(std::filesystem::exists(data + "/recovered"));
      EXPECT_FALSE(std::filesystem::exists(list + ".recovered"));
    }
  }
}

TEST(Journal, AListChangedSinceIsLeftAloneAndTheWorkKeptAside) {
  struct Case {
    const char* name;
    std::string theirs;  // what another program left in the list; "" for no list
  };
  // "Smirno" is as long as the "Ivanov" it replaces, so the size alone does not show the first
  // change. A removed list must not be made again, unlike one that was missing when the session
  // began.
  const Case cases[] = {
      {"rewritten, the same size", std::string(kListBytes).replace(0, 6, "Smirno")},
      {"a record added", kListBytes + "Kozlov Kozel Kozlovich 444 Riga\r\n"},
      {"removed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = FreshFiles();
    {
      Session session(*files);
      session.Type(2, 2, "Pavel");
      session.Type(1, 3, "Sidorova");
    }
    if (c.theirs.empty()) {
      files->Unlink(kList);
    } else {
      files->AddFile(kList, c.theirs);
    }
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    EXPECT_EQ(ListNow(*files), c.theirs.empty() ? "<no list>" : c.theirs);
    // Stops the test here if there is no copy, since At gives null for a file that is not there
    // and the next line uses what it points to.
    ASSERT_FALSE(done.copy.empty());
    const std::string copy = files->At(done.copy)->bytes;
    EXPECT_NE(copy.find("Pavel"), std::string::npos) << copy;
    EXPECT_NE(copy.find("Sidorova"), std::string::npos) << copy;
  }
}

// The copy of work the list could not take lies beside the list, named
// as backups are, never over a file there (a copy kept before, another
// program's).
TEST(Journal, TheRecoveryCopyLiesBesideTheListAndReplacesNothing) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "a copy kept before" : "none before");
    auto files = FreshFiles();
    {
      Session session(*files);
      session.Type(2, 2, "Pavel");
    }
    files->AddFile(kList, kListBytes + "Kozlov Kozel Kozlovich 444 Riga\r\n");
    if (earlier) files->AddFile("/w/Tabrix.dat.recovered", "earlier");
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    ASSERT_EQ(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    EXPECT_EQ(done.copy, earlier ? "/w/Tabrix.dat.recovered.2" : "/w/Tabrix.dat.recovered");
    EXPECT_NE(files->At(done.copy)->bytes.find("Pavel"), std::string::npos);
    if (earlier) EXPECT_EQ(files->At("/w/Tabrix.dat.recovered")->bytes, "earlier");
  }
}

// The power cut at any change, the disk having written any part of what
// was not flushed: the list after the next start is the table the user had
// at the last flush or later, never a mixture, never a change twice.
TEST(Journal, APowerCutLeavesATableOfAFlushedMomentOrLater) {
  const int seeds = LongTests() ? 3000 : 300;
  for (int seed = 1; seed <= seeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    const int steps = 4 + static_cast<int>(random() % 24);
    const int cutAt = static_cast<int>(random() % static_cast<unsigned>(steps + 1));
    auto files = FreshFiles();
    std::vector<std::string> states;
    std::size_t flushed = 0;  // the first state that must survive
    std::string
        made;  // a letter a step: Add, Delete, Sort, Flush, save (X), Load, failed load (E), Text
    {
      Session session(*files);
      states.push_back(session.Bytes());
      for (int step = 0; step < cutAt; ++step) {
        const int rows = session.table.RowCount() - 1;
        const int row = 1 + static_cast<int>(random() % static_cast<unsigned>(std::max(rows, 1)));
        const unsigned kind = random() % 10;
        made += "ADSFXLETTT"[kind];
        switch (kind) {
          case 0: session.Add(rows > 0 ? row : 0); break;  // at the unfixed header once empty
          case 1:
            if (rows > 0) session.Delete(row);
            break;
          case 2: session.Sort(1 + static_cast<int>(random() % 5)); break;
          case 3:
            session.journal.Flush();
            flushed = states.size() - 1;
            break;
          case 4:
            session.Save();
            flushed = states.size();
            break;
          case 5:
            session.Load();
            flushed = states.size();
            break;
          case 6:
            session.FailedLoad();
            flushed = states.size();
            break;
          default: {
            if (rows == 0) break;
            const int col = 1 + static_cast<int>(random() % 5);
            std::string text = session.table.Cell(col, row);
            text.insert(random() % (text.size() + 1), 1, static_cast<char>('a' + random() % 26));
            if (random() % 3 == 0) text.erase(0, random() % (text.size() + 1));
            session.Type(col, row, text);
          }
        }
        states.push_back(session.Bytes());
      }
      const bool zeros = random() % 2 == 0;
      files->Cut([&](std::size_t appended) { return random() % (appended + 1); }, zeros);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", cut after " + std::to_string(cutAt) +
                 " steps, flushed at state " + std::to_string(flushed) + ": " + made);
    const JournalCompletion done = CompleteJournal(kJournal, kList, kData, *files);
    ASSERT_NE(done.outcome, JournalCompletion::Outcome::kFailed) << done.why;
    ASSERT_NE(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    // As the next load reads them: a row with no text is in no table loaded.
    const std::string list = AsLoaded(ListNow(*files));
    bool found = false;
    for (std::size_t i = flushed; i < states.size() && !found; ++i) {
      found = AsLoaded(states[i]) == list;
    }
    ASSERT_TRUE(found) << "the list after the start:\n" << list;
  }
}

TEST(Journal, WhereItCannotBeWrittenTheSessionGoesOnAndItBeginsAgain) {
  auto files = FreshFiles();
  files->AddFile("/s/tabrix", "a file where the folder belongs");
  // Capturing begins before the session is made, because its constructor already tries to start
  // the journal and fails.
  testing::internal::CaptureStderr();
  Session session(*files);
  session.Type(1, 1, "one");
  session.Type(1, 1, "two");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(session.journal.Working());
  EXPECT_EQ(session.table.Cell(1, 1), "two") << "the table takes the changes as ever";
  EXPECT_NE(said.find(kJournal), std::string::npos) << said;
  // The first and the last place of the path are the same, so the failed start and the two changes
  // gave one message together.
  EXPECT_EQ(said.find(kJournal), said.rfind(kJournal)) << "said once: " << said;

  files->Unlink("/s/tabrix");  // the folder can be made now
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A journal that has stopped is tried again as changes come in, so the loop keeps typing, with a
  // new text each time, until it works or ten seconds have passed.
  for (int key = 0; !session.journal.Working(); ++key) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the journal never began again";
    session.Type(2, 2, "key " + std::to_string(key));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  session.Type(3, 3, "after");
  // Holds "two" as well, typed while the journal could not be written: the journal begun again has
  // to cover those changes too, not just the later ones.
  const std::string expected = session.Bytes();
  files->Cut([](std::size_t appended) { return appended; });
  EXPECT_EQ(CompleteJournal(kJournal, kList, kData, *files).outcome,
            JournalCompletion::Outcome::kSaved);
  EXPECT_EQ(ListNow(*files), expected);
}

namespace {

// Counts the flushes, and on which thread they came.
class CountedFlushes : public PowerCutFileCalls {
 public:
  int Fdatasync(int fd) override {
    // Stays true once a flush has come on the thread that made this object.
    onCaller = onCaller || std::this_thread::get_id() == caller;
    const int result = PowerCutFileCalls::Fdatasync(fd);
    // Raised after the flush has returned, so a test that sees the count knows the flush is
    // finished. The count is atomic because the journal's thread raises it while the test reads
    // it.
    ++flushes;
    return result;
  }
  std::atomic<int> flushes{0};
  std::atomic<bool> onCaller{false};
  std::thread::id caller = std::this_thread::get_id();
};

}  // namespace

TEST(Journal, ItsOwnThreadFlushesAChangeWithinAMoment) {
  CountedFlushes files;
  files.uid = ::geteuid();
  files.AddFolder("/s");
  files.AddFolder("/w");
  files.AddFile(kList, kListBytes);
  files.NamesOnDisk();
  RecordTable table;
  KnownFile known;
  LoadBase(table, kList, known, files);
  SessionJournal journal(kJournal, files);  // flushed by its own thread
  // A new journal is flushed as it begins, before it takes the old one's
  // place (after a save, not at a key); the changes by the thread.
  journal.Restart(known, table, FileLoss{});
  EXPECT_EQ(files.flushes, 1) << "the new journal was not flushed before it took its place";
  files.onCaller = false;
  table.SetChangeListener(&journal);
  const auto waitFor = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (files.flushes < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return files.flushes >= count;
  };
  table.SetCell(1, 1, "typed");
  ASSERT_TRUE(waitFor(2)) << "the change was never flushed";
  EXPECT_FALSE(files.onCaller) << "a flush of a change ran on the thread of the changes";
  table.SetChangeListener(nullptr);
}

// At the program's start the list is being loaded already: the completion
// takes that load's table and gives the window the table it saved, so
// that the list is read once.
TEST(Journal, TheCompletionTakesTheLoadBegunAndGivesItTheSavedTable) {
  TempDir dir;
  const std::string list = dir.File("Tabrix.dat");
  const std::string journalPath = dir.File("state/list.journal");
  WriteBytes(list, kListBytes);
  std::string expected;
  {
    RecordTable table;
    KnownFile known;
    LoadBase(table, list, known);
    SessionJournal journal(journalPath);
    journal.Restart(known, table, FileLoss{});
    table.SetChangeListener(&journal);
    table.SetCell(2, 1, "Boris");
    expected = FormatRecords(table);
    table.SetChangeListener(nullptr);
  }
  const std::string journal = ReadBytes(journalPath);
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "on the load's own thread after it (Then)" : "on this thread");
    WriteBytes(list, kListBytes);
    WriteBytes(journalPath, journal);
    EarlyLoad early(list);
    JournalCompletion done;
    const auto complete = [&] {
      done = CompleteJournal(journalPath, list, dir.File("data"), SystemFileCalls(), &early);
    };
    if (beside) {
      early.Then(complete);
    } else {
      complete();
    }
    RecordTable window;
    KnownFile known;
    ASSERT_TRUE(early.TakeInto(window, known)) << "the window would read the list again";
    ASSERT_EQ(done.outcome, JournalCompletion::Outcome::kSaved) << done.why;
    EXPECT_EQ(ReadBytes(list), expected);
    EXPECT_EQ(FormatRecords(window), expected);
  }
}

namespace {

// The real file calls, but the journal's whole table (its ".whole" file)
// is written only once the test lets it go; and where that write comes on
// the thread that changes the table, it is not held but noted. Each write
// of it may also be refused.
class HeldWhole : public FileCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::Open(path, flags, mode);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd >= 0 && std::string_view(path).ends_with(".whole")) whole_ = fd;
    if (fd >= 0 && (flags & O_DIRECTORY) != 0) folders_.insert(fd);
    return fd;
  }
  int Close(int fd) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      folders_.erase(fd);
      if (fd == whole_) whole_ = -1;
    }
    return FileCalls::Close(fd);
  }
  // What became of the whole table's file, in order: "flushed", "renamed",
  // then "folder flushed" for the folder's flush after the rename.
  int Fdatasync(int fd) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (fd == whole_ && !letFlush_) {
        flushHeld_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return letFlush_; });
      }
    }
    Note(fd, "flushed");
    return FileCalls::Fdatasync(fd);
  }
  int Fsync(int fd) override {
    Note(fd, "folder flushed");
    return FileCalls::Fsync(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (std::string_view(from).ends_with(".whole")) {
      Note(-1, "renamed");
      const std::lock_guard<std::mutex> lock(mutex_);
      whole_ = -1;  // the journal's from now on
    }
    return FileCalls::Rename(from, to);
  }
  std::vector<std::string> Steps() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (fd == whole_ && !let_) {
        if (std::this_thread::get_id() == window_) {
          onWindow_ = true;
        } else {
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return let_; });
        }
      }
      if (fd == whole_ && refuse) {
        errno = ENOSPC;
        return -1;
      }
    }
    return FileCalls::Write(fd, buffer, size);
  }
  // Whether the whole table's write has come, held, within a deadline.
  bool Held() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
  }
  bool OnWindow() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return onWindow_;
  }
  // Whether its flush has come, held (after Let(false)), within a deadline.
  bool FlushHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return flushHeld_; });
  }
  // Lets its writes go, and its flush unless `flushToo` is false.
  void Let(bool flushToo = true) {
    const std::lock_guard<std::mutex> lock(mutex_);
    let_ = true;
    letFlush_ = letFlush_ || flushToo;
    changed_.notify_all();
  }
  std::atomic<bool> refuse{false};

 private:
  void Note(int fd, const char* step) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool renamed = std::find(steps_.begin(), steps_.end(), "renamed") != steps_.end();
    if ((fd == whole_ && fd >= 0) || fd == -1 || (folders_.count(fd) != 0 && renamed)) {
      steps_.emplace_back(step);
    }
  }

  std::mutex mutex_;
  std::set<int> folders_;
  std::vector<std::string> steps_;
  std::condition_variable changed_;
  int whole_ = -1;
  bool held_ = false;
  bool let_ = false;
  bool flushHeld_ = false;
  bool letFlush_ = false;
  bool onWindow_ = false;
  const std::thread::id window_ = std::this_thread::get_id();
};

// A session of the window on real files whose journal is flushed by its own
// thread, as in the program: the list of three records loaded, a journal
// begun; `Kill()` leaves a copy of the files as a killed process leaves
// them, and completes that copy.
struct ThreadedSession {
  // `loadFails`: the start's load fails at the open, so that the session's
  // first journal keeps the table whole.
  explicit ThreadedSession(bool loadFails = false) {
    WriteBytes(list, kListBytes);
    if (loadFails) {
      FailedLoad();
    } else {
      LoadBase(table, list, known, calls);
      journal.Restart(known, table, FileLoss{});
    }
    table.SetChangeListener(&journal);
  }
  ~ThreadedSession() {
    table.SetChangeListener(nullptr);
    calls.Let();  // a test that stopped early leaves no write held
  }
  // A load on command that fails at the open: the table stays as it was,
  // and no file stands for it.
  void FailedLoad() {
    std::filesystem::permissions(list, std::filesystem::perms::owner_read);
    EXPECT_THROW(LoadBase(table, list, known, calls), EInOutError) << "the load asks to write";
    std::filesystem::permissions(list, std::filesystem::perms::owner_all);
    journal.Restart(known, table, std::nullopt);
  }
  // The list and the state folder as they are now, completed in a copy;
  // nothing is left in its state folder by then.
  JournalCompletion Kill(const std::string& name) {
    const std::string copy = dir.File(name);
    std::filesystem::create_directories(copy + "/state");
    WriteBytes(copy + "/Tabrix.dat", ReadBytes(list));
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("state"))) {
      WriteBytes(copy + "/state/" + entry.path().filename().string(), ReadBytes(entry.path()));
    }
    killedList = copy + "/Tabrix.dat";
    JournalCompletion done =
        CompleteJournal(copy + "/state/list.journal", killedList, copy + "/data");
    EXPECT_TRUE(std::filesystem::is_empty(copy + "/state")) << "a beginning not finished was left";
    return done;
  }

  TempDir dir;
  const std::string list = dir.File("Tabrix.dat");
  const std::string journalPath = dir.File("state/list.journal");
  std::string killedList;
  HeldWhole calls;
  RecordTable table;
  KnownFile known;
  SessionJournal journal{journalPath, calls};
};

std::vector<RecordTable::Record> RecordsIn(const std::string& path) {
  RecordTable table;
  LoadBase(table, path);
  std::vector<RecordTable::Record> records;
  for (int row = 1; row < table.RowCount(); ++row) {
    RecordTable::Record record;
    for (int k = 0; k < RecordTable::FieldCount; ++k) {
      record[static_cast<std::size_t>(k)] =
          std::string(table.Fields(row)[static_cast<std::size_t>(k)]);
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace

// Where no file stands for the table, the journal keeps it whole: written
// by the journal's own thread, while the window goes on, and a session
// killed before it is in place leaves every record it changed, before the
// load and after it, whole in a copy beside the list.
TEST(Journal, AWholeTableIsWrittenOffTheWindowAndNothingIsLostMeanwhile) {
  ThreadedSession session;
  session.table.SetCell(1, 1, "Before");
  session.FailedLoad();
  ASSERT_TRUE(session.calls.Held()) << "the whole table was never written on another thread";
  EXPECT_FALSE(session.calls.OnWindow()) << "the whole table was written by the window";
  session.table.SetCell(2, 1, "During");  // the record changed before, kept again
  session.table.SetCell(2, 3, "Also");

  const JournalCompletion meanwhile = session.Kill("killed-while-written");
  EXPECT_EQ(meanwhile.outcome, JournalCompletion::Outcome::kKeptAside) << meanwhile.why;
  EXPECT_EQ(ReadBytes(session.killedList), kListBytes) << "the list is left alone";
  const std::vector<RecordTable::Record> kept = RecordsIn(meanwhile.copy);
  const std::vector<RecordTable::Record> expected = {
      {"Before", "During", "Ivanovich", "111", "Moscow"},
      {"Sidorov", "Also", "Sidorovich", "333", "Minsk"}};
  EXPECT_EQ(kept, expected) << "the records changed, whole, and no other";

  session.calls.Let(/*flushToo=*/false);
  ASSERT_TRUE(session.calls.FlushHeld());
  session.table.SetCell(4, 2, "Flushing");  // while the new journal is flushed
  session.calls.Let();
  session.journal.Flush();  // the new journal in place
  const std::vector<std::string> inOrder = {"flushed", "renamed", "folder flushed"};
  EXPECT_EQ(session.calls.Steps(), inOrder) << "on the disk before it took the old one's place";
  EXPECT_FALSE(std::filesystem::exists(session.journalPath + ".whole"));
  session.table.SetCell(3, 2, "After");
  const JournalCompletion after = session.Kill("killed-after");
  EXPECT_EQ(after.outcome, JournalCompletion::Outcome::kSaved) << after.why;
  EXPECT_EQ(ReadBytes(session.killedList), FormatRecords(session.table))
      << "the table, with the changes made while it was written";
}

// A start whose load fails keeps the table whole in its first journal:
// until that is written, a journal that says the table is none the list
// makes takes the changes, so that a kill meanwhile puts none of them on
// another record of the list.
TEST(Journal, ASessionsFirstJournalOfAWholeTableTakesTheChangesAtOnce) {
  ThreadedSession session(/*loadFails=*/true);
  ASSERT_TRUE(session.calls.Held());
  EXPECT_EQ(session.Kill("killed-before-a-change").outcome, JournalCompletion::Outcome::kNothing)
      << "a failed load alone is no work";
  session.table.SetCell(1, 1, "Typed");
  const JournalCompletion meanwhile = session.Kill("killed-while-written");
  EXPECT_EQ(meanwhile.outcome, JournalCompletion::Outcome::kKeptAside) << meanwhile.why;
  EXPECT_EQ(ReadBytes(session.killedList), kListBytes) << "the list is left alone";
  const std::vector<RecordTable::Record> typed = {{"Typed", "", "", "", ""}};
  EXPECT_EQ(RecordsIn(meanwhile.copy), typed);
  session.calls.Let();
  session.journal.Flush();
  const JournalCompletion after = session.Kill("killed-after");
  EXPECT_EQ(after.outcome, JournalCompletion::Outcome::kSaved) << after.why;
  EXPECT_EQ(ReadBytes(session.killedList), FormatRecords(session.table));
}

// What can end a whole table's writing before it is in place: the close,
// which takes the work into the list; a save, whose journal is newer; a
// write that fails, which is said and leaves the old journal holding the
// work.
TEST(Journal, AWholeTableNotYetInPlaceGivesWayAndLeavesNothingBehind) {
  const auto filesIn = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    SCOPED_TRACE("the close");
    ThreadedSession session;
    session.FailedLoad();
    ASSERT_TRUE(session.calls.Held());
    session.journal.Remove();
    session.calls.Let();
    session.journal.Flush();
    EXPECT_EQ(filesIn(session.dir.File("state")), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("a save");
    ThreadedSession session;
    session.FailedLoad();
    ASSERT_TRUE(session.calls.Held());
    session.table.SetCell(1, 2, "Saved");
    session.journal.Restart(session.known, session.table,
                            SaveBaseNoting(session.table, session.list, session.known,
                                           session.calls, session.dir.File("data")));
    session.table.SetCell(2, 2, "Typed");
    session.calls.Let();
    session.journal.Flush();
    EXPECT_EQ(filesIn(session.dir.File("state")), std::vector<std::string>{"list.journal"});
    const journal::Contents contents = journal::Read(ReadBytes(session.journalPath));
    ASSERT_TRUE(contents.base);
    EXPECT_FALSE(contents.base->snapshot) << "the save's journal took the whole table's place";
    const JournalCompletion done = session.Kill("killed");
    EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kSaved) << done.why;
    EXPECT_EQ(ReadBytes(session.killedList), FormatRecords(session.table));
  }
  {
    SCOPED_TRACE("its write fails");
    ThreadedSession session;
    session.calls.refuse = true;
    session.FailedLoad();
    ASSERT_TRUE(session.calls.Held());
    session.table.SetCell(1, 3, "Typed");
    testing::internal::CaptureStderr();
    session.calls.Let();
    session.journal.Flush();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be written"), std::string::npos) << said;
    EXPECT_FALSE(session.journal.Working());
    EXPECT_EQ(filesIn(session.dir.File("state")), std::vector<std::string>{"list.journal"});
    const JournalCompletion done = session.Kill("killed");
    EXPECT_EQ(done.outcome, JournalCompletion::Outcome::kKeptAside) << done.why;
    const std::vector<RecordTable::Record> expected = {
        {"Typed", "Sidor", "Sidorovich", "333", "Minsk"}};
    EXPECT_EQ(RecordsIn(done.copy), expected);
  }
}

// A table whole is written a piece at a time, its frame first: read back,
// it is the table, across pieces and with a text longer than a piece; a
// write that fails ends it with its error.
TEST(JournalReader, ATableWrittenWholeInPiecesReadsBackAsTheTable) {
  RecordTable table;
  std::vector<RecordTable::Record> records;
  records.reserve(40'000);
  for (int i = 0; i < 40'000; ++i) {
    records.push_back({"Surname" + std::to_string(i), "Name", "Middle", std::to_string(i), "Town"});
  }
  records[20'000][4] = std::string(3 << 20, 'a');  // a text of three pieces
  table.SetRowCount(static_cast<int>(records.size()) + 1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (int k = 1; k <= RecordTable::FieldCount; ++k) {
      table.SetCell(k, static_cast<int>(i) + 1, records[i][static_cast<std::size_t>(k - 1)]);
    }
  }
  table.SetCol(3);
  table.SetRow(17);
  KnownFile known;
  known.LoadFailed();
  std::string bytes;
  int writes = 0;
  const TableCopy copy(table);
  ASSERT_EQ(journal::WriteSnapshotBase(known, copy, false,
                                       [&](std::string_view piece) {
                                         ++writes;
                                         bytes.append(piece);
                                         return 0;
                                       }),
            0);
  EXPECT_GT(writes, 2) << "its frame, then the table in pieces";
  const journal::Contents contents = journal::Read(bytes);
  ASSERT_TRUE(contents.base && contents.base->snapshot) << "not read as a whole table's base";
  EXPECT_FALSE(contents.damaged);
  EXPECT_EQ(contents.base->state, KnownFile::State::LoadFailed);
  RecordTable back;
  ASSERT_TRUE(journal::RestoreSnapshot(back, *contents.base->snapshot));
  EXPECT_EQ(FormatRecords(back), FormatRecords(table));
  EXPECT_EQ(back.Col(), 3);
  EXPECT_EQ(back.Row(), 17);

  int tries = 0;
  EXPECT_EQ(journal::WriteSnapshotBase(known, copy, false,
                                       [&](std::string_view) { return ++tries == 2 ? ENOSPC : 0; }),
            ENOSPC);
  EXPECT_EQ(tries, 2) << "written on after its write failed";
}
