// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: file calls from memory that keep apart what a file's bytes
// are on the disk (as its last fsync or fdatasync left them) and what the
// kernel's cache holds beyond, so that a test can cut the power: every
// file then loses what was never flushed, keeping at most a prefix of what
// was appended since its last flush (the disk wrote part of it). Names
// (made, renamed, removed) are taken as on the disk at once.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/support/memory_file_calls.h"

class PowerCutFileCalls : public MemoryFileCalls {
 public:
  // The file at `path` as the fixture made it: on the disk.
  void OnDisk(const std::string& path) { durable_[At(path)] = At(path)->bytes; }

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = MemoryFileCalls::Open(path, flags, mode);
    if (fd >= 0) Track(fd, path);
    return fd;
  }
  int CreateUnique(char* pathTemplate) override {
    const int fd = MemoryFileCalls::CreateUnique(pathTemplate);
    if (fd >= 0) Track(fd, pathTemplate);
    return fd;
  }
  int Fsync(int fd) override { return Flush(fd, MemoryFileCalls::Fsync(fd)); }
  int Fdatasync(int fd) override { return Flush(fd, MemoryFileCalls::Fdatasync(fd)); }

  // The power goes: each file keeps its flushed bytes and, where what came
  // after them was appended, the first `kept(appended bytes)` of that.
  void Cut(const std::function<std::size_t(std::size_t)>& kept) {
    for (auto& [node, disk] : durable_) {
      std::string& bytes = node->bytes;
      if (bytes.compare(0, disk.size(), disk) == 0 && bytes.size() >= disk.size()) {
        const std::size_t appended = bytes.size() - disk.size();
        bytes.resize(disk.size() + std::min(appended, kept(appended)));
      } else {
        bytes = disk;
      }
    }
    open_.clear();
  }

 private:
  void Track(int fd, const std::string& path) {
    const std::shared_ptr<Node> node = At(path);
    if (node == nullptr || !S_ISREG(node->mode)) return;
    open_[fd] = node;
    durable_.emplace(node, std::string());  // a new file: nothing on the disk yet
  }
  int Flush(int fd, int result) {
    const auto found = open_.find(fd);
    if (result == 0 && found != open_.end()) durable_[found->second] = found->second->bytes;
    return result;
  }

  std::map<int, std::shared_ptr<Node>> open_;
  std::map<std::shared_ptr<Node>, std::string> durable_;
};
