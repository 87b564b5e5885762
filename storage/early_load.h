// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The database file loaded before the window needs it: on a thread of its
// own, into a table of its own, while the program starts its toolkit. The
// window's first load then takes that table instead of reading the file
// itself, provided the file is still as it was when the early load began;
// else the window loads it as ever. The result is the same either way:
// the records, the error (raised by TakeInto, after the records read
// before it), and what the window knows of its file. Other work the start
// needs sooner than the list may run first on the same thread (a prelude).
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "storage/file_stamp.h"
#include "storage/known_file.h"
#include "table/record_table.h"
#include "util/file_calls.h"

class EarlyLoad {
 public:
  // Work of the start that is needed before the list, run first on the
  // load's thread.
  using Prelude = void (*)() noexcept;

  // Starts loading `fileName` (relative to the working folder), after
  // `prelude` where there is one.
  explicit EarlyLoad(std::string fileName, Prelude prelude = nullptr);
  // Waits for the load, if it was never taken.
  ~EarlyLoad();
  EarlyLoad(const EarlyLoad&) = delete;
  EarlyLoad& operator=(const EarlyLoad&) = delete;

  const std::string& FileName() const { return fileName_; }

  // Runs `work` on a thread of its own once the load has ended: work of the
  // start that needs the list and not the window (the completion of a
  // session's journal), beside the window's making. Wait(), and so
  // TakeInto, waits for it too (but on that thread). At most once, from
  // the thread that made this.
  void Then(std::function<void()> work);

  // Waits for the load to end, and for the work after it.
  void Wait();

  // Waits for the load. When the file is as it was before the load began,
  // `table` (a new table) takes the loaded one, `known` learns how the load
  // went, the load's error is raised, and true is returned. Else, or when
  // it was taken before, nothing changes and false is returned.
  bool TakeInto(RecordTable& table, KnownFile& known);

  // The list as it is now, loaded and saved another way (the completion of
  // a session's journal): `table` (left as a new table) and `known` are
  // what the next TakeInto gives, while the file stays as it is now.
  void PutBack(RecordTable& table, const KnownFile& known);

 private:
  void Load();

  std::string fileName_;
  Prelude prelude_;
  std::optional<FileStamp> before_;  // the file as the load began; none: no file
  RecordTable table_;
  KnownFile known_;
  std::exception_ptr error_;
  bool taken_ = false;
  std::atomic<std::thread::id> worker_{};  // the thread of Then()'s work, once it runs
  std::thread after_;                      // Then()'s: it joins thread_
  std::thread thread_;                     // last: started once the rest is made
};

// The file at `fileName` as it is now, or none where it cannot be reached.
std::optional<FileStamp> StampOf(const std::string& fileName, FileCalls& calls = SystemFileCalls());
