// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Test helper: file calls answered from memory, for the tests that check the
// rules a save or a backup follows rather than what the kernel does. Files,
// folders and symbolic links with their inode numbers, modes, owners, link
// counts and extended attributes; paths are taken as written (absolute, no
// "." or ".." parts). The process is taken as user `uid`, who may give a
// file to another owner only when `mayChown` says so, as root may.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "util/file_calls.h"
#include "util/file_path.h"

class MemoryFileCalls : public FileCalls {
 public:
  struct Node {
    mode_t mode = 0;  // type and permission bits
    ino_t ino = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 1;
    std::string bytes;  // a file's content, a link's target
    std::map<std::string, std::string> attributes;
  };

  uid_t uid = 0;
  gid_t gid = 0;
  bool mayChown = true;
  bool attributesSupported = true;
  // A file system that keeps no mode or owner (FAT through its FUSE
  // driver): every new file shows these bits, and fchmod and fchown are
  // refused with ENOSYS. 0: modes and owners are kept.
  mode_t fixedMode = 0;
  std::set<std::string> refusedAttributes;  // names that fsetxattr refuses (EPERM)
  // Called before each fgetxattr into a buffer of `size` bytes (another
  // program changing the attribute in between).
  std::function<void(Node& file, const std::string& name, std::size_t size)> beforeGetXattr;

  MemoryFileCalls() { nodes_["/"] = NewNode(S_IFDIR | 0755); }

