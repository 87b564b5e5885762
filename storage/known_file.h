// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a window knows of its database file between a load and a save, so
// that a save never silently replaces content the window does not hold.
//
// After a load that failed for any reason but a missing file (the table then
// holds part of the list or none of it), and when another program has
// changed or created the file since the window last loaded or saved it, the
// next save first keeps the file's content as "<name>.bak".
//
// A change is seen by the file's stamp where it shows one, else by a digest
// of the bytes the file holds now against those the window last loaded or
// saved: a file system that caches attributes can hide a rewrite from the
// stamp, never from the bytes.
#pragma once

#include <functional>
#include <optional>

#include "storage/file_digest.h"
#include "storage/file_stamp.h"

class KnownFile {
 public:
  // What is known: nothing; the file's stamp and digest; that there was no
  // file; that the load failed. (Kept in a session's journal by number.)
  enum class State : unsigned char { Unknown = 0, Seen = 1, NoFile = 2, LoadFailed = 3 };

  // Nothing known, as for a table that was never loaded: saves keep no copy.
  KnownFile() = default;

  // The file's stamp and the digest of its bytes, as the load read them or
  // the save wrote them.
  void Loaded(const FileStamp& stamp, const FileDigest& digest) { Set(State::Seen, stamp, digest); }
  void Saved(const FileStamp& stamp, const FileDigest& digest) { Set(State::Seen, stamp, digest); }
  void LoadFoundNoFile() { Set(State::NoFile, {}, {}); }
  void LoadFailed() { Set(State::LoadFailed, {}, {}); }
  // What a session's journal kept of it: the state and the digest (the
  // stamp is the file's own, read again where it is needed).
  void Restore(State state, const FileStamp& stamp, const FileDigest& digest) {
    Set(state, stamp, digest);
  }

  State GetState() const { return state_; }
  const FileDigest& Digest() const { return digest_; }

  // Whether a save that finds the file as `current` (none: no file) must
  // keep a copy of it first. `digestNow` reads what the file holds now (none
  // where it cannot be read: then a copy is kept, or its error shown); it is
  // asked only where the stamp shows no change.
  bool NeedsBackup(const std::optional<FileStamp>& current,
                   const std::function<std::optional<FileDigest>()>& digestNow) const {
    if (!current) return false;  // nothing to keep
    switch (state_) {
      case State::Unknown: return false;
      case State::Seen: {
        if (*current != stamp_) return true;
        const std::optional<FileDigest> now = digestNow();
        return !now || *now != digest_;
      }
      case State::NoFile:  // created elsewhere since
      case State::LoadFailed: return true;
    }
    return true;
  }

 private:
  void Set(State state, const FileStamp& stamp, const FileDigest& digest) {
    state_ = state;
    stamp_ = stamp;
    digest_ = digest;
  }

  State state_ = State::Unknown;
  FileStamp stamp_;
  FileDigest digest_;
};
