// bench/formula/formula.cpp
// ns per parser_get_value for four time formulas, without and with the
// derivative by t, beside the same functions and derivatives written in
// C++. One iteration is one evaluation at the next time of a sweep; single
// thread. Outside sanitizer builds every malloc is counted, and the counter
// over the timed loop is reported as "allocations" (it should read 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/parser.h"

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static long allocations = 0;
extern "C" void *malloc(size_t n) {
   allocations++;
   return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
   allocations++;
   return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
   allocations++;
   return __libc_realloc(p, n);
}
#else
static long allocations = -1;   // not counted under the address sanitizer
#endif

enum { NO_TIMES = 4096 };

static const std::vector<double> &times() {
   static std::vector<double> t;
   if (t.empty())
      for (int k = 0; k < NO_TIMES; k++) t.push_back(0.1 + 1.8 * k / NO_TIMES);
   return t;
}

static _UD *compile(const char *text) {
   std::string copy = std::string(text) + "\n";
   FILE *stream = fmemopen(&copy[0], copy.size(), "r");
   int no_lines = 0;
   _UD *ud = parse_equation(stream, "t", nullptr, nullptr, nullptr, &no_lines);
   fclose(stream);
   return ud;
}

static const char *const formulas[] = {
   "f(t) = 100.*sin(2*PI*50.*t + 0.5)*exp(-t/0.02);;",
   "[0<=t<1] a(t)=t; [1<=t<2] b(t)=2-t; f(t)=a(t)+b(t);;",
   "g(a) = a*a; f(t) = g(sin(t)) + g(cos(t));;",
   "f(t) = 3.*t**3 - 2.*t + 1.;;",
};

static void BM_formula(benchmark::State &state) {
   _UD *ud = compile(formulas[state.range(0)]);
   const char *derivname = state.range(1) ? "t" : nullptr;
   const std::vector<double> &t = times();
   size_t k = 0;
   double deriv = 0.0;
   const long before = allocations;
   for (auto _ : state) {
      double x = t[k];
      benchmark::DoNotOptimize(parser_get_value(ud, &x, nullptr, nullptr, nullptr, derivname, &deriv));
      benchmark::DoNotOptimize(deriv);
      k = (k + 1) & (NO_TIMES - 1);
   }
   state.counters["allocations"] = allocations < 0 ? -1.0 : static_cast<double>(allocations - before);
}
BENCHMARK(BM_formula)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// The same functions and derivatives in C++.
static double peer_value(int which, double t, double *deriv) {
   switch (which) {
   case 0: {
      const double w = 2 * M_PI * 50.0, e = std::exp(-t / 0.02), s = std::sin(w * t + 0.5);
      *deriv = 100.0 * e * (w * std::cos(w * t + 0.5) - s / 0.02);
      return 100.0 * s * e;
   }
   case 1:
      if (t >= 0 && t < 1) return *deriv = 1.0, t;
      if (t >= 1 && t < 2) return *deriv = -1.0, 2 - t;
      return *deriv = 0.0, 0.0;
   case 2: {
      const double s = std::sin(t), c = std::cos(t);
      *deriv = 2 * s * c - 2 * c * s;
      return s * s + c * c;
   }
   default: *deriv = 9.0 * t * t - 2.0; return 3.0 * t * t * t - 2.0 * t + 1.0;
   }
}

static void BM_peer(benchmark::State &state) {
   const int which = static_cast<int>(state.range(0));
   const std::vector<double> &t = times();
   size_t k = 0;
   double deriv = 0.0;
   for (auto _ : state) {
      benchmark::DoNotOptimize(peer_value(which, t[k], &deriv));
      benchmark::DoNotOptimize(deriv);
      k = (k + 1) & (NO_TIMES - 1);
   }
}
BENCHMARK(BM_peer)->DenseRange(0, 3);

BENCHMARK_MAIN();
