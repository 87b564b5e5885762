// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exchange sort's order of the record rows, computed without running the
// quadratic exchange sort.
//
// Two facts about the exchange sort make this possible:
//  1. The records of one key value end in the same relative order as when
//     the exchange sort runs on just the records whose key is less than or
//     equal to that value, so each group of equal keys is settled on its own,
//     in increasing key order.
//  2. Within that subsequence, let Q1 .. Qs be the records of the largest key
//     in their original order, and g(t) the number of smaller-key records
//     between Qt and Q(t+1) (g(s): those after Qs). Starting from [Q1], for
//     t = 1 .. s rotate the list left by g(t) mod t and then append Q(t+1);
//     the final list is the group's order in the sorted table.
//
// The keys are grouped by hashing their bytes, and only the distinct values
// are compared. The g(t) are prefix counts over the positions of the smaller
// keys, kept in a Fenwick tree filled group by group. A rotation does not
// move anything: seen as a ring, the list only moves its starting point, and
// an append inserts the new record just before it, at an index that follows
// from the rotations in O(1). The ring is then built from those insertions,
// last first, each record taking the free place its index names (a Fenwick
// tree again). O(n log n) in all, whatever the keys.
#include "table/sort_by_column.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "table/lowest_bit.h"
#include "table/record_table.h"

namespace {

// Counts of marked places 0 .. size-1.
class PlaceCounter {
 public:
  explicit PlaceCounter(std::size_t size) : tree_(size + 1, 0) {}

  // Every place marked, in O(size).
  void MarkAll() {
    for (std::size_t i = 1; i < tree_.size(); ++i)
      tree_[i] = static_cast<std::uint32_t>(LowestBit(i));
  }

  void Mark(std::size_t place) {
    for (std::size_t i = place + 1; i < tree_.size(); i += LowestBit(i)) ++tree_[i];
  }

  // How many marked places are below `end`.
  std::size_t CountBelow(std::size_t end) const {
    std::size_t count = 0;
    for (std::size_t i = end; i > 0; i -= LowestBit(i)) count += tree_[i];
    return count;
  }

  // Unmarks and returns the marked place with `rank` marked places below it.
  std::size_t TakeRanked(std::size_t rank) {
    std::size_t place = 0;  // the tree index whose prefix holds `rank` marks
    for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
      if (place + step < tree_.size() && tree_[place + step] <= rank) {
        place += step;
        rank -= tree_[place];
      }
    }
    for (std::size_t i = place + 1; i < tree_.size(); i += LowestBit(i)) --tree_[i];
    return place;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

std::uint64_t HashBytes(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = text.size() * kMultiplier;
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  if (left > 0) std::memcpy(&tail, p, left);  // an empty text may have no bytes at all
  hash = (hash ^ tail) * kMultiplier;
  return hash ^ (hash >> 32);
}

// The first eight bytes of `text` as a big-endian number, zero-padded.
std::uint64_t BigEndianPrefix(std::string_view text) {
  unsigned char bytes[8] = {};
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 8));
  std::uint64_t prefix = 0;
  for (const unsigned char byte : bytes) prefix = prefix << 8 | byte;
  return prefix;
}

// The keys' indices grouped by key value, the groups in ascending byte order
// of their key, each group's indices ascending; groupStart[g] is where group
// g begins (with n at the end).
struct KeyGroups {
  std::vector<std::uint32_t> byKey;
  std::vector<std::uint32_t> groupStart;
};

// Each key's value number, the values numbered as they first come; and a
// key index of each value.
struct KeyValues {
  std::vector<std::uint32_t> value;   // by key index
  std::vector<std::uint32_t> sample;  // by value number
};

// Numbers the distinct keys, in one pass over a table of their hashes.
KeyValues NumberValues(const std::vector<std::string_view>& keys) {
  const std::size_t n = keys.size();
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
  std::vector<std::uint32_t> bucket(buckets, kEmpty);
  KeyValues values;
  values.value.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t b = HashBytes(keys[i]) & (buckets - 1);
    while (bucket[b] != kEmpty && keys[values.sample[bucket[b]]] != keys[i]) {
      b = (b + 1) & (buckets - 1);
    }
    if (bucket[b] == kEmpty) {
      bucket[b] = static_cast<std::uint32_t>(values.sample.size());
      values.sample.push_back(static_cast<std::uint32_t>(i));
    }
    values.value[i] = bucket[b];
  }
  return values;
}

// The value numbers in ascending byte order of their key. Only the
// distinct values are compared, each beside its number and its first eight
// bytes as a number: most comparisons end there, without reading the text.
// A zero-padded big-endian prefix orders as the bytes do (a shorter text
// pads with the least byte), so where two prefixes differ they decide;
// where they are equal the texts do. std::string_view compares as unsigned
// bytes (char_traits<char>).
std::vector<std::uint32_t> ValuesAscending(const std::vector<std::string_view>& keys,
                                           const std::vector<std::uint32_t>& sample) {
  struct Distinct {
    std::uint64_t prefix;
    std::string_view key;
    std::uint32_t value;
  };
  std::vector<Distinct> ascending(sample.size());
  for (std::uint32_t v = 0; v < sample.size(); ++v) {
    const std::string_view key = keys[sample[v]];
    ascending[v] = {BigEndianPrefix(key), key, v};
  }
  std::sort(ascending.begin(), ascending.end(), [](const Distinct& a, const Distinct& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.key < b.key;
  });
  std::vector<std::uint32_t> order(ascending.size());
  for (std::size_t g = 0; g < ascending.size(); ++g) order[g] = ascending[g].value;
  return order;
}

