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
// The g(t) are prefix counts over the positions of the smaller keys, kept in
// a Fenwick tree filled group by group, and the rotations are splits and
// joins of a balanced tree: O(n log n) in all, whatever the keys.
#include "sort_by_column.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "record_table.h"

namespace {

class PositionCounter {
 public:
  explicit PositionCounter(std::size_t size) : tree_(size + 1, 0) {}

  void Insert(std::size_t position) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }

  // How many inserted positions are below `end`.
  std::size_t CountBelow(std::size_t end) const {
    std::size_t count = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) count += tree_[i];
    return count;
  }

 private:
  std::vector<std::size_t> tree_;
};

// A list of record positions that rotates and grows at its end in O(log n)
// a step: an implicit treap (a search tree ordered by place in the list,
// balanced by random priorities), whose nodes are kept in arrays.
class RotatingList {
 public:
  explicit RotatingList(std::size_t capacity) {
    value_.reserve(capacity);
    left_.reserve(capacity);
    right_.reserve(capacity);
    size_.reserve(capacity);
    priority_.reserve(capacity);
  }

  void Clear() {
    value_.clear();
    left_.clear();
    right_.clear();
    size_.clear();
    priority_.clear();
    root_ = kNone;
  }

  void PushBack(std::size_t value) {
    const auto node = static_cast<std::uint32_t>(value_.size());
    value_.push_back(value);
    left_.push_back(kNone);
    right_.push_back(kNone);
    size_.push_back(1);
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    priority_.push_back(random_);
    root_ = Merge(root_, node);
  }

  // The first `by` values go to the end, in their order.
  void RotateLeft(std::size_t by) {
    if (by == 0 || by >= Size(root_)) return;
    std::uint32_t front;
    std::uint32_t back;
    Split(root_, by, front, back);
    root_ = Merge(back, front);
  }

  // Appends the values in list order.
  void AppendTo(std::vector<std::size_t>& out) const {
    // In-order walk without recursion: the tree may be deep on bad luck.
    std::vector<std::uint32_t> stack;
    std::uint32_t node = root_;
    while (node != kNone || !stack.empty()) {
      while (node != kNone) {
        stack.push_back(node);
        node = left_[node];
      }
      node = stack.back();
      stack.pop_back();
      out.push_back(value_[node]);
      node = right_[node];
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  std::size_t Size(std::uint32_t node) const { return node == kNone ? 0 : size_[node]; }
  void Update(std::uint32_t node) { size_[node] = 1 + Size(left_[node]) + Size(right_[node]); }

  std::uint32_t Merge(std::uint32_t a, std::uint32_t b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    if (priority_[a] > priority_[b]) {
      right_[a] = Merge(right_[a], b);
      Update(a);
      return a;
    }
    left_[b] = Merge(a, left_[b]);
    Update(b);
    return b;
  }

  // The first `count` values into `front`, the rest into `back`.
  void Split(std::uint32_t node, std::size_t count, std::uint32_t& front, std::uint32_t& back) {
    if (node == kNone) {
      front = back = kNone;
      return;
    }
    if (Size(left_[node]) < count) {
      Split(right_[node], count - Size(left_[node]) - 1, right_[node], back);
      front = node;
    } else {
      Split(left_[node], count, front, left_[node]);
      back = node;
    }
    Update(node);
  }

  std::vector<std::size_t> value_;
  std::vector<std::uint32_t> left_;
  std::vector<std::uint32_t> right_;
  std::vector<std::uint32_t> size_;
  std::vector<std::uint64_t> priority_;
  std::uint32_t root_ = kNone;
  std::uint64_t random_ = 0x9E3779B97F4A7C15u;
};

}  // namespace

std::vector<std::size_t> ExchangeSortOrder(const std::vector<std::string_view>& keys) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> byKey(n);
  std::iota(byKey.begin(), byKey.end(), std::size_t{0});
  // std::string_view compares as unsigned bytes (char_traits<char>).
  std::stable_sort(byKey.begin(), byKey.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

  std::vector<std::size_t> order;
  order.reserve(n);
  PositionCounter smaller(n);
  RotatingList list(n);
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && keys[byKey[last]] == keys[byKey[first]]) ++last;
    // byKey[first .. last) are the group's positions, ascending.
    list.Clear();
    list.PushBack(byKey[first]);
    // Smaller keys below Qt's position; as the group's own positions are not
    // in the counter yet, the count below Q(t+1) is also the count below the
    // position just after it, so one query per record suffices.
    std::size_t below = smaller.CountBelow(byKey[first]);
    for (std::size_t t = 1; t <= last - first; ++t) {
      const std::size_t to = first + t < last ? byKey[first + t] : n;
      const std::size_t belowNext = smaller.CountBelow(to);
      const std::size_t gap = belowNext - below;
      below = belowNext;
      list.RotateLeft(gap % t);
      if (first + t < last) list.PushBack(byKey[first + t]);
    }
    list.AppendTo(order);
    for (std::size_t i = first; i < last; ++i) smaller.Insert(byKey[i]);
    first = last;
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
  if (moved) table.PermuteRecords(order);
}
