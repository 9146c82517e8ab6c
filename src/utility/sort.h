// utility/sort.h
// Sorting of int arrays and index arrays, and binary search in ascending
// int and double arrays.
#ifndef ZENDREL_UTILITY_SORT_H
#define ZENDREL_UTILITY_SORT_H

void sortInt(int n, int *a);   // ascending; compares, never subtracts

// Reorders index[0..n-1] so that values[index[k]] ascend; equal values end in
// no particular order.
void sort_by_index(int n, int *index, const int *values);

// An index k with a[k] == v in the ascending a[0..n-1], or -1.
int binsearch(int n, const int *a, int v);
int binsearch_d(int n, const double *a, double v);   // exact equality

#endif
