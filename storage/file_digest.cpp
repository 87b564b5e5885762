// A digest of a file's bytes.
#include "storage/file_digest.h"

#include <xxhash.h>

#include <vector>

#include "storage/input_file.h"

struct Digester::State {
  XXH3_state_t* xxh = XXH3_createState();
};

Digester::Digester() : state_(new State) {
  if (state_->xxh == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state_->xxh);
}

Digester::~Digester() {
  XXH3_freeState(state_->xxh);
  delete state_;
}

void Digester::Add(std::string_view bytes) {
  XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

FileDigest Digester::Digest() const {
  const XXH128_hash_t hash = XXH3_128bits_digest(state_->xxh);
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
