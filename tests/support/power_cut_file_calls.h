// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: file calls from memory that keep apart what a file's bytes
// are on the disk (as its last fsync or fdatasync left them) and what the
// kernel's cache holds beyond, so that a test can cut the power: every
// file then loses what was never flushed, keeping at most a prefix of what
// was appended since its last flush (the disk wrote part of it), or, as a
// file system that writes a file's size before its data may, the rest of
// it as zeros. A name (made, renamed, removed) is on the disk only once its
// folder has been flushed: the cut takes each folder back to the names it
// had at its last flush.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/support/memory_file_calls.h"

class PowerCutFileCalls : public MemoryFileCalls {
 public:
  // The file at `path` as the fixture made it: on the disk, its bytes and
  // every name made so far.
  void OnDisk(const std::string& path) {
    durable_[At(path)] = At(path)->bytes;
    NamesOnDisk();
  }
  // Every name the fixture made so far: on the disk.
  void NamesOnDisk() { durableNames_ = nodes_; }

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
  int Fsync(int fd) override {
    const auto folder = folders_.find(fd);
    if (folder == folders_.end()) return Flush(fd, MemoryFileCalls::Fsync(fd));
    const int result = MemoryFileCalls::Fsync(fd);
    if (result == 0) FlushNames(folder->second);
    return result;
  }
  int Close(int fd) override {
    folders_.erase(fd);
    return MemoryFileCalls::Close(fd);
  }
  int Fdatasync(int fd) override { return Flush(fd, MemoryFileCalls::Fdatasync(fd)); }

  // The power goes: each file keeps its flushed bytes and, where what came
  // after them was appended, the first `kept(appended bytes)` of that, the
  // rest gone or, with `zeros`, zeros; each folder its flushed names.
  void Cut(const std::function<std::size_t(std::size_t)>& kept, bool zeros = false) {
    for (auto& [node, disk] : durable_) {
      std::string& bytes = node->bytes;
      if (bytes.compare(0, disk.size(), disk) == 0 && bytes.size() >= disk.size()) {
        const std::size_t appended = bytes.size() - disk.size();
        const std::size_t written = disk.size() + std::min(appended, kept(appended));
        if (zeros) {
          std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(written), bytes.end(), '\0');
        } else {
          bytes.resize(written);
        }
      } else {
        bytes = disk;
      }
    }
    nodes_ = durableNames_;
    open_.clear();
    folders_.clear();
  }

 private:
  void Track(int fd, const std::string& path) {
    const std::shared_ptr<Node> node = At(path);
    if (node != nullptr && S_ISDIR(node->mode)) folders_[fd] = path;
    if (node == nullptr || !S_ISREG(node->mode)) return;
    open_[fd] = node;
    durable_.emplace(node, std::string());  // a new file: nothing on the disk yet
  }
  int Flush(int fd, int result) {
    const auto found = open_.find(fd);
    if (result == 0 && found != open_.end()) durable_[found->second] = found->second->bytes;
    return result;
  }

  // The names directly in `folder` as they are now: on the disk.
  void FlushNames(const std::string& folder) {
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    const auto inFolder = [&](const std::string& name) {
      return name.starts_with(prefix) && name.size() > prefix.size() &&
             name.find('/', prefix.size()) == std::string::npos;
    };
    std::erase_if(durableNames_, [&](const auto& entry) { return inFolder(entry.first); });
    for (const auto& [name, node] : nodes_) {
      if (inFolder(name)) durableNames_[name] = node;
    }
  }

  std::map<int, std::shared_ptr<Node>> open_;
  std::map<int, std::string> folders_;  // open folders, by descriptor
  std::map<std::shared_ptr<Node>, std::string> durable_;
  std::map<std::string, std::shared_ptr<Node>> durableNames_;
};
