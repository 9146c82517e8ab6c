// bench/utility/bench_fft.cpp
// Our transforms against FFTW (FFTW_ESTIMATE plans, one thread, in place),
// measured in the same run:
//   - fft at N = 1024 and 65536 against FFTW of the same N (target <= 8x);
//   - czt at M = 64, 360, 1000, 4096 against two of our own fft calls of
//     its padded length (target <= 3x), and against FFTW's plan of length M.
// Read the ratios off the times of the rows with equal arguments.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "utility/fft.h"

namespace {

std::vector<double> some_series(int n) {
   std::vector<double> x(2 * (size_t)n);
   for (size_t i = 0; i < x.size(); i++) x[i] = sin(0.001 * (double)(i * i % 7919));
   return x;
}

void BM_fft(benchmark::State &state) {
   const int  n = (int)state.range(0);
   fft_struct plan{};
   fft_init(&plan, n);
   std::vector<double> x = some_series(n);
   for (auto _ : state) {
      fft(&plan, 0, x.data());
      benchmark::DoNotOptimize(x.data());
   }
   fft_end(&plan);
}
BENCHMARK(BM_fft)->Arg(1024)->Arg(65536);

// Two of our FFTs of length n: what one chirp-z transform costs at least.
void BM_fft_pair(benchmark::State &state) {
   const int  n = (int)state.range(0);
   fft_struct plan{};
   fft_init(&plan, n);
   std::vector<double> x = some_series(n);
   for (auto _ : state) {
      fft(&plan, 0, x.data());
      fft(&plan, 1, x.data());
      benchmark::DoNotOptimize(x.data());
   }
   fft_end(&plan);
}
// The padded lengths of M = 64, 360, 1000, 4096.
BENCHMARK(BM_fft_pair)->Arg(128)->Arg(1024)->Arg(2048)->Arg(8192);

void BM_czt(benchmark::State &state) {
   const int  m = (int)state.range(0);
   fft_struct record{};
   cztp = &record;
   czt_init(m, m);
   state.counters["padded"] = cztp->calculate_no;
   std::vector<double> x = some_series(m);
   for (auto _ : state) {
      czt(0, x.data());
      benchmark::DoNotOptimize(x.data());
   }
   czt_end();
   cztp = nullptr;
}
BENCHMARK(BM_czt)->Arg(64)->Arg(360)->Arg(1000)->Arg(4096);

void BM_fftw(benchmark::State &state) {
   const int     n = (int)state.range(0);
   fftw_complex *x = fftw_alloc_complex((size_t)n);
   fftw_plan     plan = fftw_plan_dft_1d(n, x, x, FFTW_FORWARD, FFTW_ESTIMATE);
   const std::vector<double> data = some_series(n);
   for (int i = 0; i < n; i++) x[i][0] = data[2 * i], x[i][1] = data[2 * i + 1];
   for (auto _ : state) {
      fftw_execute(plan);
      benchmark::DoNotOptimize(x);
   }
   fftw_destroy_plan(plan);
   fftw_free(x);
}
BENCHMARK(BM_fftw)->Arg(1024)->Arg(65536)->Arg(64)->Arg(360)->Arg(1000)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
