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
// a Fenwick tree filled group by group.
#include "sort_by_column.h"

#include <algorithm>
#include <deque>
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

void RotateLeft(std::deque<std::size_t>& list, std::size_t by) {
  const std::size_t size = list.size();
  if (by == 0 || size < 2) return;
  if (by <= size - by) {
    for (std::size_t i = 0; i < by; ++i) {
      list.push_back(list.front());
      list.pop_front();
    }
  } else {
    for (std::size_t i = 0; i < size - by; ++i) {
      list.push_front(list.back());
      list.pop_back();
    }
  }
}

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
  std::deque<std::size_t> list;
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && keys[byKey[last]] == keys[byKey[first]]) ++last;
    // byKey[first .. last) are the group's positions, ascending.
    list.clear();
    list.push_back(byKey[first]);
    // Smaller keys below Qt's position; as the group's own positions are not
    // in the counter yet, the count below Q(t+1) is also the count below the
    // position just after it, so one query per record suffices.
    std::size_t below = smaller.CountBelow(byKey[first]);
    for (std::size_t t = 1; t <= last - first; ++t) {
      const std::size_t to = first + t < last ? byKey[first + t] : n;
      const std::size_t belowNext = smaller.CountBelow(to);
      const std::size_t gap = belowNext - below;
      below = belowNext;
      RotateLeft(list, gap % t);
      if (first + t < last) list.push_back(byKey[first + t]);
    }
    order.insert(order.end(), list.begin(), list.end());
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
  for (int r = 1; r <= records; ++r) keys[r - 1] = table.Fields(r)[field - 1];
  std::vector<std::size_t> order = ExchangeSortOrder(keys);
  bool moved = false;
  for (std::size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
  if (moved) table.PermuteRecords(order);
}
