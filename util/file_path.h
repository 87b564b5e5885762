// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a file's name leads to: its folder, its base name, and the file its
// symbolic links end at. One rule for every layer, so that the file a save
// writes and the file the one-window guard keys on are the same.
#pragma once

#include <string>

#include "util/file_calls.h"

// The folder part of `path`: "." for a bare name, "/" for the root's files.
std::string DirectoryOf(const std::string& path);

// The name after the last slash.
std::string BaseNameOf(const std::string& path);

// Into `path`, `name` itself, or the final target of the symbolic links it
// names, which need not exist yet (a dangling link's target is where a save
// creates the file). A relative target is taken from its link's folder.
// Returns 0, or the errno value of the failure (ELOOP after 40 links,
// ENOENT for an empty target, ENAMETOOLONG for a target past a megabyte).
int ResolveLinks(const std::string& name, FileCalls& calls, std::string& path);
