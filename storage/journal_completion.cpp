// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Completing a session's journal at the next start.
#include "storage/journal_completion.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "storage/database_file.h"
#include "storage/early_load.h"
#include "storage/file_digest.h"
#include "storage/in_out_error.h"
#include "storage/journal_format.h"
#include "storage/known_file.h"
#include "table/header_titles.h"
#include "table/record_table.h"
#include "table/row_commands.h"

namespace {

// The journal's bytes; none where there is no journal. Raises EInOutError
// where it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path, FileCalls& calls) {
  const int fd = calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    RaiseErrno(errno);
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = calls.Read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      calls.Close(fd);
      RaiseErrno(error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  calls.Close(fd);
  return bytes;
}

// The table the session started from, and whether the list is still as
// the session had it; `known` what a save of it is to know of the file.
struct Start {
  bool unchanged = false;
  bool restored = true;  // false: a snapshot that did not make a table
};

// The list loaded into `table`: by the load begun already where there is
// one, else here. Where the load failed or found no file, `known` says so.
void LoadList(RecordTable& table, const std::string& fileName, KnownFile& known, FileCalls& calls,
              EarlyLoad* early) {
  try {
    if (early != nullptr && early->FileName() == fileName && early->TakeInto(table, known)) return;
    LoadBase(table, fileName, known, calls);
  } catch (const EInOutError&) {
  }
}

Start TableOfBase(RecordTable& table, const journal::Base& base, const std::string& fileName,
                  KnownFile& known, FileCalls& calls, EarlyLoad* early = nullptr) {
  Start start;
  if (base.snapshot) {
    start.restored = journal::RestoreSnapshot(table, *base.snapshot);
    known.Restore(base.state, StampOf(fileName, calls).value_or(FileStamp{}), base.digest);
  } else {
    LoadList(table, fileName, known, calls, early);
  }
  switch (base.state) {
    case KnownFile::State::Seen:
      if (base.snapshot) {
        try {
          start.unchanged = DigestOfFile(fileName, calls) == base.digest;
        } catch (const EInOutError&) {
          start.unchanged = false;
        }
      } else {
        start.unchanged =
            known.GetState() == KnownFile::State::Seen && known.Digest() == base.digest;
        // The file the session saved: the rows it does not give back go
        // in again. (A list changed since is another list.)
        if (start.unchanged && base.loss) start.restored = PutBackLoss(table, *base.loss);
      }
      return start;
    case KnownFile::State::NoFile:
      start.unchanged = !StampOf(fileName, calls).has_value();
      if (start.unchanged) known.LoadFoundNoFile();
      return start;
    case KnownFile::State::Unknown:
    case KnownFile::State::LoadFailed:
      // The close would have saved over it, keeping what the file holds as
      // a backup: so does the completion.
      known.LoadFailed();
      start.unchanged = true;
      return start;
  }
  return start;
}

// Makes `table` (a new table) a list of `records`.
void TableOfRecords(RecordTable& table, const std::vector<RecordTable::Record>& records) {
  const RecordTable::UpdateScope scope(table);
  WriteHeaderTitles(table);
  table.SetRowCount(std::max(2, static_cast<int>(records.size()) + 1));
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (int k = 1; k <= RecordTable::FieldCount; ++k) {
      table.SetCell(k, static_cast<int>(i) + 1, records[i][static_cast<std::size_t>(k - 1)]);
    }
  }
  RenumberRows(table);
}

// Makes every change; false at the first that does not apply (the table
// then holds those before it).
bool ApplyAll(RecordTable& table, const journal::Contents& contents, bool strict) {
  for (const journal::Change& change : contents.changes) {
    if (!journal::Apply(table, change, strict)) return false;
  }
  return true;
}

JournalCompletion KeepAside(const RecordTable& table, const std::string& fileName,
                            const std::string& dataFolder, FileCalls& calls, std::string why) {
  JournalCompletion done;
  done.why = std::move(why);
  try {
    done.copy = SaveRecoveryBeside(table, fileName, dataFolder, calls);
    done.outcome = JournalCompletion::Outcome::kKeptAside;
  } catch (const EInOutError& error) {
    done.outcome = JournalCompletion::Outcome::kFailed;
    done.why += std::string("; no recovery copy could be kept: ") + error.what();
  }
  return done;
}