// The key indices by the rank of their value: a counting sort, which keeps
// the indices of one value ascending.
KeyGroups GroupByRank(const KeyValues& values, std::vector<std::uint32_t> order) {
  const std::size_t n = values.value.size();
  KeyGroups groups;
  if (order.size() == n) {  // every key distinct: value v is key v, and each group one key
    groups.byKey = std::move(order);
    groups.groupStart.resize(n + 1);
    std::iota(groups.groupStart.begin(), groups.groupStart.end(), 0u);
    return groups;
  }
  std::vector<std::uint32_t> rank(order.size());
  for (std::size_t g = 0; g < order.size(); ++g) rank[order[g]] = static_cast<std::uint32_t>(g);
  groups.groupStart.assign(order.size() + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++groups.groupStart[rank[values.value[i]] + 1];
  std::partial_sum(groups.groupStart.begin(), groups.groupStart.end(), groups.groupStart.begin());
  std::vector<std::uint32_t> next(groups.groupStart.begin(), groups.groupStart.end() - 1);
  groups.byKey.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    groups.byKey[next[rank[values.value[i]]]++] = static_cast<std::uint32_t>(i);
  }
  return groups;
}

KeyGroups GroupKeys(const std::vector<std::string_view>& keys) {
  const KeyValues values = NumberValues(keys);
  return GroupByRank(values, ValuesAscending(keys, values.sample));
}

// Appends to `order` the exchange sort's order of one group of equal keys,
// Q1 .. Qs at the ascending positions `members`, given the positions of the
// smaller keys in `smaller`.
void AppendGroupOrder(const std::uint32_t* members, std::size_t s, std::size_t n,
                      const PlaceCounter& smaller, std::vector<std::size_t>& order) {
  if (s == 1) {
    order.push_back(members[0]);
    return;
  }
  // The ring starts as [Q1] at its index 0; `start` is the index of the
  // list's first record. Rotating moves `start`; appending Q(t+1) puts it at
  // index `start`, just before the first record, which moves up one.
  std::vector<std::uint32_t> insertAt(s);
  std::size_t start = 0;
  bool rotated = false;
  // Smaller keys below Qt's position; as the group's own positions are not
  // in the counter yet, the count below Q(t+1) is also the count below the
  // position just after it, so one query per record suffices.
  std::size_t below = smaller.CountBelow(members[0]);
  for (std::size_t t = 1; t <= s; ++t) {
    const std::size_t to = t < s ? members[t] : n;
    const std::size_t belowNext = smaller.CountBelow(to);
    const std::size_t by = (belowNext - below) % t;
    rotated = rotated || by != 0;
    start = (start + by) % t;
    below = belowNext;
    if (t < s) insertAt[t] = static_cast<std::uint32_t>(start++);
  }
  if (!rotated) {  // only appends: the group in its own order
    order.insert(order.end(), members, members + s);
    return;
  }
  // The ring from its insertions, the last first: each record's index
  // counts the places left free by those inserted later.
  std::vector<std::uint32_t> ring(s);
  PlaceCounter free(s);
  free.MarkAll();
  for (std::size_t t = s - 1; t >= 1; --t) ring[free.TakeRanked(insertAt[t])] = members[t];
  ring[free.TakeRanked(0)] = members[0];
  for (std::size_t i = 0; i < s; ++i) order.push_back(ring[(start + i) % s]);
}

}  // namespace

std::vector<std::size_t> ExchangeSortOrder(const std::vector<std::string_view>& keys) {
  const std::size_t n = keys.size();
  const KeyGroups groups = GroupKeys(keys);
  std::vector<std::size_t> order;
  order.reserve(n);
  // Only a group of two records or more asks where the smaller keys are:
  // the groups after the last such group need not be counted (none, where
  // every key is distinct).
  const std::size_t groupCount = groups.groupStart.size() - 1;
  std::size_t lastShared = 0;
  for (std::size_t g = 0; g < groupCount; ++g) {
    if (groups.groupStart[g + 1] - groups.groupStart[g] > 1) lastShared = g;
  }
  PlaceCounter smaller(lastShared > 0 ? n : 0);
  for (std::size_t g = 0; g < groupCount; ++g) {
    const std::uint32_t* members = groups.byKey.data() + groups.groupStart[g];
    const std::size_t s = groups.groupStart[g + 1] - groups.groupStart[g];
    if (g > 0) {
      AppendGroupOrder(members, s, n, smaller, order);
    } else {  // no smaller keys: nothing rotates, the group keeps its order
      order.insert(order.end(), members, members + s);
    }
    if (g < lastShared) {
      for (std::size_t i = 0; i < s; ++i) smaller.Mark(members[i]);
    }
  }
  return order;
}

void SortByColumn(RecordTable& table, int field) {
  if (field < 1 || field > RecordTable::FieldCount) return;
  const int records = table.RowCount() - 1;
  if (records < 2) return;
  std::vector<std::string_view> keys(static_cast<std::size_t>(records));
  for (int r = 1; r <= records; ++r) keys[r - 1] = table.Field(r, field);
  std::vector<std::size_t> order = ExchangeSortOrder(keys);
  bool moved = false;
  for (std::size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
  if (!moved) return;
  const RecordTable::UpdateScope scope(table);
  table.PermuteRecords(order);
  if (ChangeListener* listener = table.Listener()) listener->Sorted(field);
}
