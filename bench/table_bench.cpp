// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sorting and searching 65,535 records, each against the floor that any
// implementation of it must pay.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string_view>

#include "bench/floor.h"
#include "bench/sample_table.h"
#include "table/search.h"
#include "table/sort_by_column.h"
#include "tests/support/table_checks.h"

namespace {

// The surnames of the sample table, and two harder patterns: sqrt(n)
// surnames repeated in the same order (round robin), and one surname for
// all.
enum class Keys { kSample, kRoundRobin, kAllEqual, kDistinct };

std::vector<RecordTable::Record> RecordsWith(Keys keys, int count) {
  auto records = SampleRecords(count);
  const auto distinct = static_cast<std::size_t>(std::max(1.0, std::sqrt(count)));
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (keys == Keys::kRoundRobin) records[i][0] = "s" + std::to_string(i % distinct);
    if (keys == Keys::kAllEqual) records[i][0] = "same";
  }
  if (keys == Keys::kDistinct) {  // telephone numbers, every one different, in no order
    std::vector<std::uint32_t> numbers(records.size());
    std::iota(numbers.begin(), numbers.end(), 0u);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(27));
    char phone[16];
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::snprintf(phone, sizeof phone, "8-9%02u-%03u-%04u", numbers[i] % 100,
                    numbers[i] / 100 % 1000, numbers[i] / 100000 % 10000);
      records[i][0] = phone;
    }
  }
  return records;
}

// Times the sort by surname on a fresh copy of the table each time.
void TimeSort(benchmark::State& state, void (*sort)(RecordTable&, int), Keys keys = Keys::kSample) {
  const auto records = RecordsWith(keys, static_cast<int>(state.range(0)));
  RecordTable table;
  for (auto _ : state) {
    state.PauseTiming();
    FillTable(table, records);
    state.ResumeTiming();
    sort(table, 1);
  }
}

// std::stable_sort of the keys' indices: the floor for any comparison sort.
void TimeStableSort(benchmark::State& state, Keys keys) {
  const auto records = RecordsWith(keys, static_cast<int>(state.range(0)));
  std::vector<std::string_view> surnames;
  surnames.reserve(records.size());
  for (const auto& record : records) surnames.emplace_back(record[0]);
  std::vector<std::size_t> order(surnames.size());
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return surnames[a] < surnames[b]; });
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_SortByColumn(benchmark::State& state) {
  FloorIs(state, "BM_StableSortFloor");
  TimeSort(state, SortByColumn);
}
BENCHMARK(BM_SortByColumn)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_StableSortFloor(benchmark::State& state) { TimeStableSort(state, Keys::kSample); }
BENCHMARK(BM_StableSortFloor)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SortRoundRobin(benchmark::State& state) {
  FloorIs(state, "BM_StableSortRoundRobin");
  TimeSort(state, SortByColumn, Keys::kRoundRobin);
}
BENCHMARK(BM_SortRoundRobin)->Arg(65535)->Unit(benchmark::kMillisecond);
void BM_StableSortRoundRobin(benchmark::State& state) { TimeStableSort(state, Keys::kRoundRobin); }
BENCHMARK(BM_StableSortRoundRobin)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_SortAllEqual(benchmark::State& state) {
  FloorIs(state, "BM_StableSortAllEqual");
  TimeSort(state, SortByColumn, Keys::kAllEqual);
}
BENCHMARK(BM_SortAllEqual)->Arg(65535)->Unit(benchmark::kMillisecond);
void BM_StableSortAllEqual(benchmark::State& state) { TimeStableSort(state, Keys::kAllEqual); }
BENCHMARK(BM_StableSortAllEqual)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_SortDistinct(benchmark::State& state) {
  FloorIs(state, "BM_StableSortDistinct");
  TimeSort(state, SortByColumn, Keys::kDistinct);
}
BENCHMARK(BM_SortDistinct)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_StableSortDistinct(benchmark::State& state) { TimeStableSort(state, Keys::kDistinct); }
BENCHMARK(BM_StableSortDistinct)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Add and then Delete at a row of a large table: the table's size stays.
// Floor: moving the row ids the same way, an insert and an erase at that
// place in a vector of 32-bit ids.
void BM_AddDelete(benchmark::State& state) {
  FloorIs(state, "BM_IdShiftFloor", state.range(0), state.range(1));
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  table.SetRow(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    AddRow(table);
    DeleteRow(table);
  }
}
BENCHMARK(BM_AddDelete)
    ->Args({65535, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 500000})
    ->Unit(benchmark::kMicrosecond);
void BM_IdShiftFloor(benchmark::State& state) {
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(state.range(0)) + 1);
  std::iota(ids.begin(), ids.end(), 0u);
  for (auto _ : state) {
    ids.insert(ids.begin() + state.range(1), 7u);
    ids.erase(ids.begin() + state.range(1));
    benchmark::DoNotOptimize(ids.data());
  }
}
BENCHMARK(BM_IdShiftFloor)
    ->Args({65535, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 500000})
    ->Unit(benchmark::kMicrosecond);

// The exchange sort as first written, on the same table: quadratic, for the
// record only (set TABRIX_BENCH_LITERAL=1 to run it).
void BM_LiteralExchangeSort(benchmark::State& state) { TimeSort(state, LiteralExchangeSort); }
[[maybe_unused]] const bool kLiteralRegistered = [] {
  if (const char* flag = std::getenv("TABRIX_BENCH_LITERAL"); flag && *flag == '1') {
    benchmark::RegisterBenchmark("BM_LiteralExchangeSort/65535", BM_LiteralExchangeSort)
        ->Arg(65535)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

const char kNowhere[] = "\xDD\xF2\xEE\xE3\xEE\xED\xE5\xF2";  // "Этогонет"

void BM_Search(benchmark::State& state) {
  FloorIs(state, "BM_MemmemFloor");
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(FindText(table, kNowhere));
}
BENCHMARK(BM_Search)->Arg(65535)->Unit(benchmark::kMicrosecond);

// memmem over the same cells' bytes, in the same order.
void BM_MemmemFloor(benchmark::State& state) {
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  const std::size_t length = strlen(kNowhere);
  for (auto _ : state) {
    const void* found = nullptr;
    for (int field = 1; field <= 5 && !found; ++field) {
      for (int row = 1; row < table.RowCount() && !found; ++row) {
        const std::string_view cell = table.Field(row, field);
        found = memmem(cell.data(), cell.size(), kNowhere, length);
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_MemmemFloor)->Arg(65535)->Unit(benchmark::kMicrosecond);

}  // namespace
