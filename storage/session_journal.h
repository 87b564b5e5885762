// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal of a session's changes to its list: what a session that ends
// without its close (killed, crashed, the power gone) has done since its
// last save, for the next start to complete (journal_completion.h).
//
// It begins with what the table started from (the list's digest as loaded
// or saved), then takes each change as the command that made it ends:
// written at once, so that a killed process loses none (the kernel has
// it), and flushed to the disk by a thread of its own once no change has
// come for kQuiet, at most kLatest after the first change since the last
// flush, so that a power cut loses at most the last moment's keys and a
// slow disk never holds up a key.
//
// Where no file can stand for the table (a load that failed part-way, no
// file), the journal keeps the table whole: the window copies the table's
// memory, and the flush thread writes the new journal from the copy while
// the window goes on. Until it takes the old one's place, the old one
// takes each change too, after a record that the table was made anew, so
// that a session killed meanwhile leaves its work in one of them.
//
// Where the journal cannot be written (its folder missing and not makeable,
// read-only, a full disk), the program goes on without it: the failure is
// said once on standard error, and the next change, at most once a
// second, begins the journal again from a snapshot of the table.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "storage/database_file.h"
#include "storage/known_file.h"
#include "table/change_listener.h"
#include "table/record_table.h"
#include "table/table_copy.h"
#include "util/file_calls.h"

class SessionJournal : public ChangeListener {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{200};
  static constexpr std::chrono::milliseconds kLatest{500};
  static constexpr std::chrono::milliseconds kRetryAfter{1000};

  // How the journal reaches the disk: by its own thread as above, or only
  // when Flush() is called (the tests that cut the power at a chosen call;
  // a whole table is then written before Restart() returns).
  enum class Flushing { kBackground, kByCall };

  // The journal at `path` (its folder made, mode 0700, when missing); it
  // is written from the first Restart() on.
  explicit SessionJournal(std::string path, FileCalls& calls = SystemFileCalls(),
                          Flushing flushing = Flushing::kBackground);
  // Flushes what was written and closes the journal, which stays.
  ~SessionJournal() override;
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  // Begins the journal anew, from `table` as `known` says the window has
  // its file: after a load, after every save. `loss` is what the file does
  // not give back of the table (nothing after a load that found records;
  // after a save, what SaveBaseNoting noted): the journal keeps that, not the
  // table. Where there is no such file (`loss` none: a load on command
  // that found no record, which leaves the table as it was; a failed load;
  // no file), the table is kept in the journal whole, written by the flush
  // thread from a copy. The new journal is flushed to the disk, then takes
  // the old one's place, and the folder is flushed: a power cut at any
  // moment leaves one of the two whole.
  void Restart(const KnownFile& known, const RecordTable& table,
               const std::optional<FileLoss>& loss);

  // The changes, each as its command ends. Before the first change of a
  // record since the journal began or rows last moved, the record as it
  // stands, so that the work is told apart on a list that changed
  // meanwhile; a text, what it replaced.
  void TextChanging(int col, int row) noexcept override;
  void TextReplaced(int col, int row, std::size_t at, std::size_t removed,
                    std::string_view inserted, std::string_view whole) noexcept override;
  void RowAdded(GridCoord current) noexcept override;
  void RowDeleted(GridCoord current,
                  const std::array<std::string_view, 5>& fields) noexcept override;
  void Sorted(int field) noexcept override;

  // The session's work is in its list (the close saved it): the journal
  // goes, and takes no more changes.
  void Remove() noexcept;

  // Flushes what was written to the disk now; a whole table being written
  // first (the journal is then the new one).
  void Flush() noexcept;

  // Whether the changes reach the journal (false after a failure, until
  // the journal begins again).
  bool Working() const;

  const std::string& Path() const { return path_; }

 private:
  void Append(const std::string& payload) noexcept;
  void RowsMoved() noexcept;
  // Flushes the journal's folder (a name made or removed); 0, or the errno
  // value of the failed flush.
  int FlushFolder() noexcept;
  // The base of `table`: what `loss` says, or a snapshot where it is null.
  void Begin(const KnownFile& known, const RecordTable& table, const FileLoss* loss);
  // Begins the journal with `bytes` (its base, framed), written whole
  // before it takes the old one's place; false where it failed (said).
  bool BeginWith(const std::string& bytes);
  // A whole table still to be written, or being written, is older than
  // what comes now (a beginning, the close): it goes, and its writer stops.
  void DropWhole() noexcept;
  // Makes the journal's folder; false where it cannot be (said).
  bool MakeFolder();
  // The snapshot of `table` to be written by the flush thread.
  void BeginWhole(const KnownFile& known, const RecordTable& table);
  // On the flush thread: writes the pending whole table and the changes
  // since after it, and puts that journal in the old one's place.
  void WriteWhole(std::unique_lock<std::mutex>& lock);
  // Unlocked: the new journal made at `fresh` and the table written into
  // it; its descriptor (-1 where it could not be made), with `error` and
  // `what` set where that failed.
  int OpenWithTable(const std::string& fresh, const TableCopy& copy, const KnownFile& known,
                    bool sessionStart, int& error, const char*& what) noexcept;
  // Locked: writes into `fd` the changes made since, then flushes it (the
  // lock let go meanwhile); 0, or the errno value. Stops where a beginning
  // after `mine` took its place.
  int WriteSince(std::unique_lock<std::mutex>& lock, int fd, std::uint64_t mine) noexcept;
  // The new journal `fd` at `fresh`, with `tail` (changes written after its
  // flush) still to write, takes the old one's place; 0 or the errno value.
  int TakeOver(int fd, const std::string& fresh, const std::string& tail) noexcept;
  // Writes a framed record to the journal; false where it failed (said).
  bool WriteRecord(const std::string& record) noexcept;
  // Says once on standard error that the journal `what` (the error's words
  // after it), or `why`, and stops writing until it begins again.
  void Failed(const char* what, int error) noexcept;
  void FailedBecause(const char* why) noexcept;
  void CloseLocked() noexcept;
  void FlushLoop(const std::stop_token& stop);
  void SyncLocked(std::unique_lock<std::mutex>& lock) noexcept;

  const std::string path_;
  FileCalls& calls_;
  const Flushing flushing_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  int fd_ = -1;
  bool broken_ = false;       // the last write failed: the next change begins anew
  bool told_ = false;         // the failure was said on standard error
  bool removed_ = false;      // the session's close took the work
  bool changedOnce_ = false;  // a change of the session's own has come
  bool syncing_ = false;      // the flush thread is in fdatasync on fd_
  bool unflushed_ = false;
  // A whole table to be written by the flush thread, and the changes made
  // since, framed, for the new journal after it; `wholeOf_` counts the
  // beginnings, so that one begun since tells a writer its work is stale.
  std::unique_ptr<const TableCopy> whole_;
  bool wholePending_ = false;  // from BeginWhole() until the new journal is in place or failed
  bool wholeStart_ = false;    // the whole table is the one the session began with
  bool writingWhole_ = false;  // the flush thread is in WriteWhole()
  KnownFile wholeKnown_;
  std::string sinceWhole_;
  std::uint64_t beginnings_ = 0;
  Clock::time_point firstChange_;
  Clock::time_point lastChange_;
  Clock::time_point lastTry_;
  KnownFile known_;
  const RecordTable* table_ = nullptr;
  std::set<int> recorded_;  // the rows whose record is kept since rows last moved
  std::jthread flusher_;    // last: started once the rest is made
};
