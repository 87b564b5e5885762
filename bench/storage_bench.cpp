// Loading and saving 65,535 records against reading and writing the same
// bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "database_file.h"
#include "file_replacement.h"
#include "floor.h"
#include "sample_table.h"

namespace {

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tabrix-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  std::string File() const { return (path_ / "Tabrix.dat").string(); }

 private:
  std::filesystem::path path_;
};

std::string SampleFile(const BenchDir& dir, int records) {
  RecordTable table;
  FillTable(table, SampleRecords(records));
  SaveBase(table, dir.File());
  return dir.File();
}

void BM_LoadBase(benchmark::State& state) {
  FloorIs(state, "BM_ReadFloor");
  BenchDir dir;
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

// Reading the same file whole and counting its line ends.
void BM_ReadFloor(benchmark::State& state) {
  BenchDir dir;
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
BENCHMARK(BM_ReadFloor)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_SaveBase(benchmark::State& state) {
  FloorIs(state, "BM_WriteFloor");
  BenchDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  for (auto _ : state) SaveBase(table, dir.File());
}
BENCHMARK(BM_SaveBase)->Arg(65535)->Unit(benchmark::kMillisecond);

// Writing the same bytes by the same crash-safe path.
void BM_WriteFloor(benchmark::State& state) {
  BenchDir dir;
  RecordTable table;
  FillTable(table, SampleRecords(static_cast<int>(state.range(0))));
  const std::string bytes = FormatRecords(table);
  for (auto _ : state) {
    FileReplacement file;
    file.Create(dir.File());
    file.Write(bytes);
    file.Commit();
  }
}
BENCHMARK(BM_WriteFloor)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace
