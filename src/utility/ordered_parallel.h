// utility/ordered_parallel.h
// Work whose items cost much and are independent, but whose results must be
// taken in item order (sums into shared vectors, lines of a file): the
// items are computed on several threads a chunk at a time and handed on in
// order by one thread, so what takes them sees exactly what one thread
// would give, at any thread count. A chunk bounds the memory held.
#ifndef ZENDREL_UTILITY_ORDERED_PARALLEL_H
#define ZENDREL_UTILITY_ORDERED_PARALLEL_H

#include <omp.h>

#include <algorithm>
#include <vector>

#include "utility/processor_load.h"

// compute(i, value) fills item i's value and may run on any thread;
// take(i, value) runs on the calling thread in item order 0, 1, ...
template <typename VALUE, typename COMPUTE, typename TAKE>
void compute_in_parallel_take_in_order(int no_items, int threads, COMPUTE compute, TAKE take) {
   // Each chunk ends at a join that waits for the team's slowest thread;
   // on a shared machine that is a thread waiting for its turn on a
   // processor, milliseconds whatever the chunk's size, so the chunks are
   // as large as a buffer of a few megabytes allows.
   const int          chunk = (int)std::max<size_t>(4096, (size_t(8) << 20) / sizeof(VALUE));
   std::vector<VALUE> values((size_t)(no_items < chunk ? no_items : chunk));
   for (int first = 0; first < no_items; first += chunk) {
      const int count = no_items - first < chunk ? no_items - first : chunk;
      // Items near a source cost more than far ones: small pieces dealt out.
#pragma omp parallel for schedule(dynamic, 16) num_threads(working_team(threads))
      for (int k = 0; k < count; k++) compute(first + k, values[(size_t)k]);
      for (int k = 0; k < count; k++) take(first + k, values[(size_t)k]);
   }
}

// The offsets of n items of sizes size_of(k): first[k] the sum of the
// sizes of items 0 .. k - 1 and first[n] the total, the same on any team.
// Each thread sums a run of the items, the runs' sums are added in order,
// then each thread lays out its run. Returns the total; when it passes
// `most`, first is left unwritten and the caller decides.
template <typename SIZE, typename OFFSET>
long team_offsets(int n, SIZE size_of, OFFSET *first, int team, long most) {
   std::vector<long> sums((size_t)(team > 1 ? team : 1) + 1, 0);
   long total = 0;
#pragma omp parallel num_threads(team) if (team > 1)
   {
      const int t = omp_get_thread_num(), T = omp_get_num_threads();
      const int begin = (int)((long)n * t / T), end = (int)((long)n * (t + 1) / T);
      long sum = 0;
      for (int k = begin; k < end; k++) sum += size_of(k);
      sums[(size_t)t + 1] = sum;
#pragma omp barrier
#pragma omp single
      {
         for (int k = 0; k < T; k++) sums[(size_t)k + 1] += sums[(size_t)k];
         total = sums[(size_t)T];
      }
      if (total <= most) {
         long at = sums[(size_t)t];
         for (int k = begin; k < end; k++) {
            first[k] = (OFFSET)at;
            at += size_of(k);
         }
         if (t == T - 1) first[n] = (OFFSET)at;
      }
   }
   return total;
}

#endif