JournalCompletion Complete(const journal::Contents& contents, const std::string& fileName,
                           const std::string& dataFolder, FileCalls& calls, EarlyLoad* early) {
  RecordTable table;
  KnownFile known;
  const Start start = TableOfBase(table, *contents.base, fileName, known, calls, early);
  if (!start.restored) {
    return KeepAside(table, fileName, dataFolder, calls, "the journal's table is damaged");
  }
  if (start.unchanged && !contents.damaged && ApplyAll(table, contents, true)) {
    try {
      SaveBase(table, fileName, known, calls, dataFolder);
      if (early != nullptr) early->PutBack(table, known);
      return {JournalCompletion::Outcome::kSaved, {}, {}};
    } catch (const EInOutError& error) {
      return KeepAside(table, fileName, dataFolder, calls,
                       std::string("the list could not be saved: ") + error.what());
    }
  }
  const bool listChanged = !start.unchanged;
  const bool anew = journal::TableMadeAnew(contents);
  const char* why = !start.unchanged   ? "the list has changed since"
                    : contents.damaged ? "the journal is damaged"
                    : anew             ? "the session ended as a load made its table anew"
                                       : "the journal's changes do not apply to the list";
  RecordTable kept;
  KnownFile ignored;
  const std::optional<std::vector<RecordTable::Record>> records =
      anew || (listChanged && !contents.base->snapshot) ? journal::ChangedRecords(contents)
                                                        : std::nullopt;
  if (records) {
    // The list is another now, or the rows are others after a load: the
    // records the session changed, whole, as it left them, and nothing of
    // the other list's.
    TableOfRecords(kept, *records);
  } else {
    // Again from the start, each change fitted to the table, so that the
    // work goes in somewhere (the session's own table, or a journal of
    // before records were kept).
    TableOfBase(kept, *contents.base, fileName, ignored, calls);
    ApplyAll(kept, contents, false);
  }
  JournalCompletion done = KeepAside(kept, fileName, dataFolder, calls, why);
  done.listChanged = listChanged;
  return done;
}

}  // namespace

namespace {

// The completion of the journal's `bytes`; the journal is left where it is.
JournalCompletion CompleteBytes(const std::string& bytes, const std::string& journalPath,
                                const std::string& fileName, const std::string& dataFolder,
                                FileCalls& calls, EarlyLoad* early) {
  const journal::Contents contents = journal::Read(bytes);
  // A session that made no change holds no work; one whose load failed
  // as it began has a snapshot of the table it began with, which its
  // close would have saved but which holds nothing of the user's.
  const bool changed = std::any_of(
      contents.changes.begin(), contents.changes.end(),
      [](const journal::Change& change) { return change.kind != journal::Kind::kTableAnew; });
  if (contents.base && (changed || (contents.base->snapshot && !contents.base->sessionStart))) {
    return Complete(contents, fileName, dataFolder, calls, early);
  }
  if (!contents.damaged) return {};
  // Nothing in it can be read: its bytes are kept beside it, for a look.
  const std::string aside = journalPath + ".damaged";
  if (calls.Rename(journalPath.c_str(), aside.c_str()) == 0) {
    return {JournalCompletion::Outcome::kKeptAside, aside,
            "the journal is damaged before any change"};
  }
  return {JournalCompletion::Outcome::kFailed, {}, "the journal is damaged before any change"};
}

}  // namespace

JournalCompletion CompleteJournal(const std::string& journalPath, const std::string& fileName,
                                  const std::string& dataFolder, FileCalls& calls,
                                  EarlyLoad* early) {
  // Whatever goes wrong (a file call, no memory, a broken rule), the
  // journal stays for the next start, and this one goes on.
  JournalCompletion done;
  try {
    const std::optional<std::string> bytes = ReadWhole(journalPath, calls);
    if (!bytes) return {};
    done = CompleteBytes(*bytes, journalPath, fileName, dataFolder, calls, early);
  } catch (const std::exception& error) {
    return {JournalCompletion::Outcome::kFailed,
            {},
            std::string("the completion failed: ") + error.what()};
  } catch (...) {
    return {JournalCompletion::Outcome::kFailed, {}, "the completion failed"};
  }
  // Its work is in the list or a copy (a damaged one was renamed aside);
  // so is that of a beginning the session did not finish.
  if (done.outcome != JournalCompletion::Outcome::kFailed) {
    calls.Unlink(journalPath.c_str());
    for (const char* unfinished : {".new", ".whole"})
      calls.Unlink((journalPath + unfinished).c_str());
  }
  return done;
}
