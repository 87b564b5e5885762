// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writing the session's journal, and flushing it from a thread of its own.
#include "storage/session_journal.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "storage/journal_format.h"
#include "util/file_path.h"
#include "util/private_folder.h"

// Appends each change to a journal file as one framed record, on the thread that made the change,
// while a second thread waits for the disk. Nothing is taken before the first Restart(), which
// hands over the table. Begin() writes a base record to a side file and renames it into place; a
// failed write or flush sets broken_, and a later change has Begin() start again from a snapshot.
// One mutex guards the descriptor and flags; the condition variable tells both that there is
// something to flush and that a flush has ended.
SessionJournal::SessionJournal(std::string path, FileCalls& calls, Flushing flushing)
    : path_(std::move(path)), calls_(calls), flushing_(flushing) {
  if (flushing_ == Flushing::kBackground) {
    flusher_ = std::jthread([this](const std::stop_token& stop) { FlushLoop(stop); });
  }
}

SessionJournal::~SessionJournal() {
  if (flusher_.joinable()) {
    flusher_.request_stop();
    flusher_.join();
  }
  Flush();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) calls_.Close(fd_);
}

namespace {

// Writes all of `bytes`; 0, or the errno value of the failure.
int WriteAll(FileCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = calls.Write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk, since looping on 0 would never end. A
    // short write, say 60 of 100 bytes, goes round again for the other 40.
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

void SessionJournal::Restart(const KnownFile& known, const RecordTable& table,
                             const std::optional<FileLoss>& loss) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return;
  known_ = known;
  table_ = &table;
  const bool fileThere = known.GetState() == KnownFile::State::Seen;
  Begin(known, table, loss && fileThere ? &*loss : nullptr);
}

void SessionJournal::DropWhole() noexcept {
  ++beginnings_;
  wholePending_ = false;
  whole_.reset();
  sinceWhole_.clear();
}

bool SessionJournal::MakeFolder() {
  const std::string folder = DirectoryOf(path_);
  if (const int error = MakePrivateFolder(folder, calls_); error != 0) {
    FailedBecause(
        ("cannot be kept: " + folder + " " + PrivateFolderTrouble(folder, error, calls_)).c_str());
    return false;
  }
  return true;
}

void SessionJournal::Begin(const KnownFile& known, const RecordTable& table, const FileLoss* loss) {
  if (loss == nullptr && flushing_ == Flushing::kBackground) {
    BeginWhole(known, table);
    return;
  }
  lastTry_ = Clock::now();
  DropWhole();
  if (!MakeFolder()) return;
  std::string record;
  try {
    if (loss != nullptr) {
      journal::AppendRecord(record, journal::BasePayload(known, *loss));
    } else {
      const TableCopy copy(table);
      journal::AppendRecord(record, journal::BasePayload(known, &copy, !changedOnce_));
    }
  } catch (const std::bad_alloc&) {
    Failed("the table does not fit into memory twice", ENOMEM);
    return;
  }
  BeginWith(record);
}

bool SessionJournal::BeginWith(const std::string& bytes) {
  const std::string fresh = path_ + ".new";
  const int fd =
      calls_.Open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Failed("cannot be made", errno);
    return false;
  }
  // On the disk before it takes the old one's place, and its name on the
  // disk at once: a power cut at any moment leaves one of the two whole.
  int error = WriteAll(calls_, fd, bytes);
  if (error == 0 && calls_.Fdatasync(fd) != 0) error = errno;
  if (error == 0 && calls_.Rename(fresh.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    calls_.Close(fd);
    calls_.Unlink(fresh.c_str());
    Failed("cannot be written", error);
    return false;
  }
  CloseLocked();
  fd_ = fd;
  recorded_.clear();
  broken_ = false;
  told_ = false;
  if (const int folderError = FlushFolder(); folderError != 0) {
    Failed("cannot be flushed to the disk", folderError);
  }
  return true;
}

void SessionJournal::BeginWhole(const KnownFile& known, const RecordTable& table) {
  lastTry_ = Clock::now();
  DropWhole();
  if (!MakeFolder()) return;
  try {
    whole_ = std::make_unique<const TableCopy>(table);
  } catch (const std::bad_alloc&) {
    Failed("the table does not fit into memory twice", ENOMEM);
    return;
  }
  wholeKnown_ = known;
  wholeStart_ = !changedOnce_;
  wholePending_ = true;
  std::string anew;
  journal::AppendRecord(anew, journal::TableAnewPayload());
  if (fd_ >= 0 && !broken_) {
    // The old journal takes the changes until the new one is in place.
    if (WriteAll(calls_, fd_, anew) != 0) CloseLocked();
  } else if (fd_ < 0 && !broken_) {
    // The session's first journal: one that says so at once.
    std::string first;
    journal::AppendRecord(first, journal::BasePayload(known, nullptr));
    BeginWith(first + anew);
  }
  // Each record is kept again at its first change: the rows are others.
  recorded_.clear();
  changed_.notify_all();
}

void SessionJournal::WriteWhole(std::unique_lock<std::mutex>& lock) {
  writingWhole_ = true;
  const std::uint64_t mine = beginnings_;
  std::unique_ptr<const TableCopy> copy = std::move(whole_);
  const KnownFile known = wholeKnown_;
  const bool sessionStart = wholeStart_;
  lock.unlock();
  const std::string fresh = path_ + ".whole";
  const char* what = "cannot be written";
  int error = 0;
  const int fd = OpenWithTable(fresh, *copy, known, sessionStart, error, what);
  copy.reset();
  lock.lock();
  if (error == 0) error = WriteSince(lock, fd, mine);
  if (mine != beginnings_ || error != 0) {
    if (fd >= 0) calls_.Close(fd);
    calls_.Unlink(fresh.c_str());
  }
  writingWhole_ = false;
  if (mine != beginnings_) {  // a later beginning, or the close, took its place
    changed_.notify_all();
    return;
  }
  wholePending_ = false;
  std::string tail;
  tail.swap(sinceWhole_);
  if (error == 0 && (error = TakeOver(fd, fresh, tail)) != 0) {
    calls_.Close(fd);
    calls_.Unlink(fresh.c_str());
  }
  if (error != 0) Failed(what, error);
  changed_.notify_all();
}

int SessionJournal::OpenWithTable(const std::string& fresh, const TableCopy& copy,
                                  const KnownFile& known, bool sessionStart, int& error,
                                  const char*& what) noexcept {
  const int fd =
      calls_.Open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno;
    what = "cannot be made";
    return fd;
  }
  try {
    error = journal::WriteSnapshotBase(known, copy, sessionStart, [&](std::string_view bytes) {
      return WriteAll(calls_, fd, bytes);
    });
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  return fd;
}

int SessionJournal::WriteSince(std::unique_lock<std::mutex>& lock, int fd,
                               std::uint64_t mine) noexcept {
  // The changes made meanwhile, after it; then it is flushed, and those
  // made during the flush are written as it takes the old one's place.
  int error = 0;
  std::string since;
  while (error == 0 && mine == beginnings_ && !sinceWhole_.empty()) {
    since.swap(sinceWhole_);
    lock.unlock();
    error = WriteAll(calls_, fd, since);
    since.clear();
    lock.lock();
  }
  if (error != 0 || mine != beginnings_) return error;
  lock.unlock();
  if (calls_.Fdatasync(fd) != 0) error = errno;
  lock.lock();
  return error;
}

int SessionJournal::TakeOver(int fd, const std::string& fresh, const std::string& tail) noexcept {
  int error = WriteAll(calls_, fd, tail);
  if (error == 0 && calls_.Rename(fresh.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) return error;
  CloseLocked();
  fd_ = fd;
  broken_ = false;
  told_ = false;
  if (!tail.empty()) {
    unflushed_ = true;
    firstChange_ = lastChange_ = Clock::now();
  }
  if (const int folderError = FlushFolder(); folderError != 0) {
    Failed("cannot be flushed to the disk", folderError);
  }
  return 0;
}

void SessionJournal::Failed(const char* what, int error) noexcept {
  char why[256];
  std::snprintf(why, sizeof why, "%s (%s)", what, std::strerror(error));
  FailedBecause(why);
}

void SessionJournal::FailedBecause(const char* why) noexcept {
  broken_ = true;
  if (std::exchange(told_, true)) return;
  std::fprintf(stderr,
               "%s: the journal of this session's changes %s; the work goes on without it "
               "until it can be written again\n",
               path_.c_str(), why);
}

void SessionJournal::Append(const std::string& payload) noexcept {
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    if (removed_ || table_ == nullptr) return;
    changedOnce_ = true;
    std::string record;
    if (wholePending_) {
      // For the new journal, after its table; and the old one takes it too
      // while it can, should the session end before the new one is in place.
      journal::AppendRecord(sinceWhole_, payload);
      if (fd_ >= 0 && !broken_) {
        journal::AppendRecord(record, payload);
        if (WriteAll(calls_, fd_, record) != 0) CloseLocked();
      }
      return;
    }
    if (broken_) {
      // A change the table already holds: the snapshot takes it.
      if (Clock::now() - lastTry_ >= kRetryAfter) Begin(known_, *table_, nullptr);
      return;
    }
    record.reserve(payload.size() + journal::kFrameBytes);
    journal::AppendRecord(record, payload);
    if (const int error = WriteAll(calls_, fd_, record); error != 0) {
      Failed("cannot be written", error);
      return;
    }
    // The flush thread is woken by the first change since its last flush
    // only; it finds the later ones' time when its wait ends.
    const Clock::time_point now = Clock::now();
    lastChange_ = now;
    if (std::exchange(unflushed_, true)) return;
    firstChange_ = now;
    lock.unlock();
    changed_.notify_all();
  } catch (const std::exception&) {  // no memory for the record: as a failed write
    const std::lock_guard<std::mutex> lock(mutex_);
    Failed("cannot be written", ENOMEM);
  }
}

void SessionJournal::TextChanging(int col, int row) noexcept {
  if (col < RecordTable::FixedCols) return;  // a row number: no record's
  try {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (table_ == nullptr || !recorded_.insert(row).second) return;
    }
    // The record as it stands before the session's first change to it: on
    // a list changed since, it tells the work's record from the others.
    Append(journal::RecordPayload(row, table_->Fields(row)));
  } catch (const std::exception&) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Failed("cannot be written", ENOMEM);
  }
}