  // Makes a folder, a file or a link directly, as the test's fixture.
  std::shared_ptr<Node> AddFolder(const std::string& path, mode_t mode = 0755) {
    return nodes_[path] = NewNode(S_IFDIR | mode);
  }
  std::shared_ptr<Node> AddFile(const std::string& path, const std::string& bytes,
                                mode_t mode = 0644) {
    auto node = NewNode(S_IFREG | mode);
    node->bytes = bytes;
    return nodes_[path] = node;
  }
  void AddLink(const std::string& path, const std::string& target) {
    auto node = NewNode(S_IFLNK | 0777);
    node->bytes = target;
    nodes_[path] = node;
  }
  // A second name for the file at `path`.
  void AddHardLink(const std::string& path, const std::string& newName) {
    auto node = nodes_.at(path);
    ++node->links;
    nodes_[newName] = node;
  }
  // What is at `path` (links not followed), or null.
  std::shared_ptr<Node> At(const std::string& path) const {
    const auto found = nodes_.find(path);
    return found == nodes_.end() ? nullptr : found->second;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    std::shared_ptr<Node> node = Follow(path, (flags & O_NOFOLLOW) == 0);
    if (node == nullptr && errno != ENOENT) return -1;
    if (node != nullptr && (flags & O_CREAT) && (flags & O_EXCL)) return Fail(EEXIST);
    if (node == nullptr) {
      if (!(flags & O_CREAT)) return Fail(ENOENT);
      if (!FolderTakesNames(path)) return -1;
      node = nodes_[path] = NewNode(S_IFREG | (fixedMode != 0 ? fixedMode : mode & 07777));
    }
    if (S_ISLNK(node->mode)) return Fail(ELOOP);
    if ((flags & O_DIRECTORY) && !S_ISDIR(node->mode)) return Fail(ENOTDIR);
    const int access = flags & O_ACCMODE;
    if (S_ISDIR(node->mode) && access != O_RDONLY) return Fail(EISDIR);
    if (access != O_RDONLY && !Writable(*node)) return Fail(EACCES);
    if ((flags & O_TRUNC) && access != O_RDONLY) node->bytes.clear();
    descriptors_[nextFd_] = {node, 0};
    return nextFd_++;
  }
  // Names from a counter, so no two differ by chance: a name the test made
  // itself fails as taken (EEXIST), as mkostemp's last try would.
  int CreateUnique(char* pathTemplate) override {
    const std::string suffix = std::to_string(100000 + (++unique_ % 900000));
    std::memcpy(pathTemplate + std::strlen(pathTemplate) - 6, suffix.data(), 6);
    return Open(pathTemplate, O_RDWR | O_CREAT | O_EXCL, 0600);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    const std::string& bytes = open->node->bytes;
    const std::size_t from = std::min(open->offset, bytes.size());
    const std::size_t count = std::min(size, bytes.size() - from);
    std::memcpy(buffer, bytes.data() + from, count);
    open->offset = from + count;
    return static_cast<ssize_t>(count);
  }
  // Reads by offset leave the descriptor's offset alone, so that they may
  // run beside Read() on another descriptor's or the same file's bytes.
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    const std::string& bytes = open->node->bytes;
    const std::size_t from = std::min(static_cast<std::size_t>(offset), bytes.size());
    const std::size_t count = std::min(size, bytes.size() - from);
    std::memcpy(buffer, bytes.data() + from, count);
    return static_cast<ssize_t>(count);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    std::string& bytes = open->node->bytes;
    if (bytes.size() < open->offset + size) bytes.resize(open->offset + size);
    std::memcpy(bytes.data() + open->offset, buffer, size);
    open->offset += size;
    return static_cast<ssize_t>(size);
  }
  int Fsync(int fd) override { return Descriptor(fd) ? 0 : -1; }
  int Fdatasync(int fd) override { return Fsync(fd); }
  int Ftruncate(int fd, off_t length) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    open->node->bytes.resize(static_cast<std::size_t>(length));
    return 0;
  }
  int Fallocate(int fd, off_t) override { return Descriptor(fd) ? 0 : -1; }
  int Close(int fd) override {
    std::erase_if(locks_, [fd](const auto& lock) { return lock.second == fd; });
    return descriptors_.erase(fd) == 1 ? 0 : Fail(EBADF);
  }
  int Fstat(int fd, struct stat* info) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    *info = StatOf(*open->node);
    return 0;
  }
  int Stat(const char* path, struct stat* info) override {
    const std::shared_ptr<Node> node = Follow(path, true);
    if (node == nullptr) return -1;
    *info = StatOf(*node);
    return 0;
  }
  int Lstat(const char* path, struct stat* info) override {
    const std::shared_ptr<Node> node = At(path);
    if (node == nullptr) return Fail(ENOENT);
    *info = StatOf(*node);
    return 0;
  }
  ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override {
    const std::shared_ptr<Node> node = At(path);
    if (node == nullptr) return Fail(ENOENT);
    if (!S_ISLNK(node->mode)) return Fail(EINVAL);
    const std::size_t count = std::min(size, node->bytes.size());
    node->bytes.copy(buffer, count);
    return static_cast<ssize_t>(count);
  }
  int Fchmod(int fd, mode_t mode) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if (fixedMode != 0) return Fail(ENOSYS);
    open->node->mode = (open->node->mode & S_IFMT) | (mode & 07777);
    return 0;
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if (fixedMode != 0) return Fail(ENOSYS);
    if (!mayChown && (owner != uid || group != gid)) return Fail(EPERM);
    open->node->uid = owner;
    open->node->gid = group;
    return 0;
  }
  int Rename(const char* from, const char* to) override { return Move(from, to, true); }
  int RenameNoReplace(const char* from, const char* to) override { return Move(from, to, false); }
  int Unlink(const char* path) override {
    const auto found = nodes_.find(path);
    if (found == nodes_.end()) return Fail(ENOENT);
    if (S_ISDIR(found->second->mode)) return Fail(EISDIR);
    --found->second->links;
    nodes_.erase(found);
    return 0;
  }
  int Mkdir(const char* path, mode_t mode) override {
    if (nodes_.count(path) != 0) return Fail(EEXIST);
    if (!FolderTakesNames(path)) return -1;
    nodes_[path] = NewNode(S_IFDIR | (mode & 07777));
    return 0;
  }
  int ListFolder(const char* path, std::vector<std::string>& names) override {
    names.clear();
    const std::shared_ptr<Node> folder = Follow(path, true);
    if (folder == nullptr) return -1;
    if (!S_ISDIR(folder->mode)) return Fail(ENOTDIR);
    const std::string prefix = std::string(path) == "/" ? "/" : std::string(path) + "/";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      const std::string rest = it->first.substr(prefix.size());
      if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return 0;
  }
  // An exclusive lock a file's other descriptors cannot take while it is
  // held (as flock's, by open file), given up by LOCK_UN or the close.
  int Flock(int fd, int operation) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if ((operation & LOCK_UN) != 0) {
      std::erase_if(locks_, [fd](const auto& lock) { return lock.second == fd; });
      return 0;
    }
    const auto held = locks_.find(open->node.get());
    if (held != locks_.end() && held->second != fd) return Fail(EWOULDBLOCK);
    locks_[open->node.get()] = fd;
    return 0;
  }
  ssize_t ListXattr(int fd, char* names, std::size_t size) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if (!attributesSupported) return Fail(ENOTSUP);
    std::string list;
    for (const auto& attribute : open->node->attributes)
      list.append(attribute.first).append(1, '\0');
    return CopyOut(list, names, size);
  }
  ssize_t GetXattr(int fd, const char* name, void* value, std::size_t size) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if (beforeGetXattr) beforeGetXattr(*open->node, name, size);
    const auto found = open->node->attributes.find(name);
    if (found == open->node->attributes.end()) return Fail(ENODATA);
    return CopyOut(found->second, static_cast<char*>(value), size);
  }
  int SetXattr(int fd, const char* name, const void* value, std::size_t size) override {
    Open_* open = Descriptor(fd);
    if (open == nullptr) return -1;
    if (!attributesSupported) return Fail(ENOTSUP);
    if (refusedAttributes.count(name) != 0) return Fail(EPERM);
    open->node->attributes[name].assign(static_cast<const char*>(value), size);
    return 0;
  }

 protected:
  // Every name there is, and what it names.
  std::map<std::string, std::shared_ptr<Node>> nodes_;

 private:
  struct Open_ {
    std::shared_ptr<Node> node;
    std::size_t offset = 0;
  };

  static int Fail(int err) {
    errno = err;
    return -1;
  }

  std::shared_ptr<Node> NewNode(mode_t mode) {
    auto node = std::make_shared<Node>();
    node->mode = mode;
    node->ino = ++lastIno_;
    node->uid = uid;
    node->gid = gid;
    return node;
  }

  static struct stat StatOf(const Node& node) {
    struct stat info {};
    info.st_dev = 1;
    info.st_ino = node.ino;
    info.st_mode = node.mode;
    info.st_uid = node.uid;
    info.st_gid = node.gid;
    info.st_nlink = node.links;
    info.st_size = static_cast<off_t>(node.bytes.size());
    return info;
  }

  // Root writes every file; another user by the owner's or the others' bit.
  bool Writable(const Node& node) const {
    if (uid == 0) return true;
    return (node.mode & (node.uid == uid ? S_IWUSR : S_IWOTH)) != 0;
  }

  // True when the folder of `path` exists and takes a new name.
  bool FolderTakesNames(const std::string& path) {
    const std::shared_ptr<Node> folder = At(DirectoryOf(path));
    errno = folder == nullptr ? ENOENT : !S_ISDIR(folder->mode) ? ENOTDIR : EACCES;
    return folder != nullptr && S_ISDIR(folder->mode) && Writable(*folder);
  }

  // The node at `path`, its links followed when `follow` says so; null
  // with errno set when there is none.
  std::shared_ptr<Node> Follow(const std::string& path, bool follow) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
      std::shared_ptr<Node> node = At(at);
      if (node == nullptr) {
        errno = ENOENT;
        return nullptr;
      }
      if (!follow || !S_ISLNK(node->mode)) return node;
      at = node->bytes.front() == '/' ? node->bytes : DirectoryOf(at) + "/" + node->bytes;
    }
    errno = ELOOP;
    return nullptr;
  }

  Open_* Descriptor(int fd) {
    const auto found = descriptors_.find(fd);
    if (found != descriptors_.end()) return &found->second;
    errno = EBADF;
    return nullptr;
  }

  int Move(const std::string& from, const std::string& to, bool replace) {
    const auto source = nodes_.find(from);
    if (source == nodes_.end()) return Fail(ENOENT);
    if (!FolderTakesNames(to)) return -1;
    const auto target = nodes_.find(to);
    if (target != nodes_.end()) {
      if (!replace) return Fail(EEXIST);
      --target->second->links;
    }
    const std::shared_ptr<Node> node = source->second;
    nodes_.erase(source);
    nodes_[to] = node;
    return 0;
  }

  static ssize_t CopyOut(const std::string& bytes, char* buffer, std::size_t size) {
    if (size == 0) return static_cast<ssize_t>(bytes.size());
    if (size < bytes.size()) return Fail(ERANGE);
    bytes.copy(buffer, bytes.size());
    return static_cast<ssize_t>(bytes.size());
  }

  std::map<int, Open_> descriptors_;
  std::map<const Node*, int> locks_;  // the file locked, by the descriptor that holds it
  int nextFd_ = 3;
  ino_t lastIno_ = 1;
  unsigned unique_ = 0;
};
