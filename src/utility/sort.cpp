// utility/sort.cpp
// Ordering by comparison only: a difference of two ints overflows when they
// lie more than the int range apart, which would misorder INT_MIN and
// INT_MAX.
#include "utility/sort.h"

#include <algorithm>

void sortInt(int n, int *a) {
   if (n > 1) std::sort(a, a + n);
}

void sort_by_index(int n, int *index, const int *values) {
   if (n > 1)
      std::sort(index, index + n, [values](int p, int q) { return values[p] < values[q]; });
}

// The midpoints run (n - 1) / 2, then (lo + hi) / 2, so with repeated values
// the index found is the first equal element met on that sequence.
template <typename VALUE>
static int search_ascending(int n, const VALUE *a, VALUE v) {
   int lo = 0, hi = n - 1;
   int mid = (n - 1) / 2;
   while (lo <= hi) {
      if (a[mid] < v)
         lo = mid + 1;
      else if (a[mid] == v)
         return mid;
      else
         hi = mid - 1;
      mid = lo + (hi - lo) / 2;   // (lo + hi) / 2 without overflow
   }
   return -1;
}

int binsearch(int n, const int *a, int v) { return search_ascending(n, a, v); }

int binsearch_d(int n, const double *a, double v) { return search_ascending(n, a, v); }
