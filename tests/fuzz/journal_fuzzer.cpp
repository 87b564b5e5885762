// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: any bytes as the journal a session left, completed at the
// next start on a small list (in memory). It must not crash or hang; the
// list is either left exactly as it was or replaced by what a save writes
// for a table, and the journal is gone unless the completion failed; the
// changes read, made leniently on any table, keep it consistent.
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "storage/database_file.h"
#include "storage/journal_completion.h"
#include "storage/journal_format.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/memory_file_calls.h"
#include "tests/support/table_checks.h"

namespace {

constexpr char kList[] = "/w/Tabrix.dat";
constexpr char kJournal[] = "/s/list.journal";
constexpr char kListBytes[] =
    "Ivanov  Ivan  Ivanovich  111 Moscow \r\nPetrov  Petr  Petrovich  222 Kiev   \r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The reader and the changes on their own, on a table of the list.
  const journal::Contents contents = journal::Read(bytes);
  RecordTable table;
  MemoryFileCalls files;
  files.uid = ::geteuid();
  files.AddFolder("/w");
  files.AddFolder("/s");
  files.AddFolder("/d");
  files.AddFile(kList, kListBytes);
  LoadBase(table, kList, files);
  for (const journal::Change& change : contents.changes) {
    if (table.RowCount() > 100000) break;  // a fitted text far down: enough
    journal::Apply(table, change, false);
  }
  Check(table.StoreViolation().empty(), "the changes left the store inconsistent");

  // The completion at a start.
  files.AddFile(kJournal, std::string(bytes));
  const JournalCompletion done = CompleteJournal(kJournal, kList, "/d", files);
  const std::string list = files.At(kList)->bytes;
  if (done.outcome == JournalCompletion::Outcome::kSaved) {
    // The session's table again, from the list as it was or the journal's
    // own copy, every change made as the session made it.
    RecordTable session;
    if (contents.base->snapshot) {
      Check(journal::RestoreSnapshot(session, *contents.base->snapshot),
            "a snapshot applied twice");
    } else {
      MemoryFileCalls before;
      before.AddFolder("/w");
      before.AddFile(kList, kListBytes);
      LoadBase(session, kList, before);
      if (contents.base->loss) {
        Check(PutBackLoss(session, *contents.base->loss), "what the file lost put back twice");
      }
    }
    for (const journal::Change& change : contents.changes) {
      Check(journal::Apply(session, change, true), "a change saved that does not apply");
    }
    Check(FormatRecords(session) == list, "the list saved is not the session's table");
  } else {
    Check(list == kListBytes, "a journal that was not applied changed the list");
  }
  Check((files.At(kJournal) == nullptr) == (done.outcome != JournalCompletion::Outcome::kFailed),
        "the journal stayed after its work was kept, or went without it");
  return 0;
}
