// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Replacing a file's whole content so that a failure at any point, a crash
// or a power cut leaves either the old content or the new one, never a
// mixture or an empty file.
//
// The new content goes into a new file in the same directory, created
// exclusively under an unpredictable name with the old file's permission
// bits and owner; it is flushed to disk and closed, renamed over the old
// file, and the directory is flushed. A symbolic link is followed, so the
// link stays and its target is replaced. Every call is checked; a failure
// raises EInOutError and, before the rename, discards the new file and leaves
// the old one byte-identical.
//
// The new file carries the old one's extended attributes over (its access
// control list among them). Where that is impossible although the file
// itself may be written (the folder refuses a new file, the new file cannot
// be given the old one's owner or attributes: a shared list, a file once
// saved by another user), and where a new file would part the names of a
// file with several hard links, the content is rewritten in place instead,
// so that inode, owner, mode, attributes and links stay: the whole content is
// gathered in memory, its blocks reserved, then written in one go over the
// old bytes, cut to length and flushed. That fallback is not crash-safe: a
// crash or a failed write in the middle leaves a mixture.
//
// What a file system cannot hold is not asked of it: on FAT, exFAT or a
// FUSE mount that shows every file with one mode, owner and no extended
// attributes, a refusal to set them is no failure where the new file
// already shows what the old one showed.
//
// The temporary file is named ".tabrix-save-XXXXXX" and locked (flock) while
// it is written. Before it makes its own, a save removes those of this user
// in the folder that no one holds locked and that have not changed for a few
// seconds: what saves killed in the middle left.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file_stamp.h"
#include "util/file_calls.h"

class FileReplacement {
 public:
  explicit FileReplacement(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~FileReplacement();  // discards the new file unless Commit() succeeded
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing `name`. An existing file must be a regular file that
  // may be written and has at least one write permission bit ("File access
  // denied" otherwise, as for a read-only file or a directory, for every
  // user, root included); a missing one is created. The new content gets
  // the permission bits `newMode`, or when none are given the old file's,
  // or 0666 less the umask for a new file.
  void Create(const std::string& name, std::optional<mode_t> newMode = std::nullopt);
  // Starts writing the new file `name`, which must not exist: Commit() puts
  // it there only while the name is free, and raises EInOutError with the
  // code for EEXIST when another file has taken it meanwhile.
  void CreateNew(const std::string& name, mode_t newMode);

  // The file that is being replaced, as Create() found it; none when it did
  // not exist.
  const std::optional<struct stat>& Old() const { return old_; }

  // True when the content will be rewritten in place (see above).
  bool InPlace() const { return route_ == Route::kInPlace; }

  // Appends bytes to the new content; short and interrupted writes are
  // continued.
  void Write(std::string_view bytes);

  // Flushes the new file, puts it in place of the old one and flushes the
  // directory. After a failed flush nothing is retried: the new file is
  // discarded and the error raised. A failure of the directory flush is
  // raised after the new content is already in place.
  void Commit();

  // The stamp of the new content once Commit() has put it in place (also
  // when the directory flush failed afterwards).
  const std::optional<FileStamp>& Placed() const { return placed_; }

 private:
  // The two ways the new content takes: a new file renamed over the old
  // one, or the old file rewritten (see above).
  enum class Route { kNewFile, kInPlace };

  void Start(const std::string& name, std::optional<mode_t> newMode);
  // Reads what the old file decides (old_, attributes_), and refuses a file
  // that may not be written.
  void ProbeOld();
  // The route the save takes; on the new file's, the temporary file is
  // made with the mode and owner it keeps.
  Route ChooseRoute(std::optional<mode_t> newMode);
  // Makes and locks the temporary file (fd_, temp_); false where the folder
  // refuses it but the old file may be rewritten.
  bool CreateTemporary();
  // Gives the new file the old one's owner; false where that is not allowed.
  bool TakeOldOwner();
  // True when the new file shows the permission bits `mode`.
  bool ShowsMode(mode_t mode);
  void CommitInPlace();
  // Gives the new file the old one's extended attributes; false where it
  // cannot take them.
  bool CarryAttributesOver();
  void WriteAll(int fd, std::string_view bytes);
  [[noreturn]] void DiscardAndRaise(int err);
  void Discard() noexcept;

  FileCalls& calls_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  Route route_ = Route::kNewFile;
  bool noReplace_ = false;
  // The old file's extended attributes, name and value; none read when
  // they could not be.
  std::optional<std::vector<std::pair<std::string, std::string>>> attributes_;
  std::string content_;  // the new content, gathered for an in-place rewrite
  std::optional<struct stat> old_;
  std::optional<FileStamp> placed_;
};
