// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Folders that only this user may enter: where the backups, the one-window
// lock and its socket are kept, out of other users' reach.
#pragma once

#include <sys/stat.h>

#include <string>

#include "util/file_calls.h"

// Makes the absolute folder `folder` and every missing folder on the way
// with mode 0700, then checks what is there (without following a link).
// Returns 0, the errno value of a failed call, or EACCES when the folder is
// not a folder of this user (the effective user) that no one else may
// enter, read or write.
int MakePrivateFolder(const std::string& folder, FileCalls& calls);
