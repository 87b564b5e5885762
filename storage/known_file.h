// What a window knows of its database file between a load and a save, so
// that a save never silently replaces content the window does not hold.
//
// After a load that failed for any reason but a missing file (the table then
// holds part of the list or none of it), and when another program has
// changed or created the file since the window last loaded or saved it, the
// next save first keeps the file's content as "<name>.bak".
#pragma once

#include <optional>

#include "storage/file_stamp.h"

class KnownFile {
 public:
  // Nothing known, as for a table that was never loaded: saves keep no copy.
  KnownFile() = default;

  void Loaded(const FileStamp& stamp) { Set(State::Seen, stamp); }
  void Saved(const FileStamp& stamp) { Set(State::Seen, stamp); }
  void LoadFoundNoFile() { Set(State::NoFile, {}); }
  void LoadFailed() { Set(State::LoadFailed, {}); }

  // Whether a save that finds the file as `current` (none: no file) must
  // keep a copy of it first.
  bool NeedsBackup(const std::optional<FileStamp>& current) const {
    if (!current) return false;  // nothing to keep
    switch (state_) {
      case State::Unknown: return false;
      case State::Seen: return *current != stamp_;
      case State::NoFile:  // created elsewhere since
      case State::LoadFailed: return true;
    }
    return true;
  }

 private:
  enum class State { Unknown, Seen, NoFile, LoadFailed };
  void Set(State state, const FileStamp& stamp) {
    state_ = state;
    stamp_ = stamp;
  }

  State state_ = State::Unknown;
  FileStamp stamp_;
};
