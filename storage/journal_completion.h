// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The next start's part of a session that ended without its close: its
// journal (session_journal.h) completed as the close would have completed
// it, before the list is loaded.
//
// - The list is as the session had it (its bytes have the journal's
//   digest; no file where there was none; a load that had failed): the
//   changes are made on it and the result saved by the ordinary save's
//   route (crash-safe; a backup first where the save's rule asks for one).
// - The list changed since (another program, another machine), or the
//   journal is damaged or its changes do not apply: the list is left
//   alone; the changes, made as far as they go on the list as it stands
//   (or on the session's own table where the journal holds it), are kept
//   as a recovery copy beside the list ("<name>.recovered", numbered as
//   backups are), or in "<data folder>/recovered" where the list's folder
//   takes no new file.
// The journal goes once its work is in one of them.
#pragma once

#include <string>

#include "util/file_calls.h"

class EarlyLoad;

struct JournalCompletion {
  enum class Outcome {
    kNothing,    // no journal, or none with a change
    kSaved,      // the changes are in the list
    kKeptAside,  // the changes are in a recovery copy, at `copy`
    kFailed,     // neither: the journal stays for the next start
  };
  Outcome outcome = Outcome::kNothing;
  std::string copy;
  std::string why;           // for kKeptAside and kFailed: what kept the changes out of the list
  bool listChanged = false;  // for kKeptAside and kFailed: the list is not the journal's
};

// Completes the journal at `journalPath` on the list `fileName`. `early`,
// where given, is the list's load begun already (of the same file): the
// completion starts from its table rather than reading the file again, and
// puts the table it saved back into it, for the window to take.
JournalCompletion CompleteJournal(const std::string& journalPath, const std::string& fileName,
                                  const std::string& dataFolder,
                                  FileCalls& calls = SystemFileCalls(), EarlyLoad* early = nullptr);
