// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keeping what a save displaces: a backup of content the window did not
// load, and a recovery copy of a table that could not be saved. Neither ever
// replaces a file.
//
// A backup goes beside the list as "<name>.bak", or where that is taken as
// the next "<name>.bak.N" (N from 2 on, the newest the highest). Where the
// list's folder refuses it (no new file may be made there, a full quota),
// it goes to the program's folder among the user's data, "<data>/backups",
// named after the list's whole path ("/" as "%") and the time, in UTC:
// "%home%ann%Tabrix.dat.20261216T101500Z.bak". Recovery copies go to
// "<data>/recovered" under the same kind of name, ending in ".dat".
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "util/file_calls.h"

class FileReplacement;

// Copies the content of `fileName` (as `old` describes it) to a backup that
// replaces nothing and returns the backup's path. `dataFolder` is the
// program's folder among the user's data, made (mode 0700) when needed;
// empty for none. Throws EInOutError when no backup could be kept anywhere:
// the code of the last failure, and a message that says a backup failed.
std::string KeepBackup(const std::string& fileName, const struct stat& old, FileCalls& calls,
                       const std::string& dataFolder);

// Writes a new file under `folder` by `write`, as a crash-safe save writes
// (mode `mode`), under the next free name of `base`, choosing again where
// another file takes that name first; returns its path.
std::string WriteNewFile(const std::string& folder, const std::string& base, mode_t mode,
                         FileCalls& calls, const std::function<void(FileReplacement&)>& write);

// The name a new file under `folder` takes for `base`: `base` itself when
// neither it nor a numbered "<base>.N" is there, else "<base>.N" one past the
// highest N (`base` counting as 1), names compared without regard to the
// letters' case. A folder that cannot be read has none.
std::string NextFreeName(const std::string& folder, const std::string& base,
                         FileCalls& calls = SystemFileCalls());

// "<dataFolder>/<kind>", made if need be, only this user's (mode 0700).
// Throws EInOutError when it cannot be had.
std::string PrivateDataFolder(const std::string& dataFolder, const std::string& kind,
                              FileCalls& calls);

// The file name under the data folder for a copy of `fileName` made now:
// its whole path with "/" as "%" (only its last 180 bytes when it is
// longer, so that the name stays within the 255 a folder entry takes), the
// time and `ending`.
std::string DataFolderName(const std::string& fileName, const std::string& ending);
