// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A digest of a file's bytes: what tells one content from another where the
// file's stamp cannot. A network file system (SSHFS, NFS, SMB) keeps a
// file's attributes for a while, so that another program's rewrite can
// leave the size and the times this window saw; the bytes cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_calls.h"

struct FileDigest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// The digest of bytes given in parts: XXH3 (128 bits, from libxxhash) of
// the XXH3 digests of their chunks of kChunk bytes, the last one shorter.
// The chunks let two threads take the digest of one file, each of its own
// part, and join them (Append).
class Digester {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  void Add(std::string_view bytes);
  // Goes on with the bytes `later` was given, as if they were added here.
  // REQUIRES: the bytes added here so far are whole chunks.
  void Append(const Digester& later);
  // Of everything added so far.
  FileDigest Digest() const;

 private:
  struct State;
  State* state_;
};

// The digest of what the named file holds now, read through a descriptor of
// its own. Raises EInOutError where it cannot be read.
FileDigest DigestOfFile(const std::string& name, FileCalls& calls);
