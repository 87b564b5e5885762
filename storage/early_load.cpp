// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The database file loaded before the window needs it.
#include "storage/early_load.h"

#include <sys/stat.h>

#include <utility>

#include "storage/database_file.h"

std::optional<FileStamp> StampOf(const std::string& fileName, FileCalls& calls) {
  struct stat info {};
  if (calls.Stat(fileName.c_str(), &info) != 0) return std::nullopt;
  return FileStamp::Of(info);
}

EarlyLoad::EarlyLoad(std::string fileName, Prelude prelude)
    : fileName_(std::move(fileName)), prelude_(prelude), thread_([this] { Load(); }) {}

EarlyLoad::~EarlyLoad() { Wait(); }

void EarlyLoad::Then(std::function<void()> work) {
  after_ = std::thread([this, work = std::move(work)] {
    worker_.store(std::this_thread::get_id());
    thread_.join();
    work();
  });
}

void EarlyLoad::Wait() {
  // The work after the load joined the load itself; only the thread that
  // made this touches after_.
  if (worker_.load() == std::this_thread::get_id()) return;
  if (after_.joinable()) after_.join();
  if (thread_.joinable()) thread_.join();
}

void EarlyLoad::Load() {
  if (prelude_) prelude_();
  before_ = StampOf(fileName_);
  try {
    LoadBase(table_, fileName_, known_);
  } catch (...) {
    error_ = std::current_exception();
  }
}

bool EarlyLoad::TakeInto(RecordTable& table, KnownFile& known) {
  Wait();
  if (taken_) return false;
  taken_ = true;
  if (StampOf(fileName_) != before_) return false;  // changed meanwhile: read it anew
  table.Adopt(table_);
  known = known_;
  if (error_) std::rethrow_exception(error_);
  return true;
}

void EarlyLoad::PutBack(RecordTable& table, const KnownFile& known) {
  Wait();
  table_.Adopt(table);
  known_ = known;
  before_ = StampOf(fileName_);
  error_ = nullptr;
  taken_ = false;
}
