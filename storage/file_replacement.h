// Replacing a file's whole content so that a failure at any point, a crash
// or a power cut leaves either the old content or the new one, never a
// mixture or an empty file.
//
// The new content goes into a new file in the same directory, created
// exclusively under an unpredictable name with the old file's permission
// bits and owner; it is flushed to disk, renamed over the old file, and the
// directory is flushed. A symbolic link is followed, so the link stays and
// its target is replaced. Every call is checked; a failure raises
// EInOutError and, before the rename, discards the new file and leaves the
// old one byte-identical.
#pragma once

#include <string>
#include <string_view>

#include "file_calls.h"

class FileReplacement {
 public:
  explicit FileReplacement(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~FileReplacement();  // discards the new file unless Commit() succeeded
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing `name`. An existing file must be a regular file that
  // may be written ("File access denied" otherwise, as for a read-only file
  // or a directory); a missing one is created.
  void Create(const std::string& name);

  // Appends bytes to the new content; short and interrupted writes are
  // continued.
  void Write(std::string_view bytes);

  // Flushes the new file, puts it in place of the old one and flushes the
  // directory. After a failed flush nothing is retried: the new file is
  // discarded and the error raised. A failure of the directory flush is
  // raised after the new content is already in place.
  void Commit();

 private:
  void Discard() noexcept;

  FileCalls& calls_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// The path that replacing `name` writes: `name` itself, or the final target
// of the symbolic links it names (which need not exist yet).
std::string ResolveLinks(const std::string& name, FileCalls& calls = SystemFileCalls());
