// A digest of a file's bytes: what tells one content from another where the
// file's stamp cannot. A network file system (SSHFS, NFS, SMB) keeps a
// file's attributes for a while, so that another program's rewrite can
// leave the size and the times this window saw; the bytes cannot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_calls.h"

struct FileDigest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// The digest of bytes given in parts (XXH3, 128 bits, from libxxhash).
class Digester {
 public:
  Digester();
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  void Add(std::string_view bytes);
  // Of everything added so far.
  FileDigest Digest() const;

 private:
  struct State;
  State* state_;
};

// The digest of what the named file holds now, read through a descriptor of
// its own. Raises EInOutError where it cannot be read.
FileDigest DigestOfFile(const std::string& name, FileCalls& calls);
