// bench/support/eigen_profile_matrix.h
// The benchmarks weigh the program's solvers against Eigen's on the same
// symmetric matrix: the profile's one triangle made the whole matrix.
#ifndef ZENDREL_BENCH_EIGEN_PROFILE_MATRIX_H
#define ZENDREL_BENCH_EIGEN_PROFILE_MATRIX_H

#include <Eigen/SparseCore>

#include <vector>

#include "support/bench_profile_matrix.h"

typedef Eigen::SparseMatrix<double> _EIGEN_MATRIX;

inline _EIGEN_MATRIX eigen_matrix(const _BENCH_MATRIX &a) {
   std::vector<Eigen::Triplet<double>> t;
   t.reserve(2 * a.no_entries());
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++) {
         const int j = a.index[k] - 1;
         t.emplace_back(i, j, a.values[k]);
         if (j != i) t.emplace_back(j, i, a.values[k]);
      }
   _EIGEN_MATRIX A(a.n, a.n);
   A.setFromTriplets(t.begin(), t.end());
   return A;
}

#endif
