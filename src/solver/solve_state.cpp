// solver/solve_state.cpp
// Definitions of the drivers' solve state; see the header.
#include "solver/solve_state.h"

#include <omp.h>

#include <algorithm>

#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/clock.h"
#include "utility/files.h"
#include "utility/processor_load.h"

// Keeps the state that the drivers and the solvers share, and decides whether a solve runs
// threaded and with how many threads. The size rule is asked first, so a small system never
// settles the thread count by way of threaded_solve_now. Once settled, solve_threads is reused and
// also fixes the size of the product scratch.
int         matricesChanged = 0;
_StopWatch *s = nullptr, *s5 = nullptr, *s6 = nullptr, *s10 = nullptr;
double     *rhs_openmp = nullptr;
int         solve_threads = 0;
static long product_scratch_doubles = 0;   // what rhs_openmp was made for here

void start_watch_if_any(_StopWatch *watch) {
   if (watch != nullptr) startWatch(watch);
}

void stop_watch_if_any(_StopWatch *watch) {
   if (watch != nullptr) stopWatch(watch);
}

int smallest_threaded_solve = 20000;

bool threaded_solve(int n) {
   return parallel_type == 1 && parallelFlag && n >= smallest_threaded_solve;
}

static const int smallest_two_thread_solve = 100000;

bool threaded_solve_now(int n, bool every_thread) {
   if (!threaded_solve(n)) return false;
   const int threads = settled_solve_threads();
   if (threads < 2) return false;
   if (!follow_processor_load) return true;
   const int team = working_team(threads);
   if (every_thread) return team == threads;
   // A team of two needs 100000 unknowns: n = 50000 passes the default size rule of 20000, yet is
   // refused with a team of two and accepted with three.
   return team >= 3 || (team == 2 && n >= smallest_two_thread_solve);
}

bool solves_threaded(const _SPARSE_MATRIX *matrix, int n) {
   if (matrix->threaded_factor == 0) return threaded_solve(n);
   return matrix->threaded_factor >= 2;
}

int settled_solve_threads() {
   if (solve_threads > 0) return solve_threads;
   const int wanted = numthreads < 1 ? 1 : numthreads;
   omp_set_dynamic(0);
   int obtained = 1;
#pragma omp parallel num_threads(wanted)
   {
#pragma omp single
      obtained = omp_get_num_threads();
   }
   if (obtained < wanted)
      if (FILE *check = check_stream())
         fprintf(check, " *** warning *** %d of %d threads obtained; the solves use %d. \n",
                 obtained, wanted, obtained);
   solve_threads = obtained;
   return solve_threads;
}

double *solve_product_scratch(int n) {
   // One thread needs no private copy: wanted is 0 and rhs_openmp goes back as it stands, possibly
   // null. Four threads and n = 100000 give 3 x 100000 = 300000 doubles.
   const long wanted = (long)(settled_solve_threads() - 1) * n;
   if (wanted <= 0) return rhs_openmp;
   if (rhs_openmp == nullptr || product_scratch_doubles < wanted) {
      // The old contents are dropped, so no caller may keep an earlier pointer or expect its
      // values.
      FREE(&rhs_openmp, "rhs_openmp");
      rhs_openmp = double_allocate((unsigned long)wanted, "rhs_openmp");
      product_scratch_doubles = wanted;
   }
   return rhs_openmp;
}
