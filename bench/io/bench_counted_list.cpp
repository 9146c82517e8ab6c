// bench/io/bench_counted_list.cpp
// Counted lists of 10^5 to 10^6 values, ten per line, read by readNInputsFile
// in list form ("%lf" into doubles, "%d" into ints) with every line echoed to
// a scratch check file, against a plain strtod (strtol) loop over the same
// text held in memory. items_per_second is values per second; x_plain is the
// reader's time over the plain loop's; the complexity fit is over n.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "utility/ZDLIO.h"
#include "utility/files.h"

static std::string scratch_directory() {
   const char *tmp = std::getenv("TMPDIR");
   std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrel-bench-XXXXXX";
   if (mkdtemp(pattern.data()) == nullptr) std::abort();
   return pattern + "/";
}

// n values, ten per line: doubles in the usual exponent form, ints of up to
// seven digits with both signs.
static const std::string &list_text(long n, bool doubles) {
   static std::map<std::pair<long, bool>, std::string> made;
   std::string &text = made[{n, doubles}];
   if (!text.empty()) return text;
   char value[40];
   for (long k = 0; k < n; k++) {
      if (doubles) snprintf(value, sizeof value, "%.6e", (k % 977) * 1.2345e-3 - 0.5);
      else snprintf(value, sizeof value, "%ld", (k * 7919) % 2000003 - 1000000);
      text += value;
      text += (k % 10 == 9 || k == n - 1) ? "\n" : " ";
   }
   return text;
}

static double plain_loop(const std::string &text, long n, bool doubles) {
   const char *p = text.c_str();
   char *end;
   double sum = 0.0;
   for (long k = 0; k < n; k++, p = end)
      sum += doubles ? strtod(p, &end) : (double)strtol(p, &end, 10);
   return sum;
}

static double seconds_of_plain_loop(const std::string &text, long n, bool doubles) {
   double best = 1e300;
   for (int repeat = 0; repeat < 5; repeat++) {
      const auto begin = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(plain_loop(text, n, doubles));
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
      if (took.count() < best) best = took.count();
   }
   return best;
}

template <typename NUMBER>
static void BM_counted_list(benchmark::State &state) {
   const bool doubles = std::is_same_v<NUMBER, double>;
   const long n = state.range(0);
   const std::string &text = list_text(n, doubles);
   const std::string dir = scratch_directory();
   FILE *list = fopen((dir + "list").c_str(), "w");
   fputs(text.c_str(), list);
   fclose(list);
   FILE *check = fopen((dir + "check").c_str(), "w");
   ZDLIO::setCheckFile(check);
   run_directory = dir.c_str();
   _FFILE *f = ffile_create("list", TEXT_FILE);
   std::vector<NUMBER> values(n);

   const double plain_seconds = seconds_of_plain_loop(text, n, doubles);
   double reader_seconds = 0.0;
   for (auto _ : state) {
      const auto begin = std::chrono::steady_clock::now();
      ffile_open(f, "r");   // rewinds
      rewind(check);
      ZDLIO::readNInputsFile(f, "* VALUES *\n", doubles ? "%lf" : "%d", ZDLIO::no_check, (int)n,
                             values.data(), 10);
      benchmark::DoNotOptimize(values.data());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
      reader_seconds += took.count();
   }
   state.SetItemsProcessed((int64_t)state.iterations() * n);
   state.SetComplexityN(n);
   state.counters["x_plain"] = reader_seconds / state.iterations() / plain_seconds;

   ffile_free(&f);
   ZDLIO::setCheckFile(nullptr);
   fclose(check);
   run_directory = "";
   unlink((dir + "list").c_str());
   unlink((dir + "check").c_str());
   rmdir(dir.c_str());
}

template <typename NUMBER>
static void BM_plain_loop(benchmark::State &state) {
   const bool doubles = std::is_same_v<NUMBER, double>;
   const long n = state.range(0);
   const std::string &text = list_text(n, doubles);
   for (auto _ : state) benchmark::DoNotOptimize(plain_loop(text, n, doubles));
   state.SetItemsProcessed((int64_t)state.iterations() * n);
   state.SetComplexityN(n);
}

#define LIST_SIZES ->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)

BENCHMARK_TEMPLATE(BM_counted_list, double) LIST_SIZES->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_plain_loop, double) LIST_SIZES->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_counted_list, int) LIST_SIZES->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_plain_loop, int) LIST_SIZES->Complexity(benchmark::oN);

BENCHMARK_MAIN();
