// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A digest of a file's bytes.
#include "storage/file_digest.h"

#include <xxhash.h>

#include <vector>

#include "storage/input_file.h"
#include "table/preconditions.h"

// Hashes bytes chunk by chunk, then hashes the list of chunk digests, so the result does not
// depend on how the bytes were split between calls. Add fills the open chunk and moves its digest
// to the list once full; Digest closes the list on a copy, so adding may go on afterwards.
struct Digester::State {
  XXH3_state_t* chunk = XXH3_createState();  // of the chunk being added
  std::size_t inChunk = 0;                   // its bytes so far
  std::vector<XXH128_hash_t> chunks;         // of the whole chunks before it
};

Digester::Digester() : state_(new State) {
  // A throwing constructor runs no destructor, so the state is deleted here.
  if (state_->chunk == nullptr) {
    delete state_;
    throw std::bad_alloc();
  }
  XXH3_128bits_reset(state_->chunk);
}

Digester::~Digester() {
  XXH3_freeState(state_->chunk);
  delete state_;
}

void Digester::Add(std::string_view bytes) {
  State& s = *state_;
  while (!bytes.empty()) {
    // With 1048570 bytes in the chunk and 10 given, 6 complete it and 4 start the next.
    const std::size_t take = std::min(bytes.size(), kChunk - s.inChunk);
    XXH3_128bits_update(s.chunk, bytes.data(), take);
    bytes.remove_prefix(take);
    s.inChunk += take;
    if (s.inChunk == kChunk) {
      s.chunks.push_back(XXH3_128bits_digest(s.chunk));
      XXH3_128bits_reset(s.chunk);
      s.inChunk = 0;
    }
  }
}

void Digester::Append(const Digester& later) {
  State& s = *state_;
  // An open chunk here would shift the boundaries of all later ones.
  TABRIX_REQUIRE(s.inChunk == 0);
  const State& l = *later.state_;
  s.chunks.insert(s.chunks.end(), l.chunks.begin(), l.chunks.end());
  XXH3_copyState(s.chunk, l.chunk);
  s.inChunk = l.inChunk;
}

FileDigest Digester::Digest() const {
  const State& s = *state_;
  std::vector<XXH128_hash_t> chunks = s.chunks;
  // Input ending on a chunk boundary adds no empty chunk.
  if (s.inChunk > 0) chunks.push_back(XXH3_128bits_digest(s.chunk));
  const XXH128_hash_t hash = XXH3_128bits(chunks.data(), chunks.size() * sizeof(XXH128_hash_t));
  return {hash.low64, hash.high64};
}

FileDigest DigestOfFile(const std::string& name, FileCalls& calls) {
  InputFile file(calls);
  file.OpenForReading(name);
  std::vector<char> block(1 << 20);
  while (file.Read(block.data(), block.size()) > 0) {
  }
  file.Close();
  return file.Digest();
}
