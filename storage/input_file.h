// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading an existing file in large blocks, each call followed by the
// input/output check: a failing call raises EInOutError.
#pragma once

#include <cstddef>
#include <string>

#include "storage/file_digest.h"
#include "storage/file_stamp.h"
#include "util/file_calls.h"

class InputFile {
 public:
  explicit InputFile(FileCalls& calls = SystemFileCalls()) : calls_(calls) {}
  ~InputFile();  // releases the file if an error ended the work early
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the named file, which must exist, for reading and writing (a
  // read-only file therefore fails with "File access denied", also for root
  // when the file has no write permission bit). Anything but a
  // regular file (a directory, a FIFO, a device) fails with "File access
  // denied" as well, without blocking.
  void OpenExisting(const std::string& name);
  // Opens the named regular file, which must exist, for reading only.
  void OpenForReading(const std::string& name);

  // True when nothing is left to read: the file was empty when opened, or
  // a read has reached its end.
  bool Eof() const { return atEnd_; }

  // Reads up to `size` bytes; returns how many, 0 at the end of the file.
  // Interrupted calls are repeated. A file that shrinks below the size it had
  // when opened fails with "Read beyond end of file".
  std::size_t Read(char* buffer, std::size_t size);

  void Close();

  // The file from `offset` on, read by offset (the calls' Pread) on another
  // thread while this object reads the bytes before it; checked and digested
  // as Read() does. Join() takes its reads in.
  class Part {
   public:
    // REQUIRES: `offset` is a whole number of the digest's chunks.
    Part(const InputFile& file, unsigned long long offset);
    // Reads up to `size` bytes at the part's position; as Read().
    std::size_t Read(char* buffer, std::size_t size);
    // Where the next read starts.
    unsigned long long Offset() const { return offset_; }

   private:
    friend class InputFile;
    FileCalls& calls_;
    int fd_;
    unsigned long long expected_;
    unsigned long long start_;
    unsigned long long offset_;
    bool atEnd_ = false;
    Digester digester_;
  };
  // Goes on where `part` ended: the digest with the part's bytes after the
  // bytes read here, and the next Read() at the part's position. REQUIRES:
  // the reads here have ended where the part began.
  void Join(const Part& part);

  // The size the file had when it was opened.
  unsigned long long Size() const { return expected_; }
  // The file as it was when it was opened.
  const FileStamp& Stamp() const { return stamp_; }
  // The digest of the bytes read so far: of the whole file once at its end.
  FileDigest Digest() const { return digester_.Digest(); }

 private:
  void Open(const std::string& name, int access);

  FileCalls& calls_;
  int fd_ = -1;
  bool atEnd_ = true;
  unsigned long long expected_ = 0;
  unsigned long long done_ = 0;
  bool byOffset_ = false;  // since a Join(): reads at done_
  FileStamp stamp_;
  Digester digester_;
};
