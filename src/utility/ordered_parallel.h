// utility/ordered_parallel.h
// Work whose items cost much and are independent, but whose results must be
// taken in item order (sums into shared vectors, lines of a file): the
// items are computed on several threads a chunk at a time and handed on in
// order by one thread, so what takes them sees exactly what one thread
// would give, at any thread count. A chunk bounds the memory held.
#ifndef ZENDREL_UTILITY_ORDERED_PARALLEL_H
#define ZENDREL_UTILITY_ORDERED_PARALLEL_H

#include <vector>

#include "utility/processor_load.h"

// compute(i, value) fills item i's value and may run on any thread;
// take(i, value) runs on the calling thread in item order 0, 1, ...
template <typename VALUE, typename COMPUTE, typename TAKE>
void compute_in_parallel_take_in_order(int no_items, int threads, COMPUTE compute, TAKE take) {
   const int          chunk = 4096;
   std::vector<VALUE> values((size_t)(no_items < chunk ? no_items : chunk));
   for (int first = 0; first < no_items; first += chunk) {
      const int count = no_items - first < chunk ? no_items - first : chunk;
      // Items near a source cost more than far ones: small pieces dealt out.
#pragma omp parallel for schedule(dynamic, 16) num_threads(working_team(threads))
      for (int k = 0; k < count; k++) compute(first + k, values[(size_t)k]);
      for (int k = 0; k < count; k++) take(first + k, values[(size_t)k]);
   }
}

#endif