void SessionJournal::TextReplaced(int col, int row, std::size_t at, std::size_t removed,
                                  std::string_view inserted, std::string_view) noexcept {
  try {
    Append(journal::TextPayload(col, row, at, removed, inserted));
  } catch (const std::exception&) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Failed("cannot be written", ENOMEM);
  }
}

void SessionJournal::RowAdded(GridCoord current) noexcept {
  Append(journal::RowPayload(journal::Kind::kRowAdded, current));
  RowsMoved();
}
void SessionJournal::RowDeleted(GridCoord current,
                                const std::array<std::string_view, 5>& fields) noexcept {
  try {
    bool recorded = true;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      recorded = table_ == nullptr || recorded_.count(current.row) != 0;
    }
    // Which record went, where no change since rows last moved told of it.
    if (!recorded) Append(journal::RecordPayload(current.row, fields));
  } catch (const std::exception&) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Failed("cannot be written", ENOMEM);
  }
  Append(journal::RowPayload(journal::Kind::kRowDeleted, current));
  RowsMoved();
}
void SessionJournal::Sorted(int field) noexcept {
  Append(journal::SortPayload(field));
  RowsMoved();
}

void SessionJournal::RowsMoved() noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  recorded_.clear();
}

void SessionJournal::Remove() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  removed_ = true;
  DropWhole();
  CloseLocked();
  if (calls_.Unlink(path_.c_str()) != 0) return;
  // So that a power cut after the close finds no journal of work the list holds.
  FlushFolder();
}

