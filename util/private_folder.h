// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders that only this user may enter: where the backups, the one-window
// lock and its socket are kept, out of other users' reach.
#pragma once

#include <sys/stat.h>

#include <string>

#include "util/file_calls.h"

// Makes the absolute folder `folder` and every missing folder on the way
// with mode 0700, then checks what is there (without following a link): a
// folder of this user (the effective user) that others may enter is made
// 0700. Returns 0, the errno value of a failed call, ENOTDIR when it is not
// a folder (a file, a link), or EACCES when it is another user's.
int MakePrivateFolder(const std::string& folder, FileCalls& calls);

// Why MakePrivateFolder(`folder`) gave `error`, as the end of a sentence
// that begins with the folder's name: "is a file, not a folder",
// "belongs to another user", or the error's own words; where a folder on
// the way is the cause, the sentence names it.
std::string PrivateFolderTrouble(const std::string& folder, int error, FileCalls& calls);
