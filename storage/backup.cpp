// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Backups and recovery copies: free names, the private data folder, the
// copy itself.
#include "storage/backup.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "storage/database_bytes.h"
#include "storage/file_replacement.h"
#include "storage/in_out_error.h"
#include "storage/input_file.h"
#include "util/file_path.h"
#include "util/private_folder.h"

namespace {

// The code RaiseErrno gives a name that another file took meanwhile.
const int kNameTaken = InOutCodeFromErrno(EEXIST);
// How often a name is chosen anew when others take it first.
constexpr int kNameTries = 16;
// A name under the data folder keeps the end of a longer path.
constexpr std::size_t kLongestPathInName = 180;

// `fileName` with its folder made absolute and its links resolved where
// the folder still exists.
std::string WholePath(const std::string& fileName) {
  const std::unique_ptr<char, decltype(&::free)> folder(
      ::realpath(DirectoryOf(fileName).c_str(), nullptr), &::free);
  if (!folder) return fileName;  // a folder deleted meanwhile: its name is all there is
  std::string path = folder.get();
  if (path != "/") path += '/';
  return path + BaseNameOf(fileName);
}

// Writes the content of `fileName` into `backup`, made by CreateNew.
void CopyInto(const std::string& fileName, FileReplacement& backup, FileCalls& calls) {
  InputFile from(calls);
  from.OpenExisting(fileName);
  std::vector<char> block(database_bytes::kBlockSize);
  for (;;) {
    const std::size_t got = from.Read(block.data(), block.size());
    if (got == 0) break;
    backup.Write(std::string_view(block.data(), got));
  }
  from.Close();
}

// Copies into the next free name of `base` under `folder`.
std::string CopyIntoFreeName(const std::string& fileName, const struct stat& old,
                             const std::string& folder, const std::string& base, FileCalls& calls) {
  return WriteNewFile(folder, base, old.st_mode & 07777, calls,
                      [&](FileReplacement& backup) { CopyInto(fileName, backup, calls); });
}

// True when `name` begins with `base`, letters of either case alike: on
// FAT, exFAT and NTFS "TABRIX.DAT.BAK" is the name "Tabrix.dat.bak", and
// elsewhere a number skipped is all it costs.
bool StartsWithFolded(std::string_view name, std::string_view base) {
  if (name.size() < base.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const auto a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(base[i]);
    if (a != b && !(a < 128 && b < 128 && std::tolower(a) == std::tolower(b))) return false;
  }
  return true;
}

}  // namespace

std::string WriteNewFile(const std::string& folder, const std::string& base, mode_t mode,
                         FileCalls& calls, const std::function<void(FileReplacement&)>& write) {
  for (int tries = 1;; ++tries) {
    std::string name = folder + "/" + NextFreeName(folder, base, calls);
    try {
      FileReplacement file(calls);
      file.CreateNew(name, mode);
      write(file);
      file.Commit();
      return name;
    } catch (const EInOutError& error) {
      if (error.ErrorCode() != kNameTaken || tries == kNameTries) throw;
    }
  }
}

std::string NextFreeName(const std::string& folder, const std::string& base, FileCalls& calls) {
  unsigned long highest = 0;
  std::vector<std::string> names;
  if (calls.ListFolder(folder.c_str(), names) == 0) {
    for (const std::string_view name : names) {
      if (!StartsWithFolded(name, base)) continue;
      const std::string_view rest = name.substr(base.size());
      if (rest.empty()) {
        highest = std::max(highest, 1UL);
      } else if (rest.size() > 1 && rest.size() < 10 && rest[0] == '.' &&
                 rest.find_first_not_of("0123456789", 1) == std::string_view::npos &&
                 rest[1] != '0') {
        highest = std::max(highest, std::stoul(std::string(rest.substr(1))));
      }
    }
  }
  return highest == 0 ? base : base + "." + std::to_string(highest + 1);
}

std::string PrivateDataFolder(const std::string& dataFolder, const std::string& kind,
                              FileCalls& calls) {
  if (dataFolder.empty() || dataFolder.front() != '/') throw EInOutError(kFileNotFound);
  std::string folder = dataFolder + "/" + kind;
  // Every missing folder on the way is made private too.
  if (const int failure = MakePrivateFolder(folder, calls)) RaiseErrno(failure);
  return folder;
}

std::string DataFolderName(const std::string& fileName, const std::string& ending) {
  std::string name = WholePath(fileName);
  for (char& c : name) {
    if (c == '/') c = '%';
  }
  if (name.size() > kLongestPathInName) name.erase(0, name.size() - kLongestPathInName);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, ".%Y%m%dT%H%M%SZ", &utc);
  return name + stamp + ending;
}

std::string KeepBackup(const std::string& fileName, const struct stat& old, FileCalls& calls,
                       const std::string& dataFolder) {
  int failure = 0;
  try {
    return CopyIntoFreeName(fileName, old, DirectoryOf(fileName), BaseNameOf(fileName) + ".bak",
                            calls);
  } catch (const EInOutError& error) {
    failure = error.ErrorCode();
  }
  // The list's folder refused it: the user's own folder takes it.
  if (!dataFolder.empty()) {
    try {
      const std::string folder = PrivateDataFolder(dataFolder, "backups", calls);
      return CopyIntoFreeName(fileName, old, folder, DataFolderName(fileName, ".bak"), calls);
    } catch (const EInOutError& error) {
      failure = error.ErrorCode();
    }
  }
  throw EInOutError(failure, "No backup of the list could be kept: " + InOutMessage(failure));
}
