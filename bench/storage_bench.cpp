// SPDX-FileCopyrightText: 2026 The Tabrix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading and saving 65,535 and 1,000,000 records against reading and
// writing the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/floor.h"
#include "bench/sample_table.h"
#include "storage/database_file.h"
#include "storage/file_digest.h"
#include "storage/file_replacement.h"
#include "storage/known_file.h"
#include "tests/support/temp_dir.h"

namespace {

std::string SampleFile(const TempDir& dir, int records) {
  RecordTable table;
  FillTable(table, SampleRecords(records));
  SaveBase(table, dir.File("Tabrix.dat"));
  return dir.File("Tabrix.dat");
}

void BM_LoadBase(benchmark::State& state) {
  FloorIs(state, "BM_ReadFloor");
  TempDir dir;
  const std::string file = SampleFile(dir, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new window's table each time; making and freeing it is not loading.
    state.PauseTiming();
    auto table = std::make_unique<RecordTable>();
    state.ResumeTiming();
    LoadBase(*table, file);
    benchmark::DoNotOptimize(table->RowCount());
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadBase)->Arg(65535)->Unit(benchmark::kMillisecond);

// The bytes of this process's memory that are in RAM: all, and the part
// that maps files.
struct Resident {
  double all = 0;
  double files = 0;
};
Resident ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  Resident resident;
  statm >> pages >> resident.all >> resident.files;
  const auto pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
  return {resident.all * pageSize, resident.files * pageSize};
}

// The first load of a fresh process, as a user meets it: every iteration
// loads in a child process forked for it, so that the table's memory is
// faulted in anew. Counters: the page faults of a load, and the peak of the
// memory it took above the process's before it, per byte of the file. The
// program's and libraries' code pages that the child maps on their first use
// are left out of the memory: they are the program's, not the table's.
void BM_LoadBaseCold(benchmark::State& state) {
  FloorIs(state, "BM_ReadFloor");
  TempDir dir;
  const std::string file = SampleFile(dir, static_cast<int>(state.range(0)));
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(file));
  double faults = 0;
  double memory = 0;
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      rusage before{};
      getrusage(RUSAGE_SELF, &before);
      const Resident residentBefore = ResidentBytes();
      const auto start = std::chrono::steady_clock::now();
      RecordTable table;
      LoadBase(table, file);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      rusage after{};
      getrusage(RUSAGE_SELF, &after);
      // The peak of the child's memory above what it had before the load,
      // without the files' pages mapped meanwhile (a load frees none).
      const Resident residentAfter = ResidentBytes();
      const double peak = static_cast<double>(after.ru_maxrss) * 1024 - residentBefore.all -
                          (residentAfter.files - residentBefore.files);
      const double report[3] = {took.count(),
                                static_cast<double>(after.ru_minflt - before.ru_minflt), peak};
      _exit(write(channel[1], report, sizeof report) == sizeof report ? 0 : 1);
    }
    close(channel[1]);
    double report[3] = {0, 0, 0};
    const bool got = read(channel[0], report, sizeof report) == sizeof report;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got) {
      state.SkipWithError("the child reported nothing");
      break;
    }
    state.SetIterationTime(report[0]);
    faults += report[1];
    memory += report[2];
  }
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["memory_per_file_byte"] =
      benchmark::Counter(memory / fileBytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadBaseCold)
    ->Arg(65535)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Reading the same file whole and counting its line ends.
void BM_ReadFloor(benchmark::State& state) {
  TempDir dir;
  const std::string file = SampleFile(dir, static_cast<int>(state.range(0)));
  std::vector<char> block(1 << 18);
  for (auto _ : state) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t lines = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) {
      for (const char* p = block.data();
           (p = static_cast<const char*>(memchr(p, '\n', block.data() + got - p))); ++p) {
        ++lines;
      }
    }
    close(fd);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_ReadFloor)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What the save's check of another program's rewrite adds: the list read
// back through a descriptor of its own and its digest taken.
void BM_DigestOfFile(benchmark::State& state) {
  FloorIs(state, "BM_ReadFloor");
  TempDir dir;
  const std::string file = SampleFile(dir, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DigestOfFile(file, SystemFileCalls()));
}
BENCHMARK(BM_DigestOfFile)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The save as the window makes it: it knows the file from its last save,
// so before replacing it, it reads the file back to see that no one else
// has rewritten it (the digest of its bytes).
void BM_SaveBase(benchmark::State& state) {
  FloorIs(state, "BM_WriteFloor");
  TempDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  const std::string file = dir.File("Tabrix.dat");
  KnownFile known;
  SaveBase(table, file, known, SystemFileCalls(), dir.File("data"));
  for (auto _ : state) SaveBase(table, file, known, SystemFileCalls(), dir.File("data"));
  if (std::filesystem::exists(file + ".bak"))
    state.SkipWithError("a save took its own file for another's");
}
BENCHMARK(BM_SaveBase)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Writing the same bytes by the same crash-safe path.
void BM_WriteFloor(benchmark::State& state) {
  TempDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  const std::string bytes = FormatRecords(table);
  for (auto _ : state) {
    FileReplacement file;
    file.Create(dir.File("Tabrix.dat"));
    file.Write(bytes);
    file.Commit();
  }
}
BENCHMARK(BM_WriteFloor)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