int SessionJournal::FlushFolder() noexcept {
  const int folder = calls_.Open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder < 0) return 0;  // a folder that cannot be opened cannot be flushed either
  const int error = calls_.Fsync(folder) == 0 ? 0 : errno;
  calls_.Close(folder);
  return error;
}

bool SessionJournal::Working() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0 && !broken_ && !removed_;
}

void SessionJournal::Flush() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !syncing_ && !wholePending_ && !writingWhole_; });
  SyncLocked(lock);
}

void SessionJournal::CloseLocked() noexcept {
  if (fd_ < 0) return;
  // Not while the flush thread is in fdatasync on it: the number could be
  // another file's by the time it gets there.
  std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
  changed_.wait(lock, [this] { return !syncing_; });
  // The mutex stays held for the caller, whose own lock object unlocks it.
  lock.release();
  calls_.Close(fd_);
  fd_ = -1;
  unflushed_ = false;
}

void SessionJournal::SyncLocked(std::unique_lock<std::mutex>& lock) noexcept {
  if (fd_ < 0 || !unflushed_) return;
  const int fd = fd_;
  unflushed_ = false;
  syncing_ = true;
  lock.unlock();
  const int error = calls_.Fdatasync(fd) == 0 ? 0 : errno;
  lock.lock();
  syncing_ = false;
  if (error != 0) Failed("cannot be flushed to the disk", error);
  changed_.notify_all();
}

void SessionJournal::FlushLoop(const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto whole = [this] { return whole_ != nullptr; };
  while (!stop.stop_requested()) {
    if (!changed_.wait(lock, stop, [&] { return whole() || (unflushed_ && !syncing_); })) break;
    // A quiet moment, or the latest a change may wait; a whole table to
    // write first, which takes the old journal's place.
    while (!stop.stop_requested() && !whole()) {
      const Clock::time_point due = std::min(lastChange_ + kQuiet, firstChange_ + kLatest);
      if (Clock::now() >= due) break;
      changed_.wait_until(lock, stop, due, whole);
    }
    if (whole()) {
      WriteWhole(lock);
    } else {
      SyncLocked(lock);
    }
  }
  // The journal left behind is the newest.
  if (whole()) WriteWhole(lock);
}
