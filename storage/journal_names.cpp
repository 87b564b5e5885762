// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The journals' names, and finding those a list's earlier sessions left.
#include "storage/journal_names.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kEnding = ".journal";
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kBeganLength = 20;

// The moment a session began, in digits that sort as the moments do.
std::string BeganNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto nanoseconds = static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
                           static_cast<unsigned long long>(now.tv_nsec);
  char digits[kBeganLength + 1];
  std::snprintf(digits, sizeof digits, "%020llu", nanoseconds);
  return digits;
}

// What a journal's name says: its keys and the moment it began ("" for the
// name of before, which is older than any other).
struct NameParts {
  std::string_view identity;
  std::string_view path;
  std::string_view began;
};

bool ParseName(std::string_view name, NameParts& parts) {
  if (!name.ends_with(kEnding)) return false;
  name.remove_suffix(kEnding.size());
  if (name.size() == kKeyLength) {
    parts = {name, {}, {}};
    return true;
  }
  if (name.size() != 2 * kKeyLength + kBeganLength + 2 || name[kKeyLength] != '-' ||
      name[2 * kKeyLength + 1] != '-') {
    return false;
  }
  parts = {name.substr(0, kKeyLength), name.substr(kKeyLength + 1, kKeyLength),
           name.substr(2 * kKeyLength + 2)};
  return true;
}

}  // namespace

std::string NewJournalName(const JournalPlace& place) {
  return place.folder + "/" + place.identity + "-" + place.path + "-" + BeganNow() +
         std::string(kEnding);
}

std::vector<std::string> JournalsLeft(const JournalPlace& place, FileCalls& calls) {
  std::vector<std::string> names;
  if (calls.ListFolder(place.folder.c_str(), names) != 0) return {};
  std::vector<std::pair<std::string, std::string>> left;  // began, name
  for (const std::string& name : names) {
    NameParts parts;
    if (!ParseName(name, parts)) continue;
    if (parts.identity == place.identity || (!parts.path.empty() && parts.path == place.path)) {
      left.emplace_back(std::string(parts.began), place.folder + "/" + name);
    }
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> paths;
  paths.reserve(left.size());
  for (auto& [began, path] : left) paths.push_back(std::move(path));
  return paths;
}
