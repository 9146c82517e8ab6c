// bench/utility/bench_blocked_io.cpp
// Raw binary transfer of a 256 MiB buffer through blocked_write/blocked_read
// against one fwrite/fread of the same buffer. Bytes per second are reported
// by the benchmark library; the ratio is blocked / plain.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "utility/blocked_read_write.h"
#include "utility/files.h"

// Four benchmarks move one shared buffer, each through a file in its own scratch directory.
// Opening and closing the file happen inside the timed loop, so they count towards the cost on
// both sides. The write runs write the file anew in each iteration, while the read runs write it
// once before the loop, outside the timing.
static const size_t file_bytes = 256UL << 20;

// mkdtemp writes the unique suffix into pattern itself, so the string must be writable. An unset
// or empty TMPDIR falls back to /tmp. The result ends in a slash because callers append the file
// name directly.
static std::string scratch_directory() {
   const char *tmp = std::getenv("TMPDIR");
   std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrel-bench-XXXXXX";
   if (mkdtemp(pattern.data()) == nullptr) std::abort();
   return pattern + "/";
}

// Filled before the first timed loop, so no benchmark pays for the first
// touch of its pages.
static std::vector<char> &buffer() {
   static std::vector<char> data(file_bytes, 'z');
   return data;
}
// This initialiser runs before main and is what forces the fill; without it the first benchmark to
// call buffer() would build the vector inside its loop.
static const bool buffer_ready = !buffer().empty();

static void BM_blocked_write(benchmark::State &state) {
   const std::string dir = scratch_directory();
   run_directory = dir.c_str();
   _FFILE *f = ffile_create("data", BINARY_FILE);
   for (auto _ : state) {
      ffile_open(f, "w");
      blocked_write(buffer().data(), 1, file_bytes, f);
      ffile_close(f);
   }
   state.SetBytesProcessed((int64_t)state.iterations() * file_bytes);
   ffile_free(&f);
   unlink((dir + "data").c_str());
   rmdir(dir.c_str());
}

static void BM_plain_fwrite(benchmark::State &state) {
   const std::string path = scratch_directory() + "data";
   for (auto _ : state) {
      FILE *stream = fopen(path.c_str(), "w");
      benchmark::DoNotOptimize(fwrite(buffer().data(), 1, file_bytes, stream));
      // fclose hands the bytes still held by stdio to the kernel, so it has to be timed with the
      // fwrite.
      fclose(stream);
   }
   state.SetBytesProcessed((int64_t)state.iterations() * file_bytes);
   unlink(path.c_str());
}

static void BM_blocked_read(benchmark::State &state) {
   const std::string dir = scratch_directory();
   run_directory = dir.c_str();
   _FFILE *f = ffile_create("data", BINARY_FILE);
   ffile_open(f, "w");
   blocked_write(buffer().data(), 1, file_bytes, f);
   ffile_close(f);
   // The file has just been written and nothing here drops the page cache, so these reads may come
   // from memory rather than from the disk.
   for (auto _ : state) {
      ffile_open(f, "r");
      benchmark::DoNotOptimize(blocked_read(buffer().data(), 1, file_bytes, f));
      ffile_close(f);
   }
   state.SetBytesProcessed((int64_t)state.iterations() * file_bytes);
   ffile_free(&f);
   unlink((dir + "data").c_str());
   rmdir(dir.c_str());
}

static void BM_plain_fread(benchmark::State &state) {
   const std::string path = scratch_directory() + "data";
   FILE *out = fopen(path.c_str(), "w");
   fwrite(buffer().data(), 1, file_bytes, out);
   fclose(out);
   for (auto _ : state) {
      FILE *stream = fopen(path.c_str(), "r");
      benchmark::DoNotOptimize(fread(buffer().data(), 1, file_bytes, stream));
      fclose(stream);
   }
   state.SetBytesProcessed((int64_t)state.iterations() * file_bytes);
   unlink(path.c_str());
}

// Rates are taken from wall time, because waiting for I/O uses no CPU time.
BENCHMARK(BM_blocked_write)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_plain_fwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_blocked_read)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_plain_fread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
