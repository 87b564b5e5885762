// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Which journals are whose. A session's journal is named after its list
// twice, by the identity of the list's folder and by the list's path, and
// after the moment the session began:
//   "<folder>/<identity>-<path>-<began>.journal"
// (the two keys 32 hexadecimal digits each, `began` 20 decimal digits of
// nanoseconds since 1970). No session's journal ever takes another's
// name, so a journal that a start could not complete stays as it is while
// the next session writes its own; and a start finds the journals of its
// list by either key: by the identity where the folder is the same (also
// renamed), by the path where the file system was mounted again and the
// folder's identity changed (a stick in another port, FAT's new inode
// numbers). Whose work a journal holds is then decided by the digest of
// the bytes it began from (journal_completion.h).
#pragma once

#include <string>
#include <vector>

#include "util/file_calls.h"

struct JournalPlace {
  std::string folder;    // the program's folder of the user's state
  std::string identity;  // the key of the list's folder's identity and name
  std::string path;      // the key of the list's absolute path
};

// The name of the journal of a session that begins now.
std::string NewJournalName(const JournalPlace& place);

// The journals earlier sessions on the list left, oldest first: those of
// its identity or of its path, and one of the name a single journal a list
// had before ("<identity>.journal").
std::vector<std::string> JournalsLeft(const JournalPlace& place,
                                      FileCalls& calls = SystemFileCalls());
