// support/bench_profile_matrix.h
// The matrix sources of the solver benchmarks: 7-point Laplacians on m^3
// grids in any numbering, symmetric Matrix Market files and the matrix
// phase's own files, in the lower profile, and the system's orderings
// applied to them.
#ifndef ZENDREL_BENCH_SUPPORT_PROFILE_MATRIX_H
#define ZENDREL_BENCH_SUPPORT_PROFILE_MATRIX_H

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"   // seconds_since
#include "utility/checked_read.h"
#include "utility/files.h"

// A symmetric matrix in the lower profile: columns from 1, diagonal last.
struct _BENCH_MATRIX {
   int                 n = 0;
   // Row i, counted from 0, holds the entries from row_head_pointers[i] up to but not including
   // row_head_pointers[i + 1]. These offsets start at 0 although the columns in index start at 1.
   std::vector<int>    row_head_pointers{0}, index;
   std::vector<double> values;
   long no_entries() const { return (long)index.size(); }
};

// Sources -------------------------------------------------------------------------

// Lower rows given as (row, column, value) from 0, summed and sorted, with
// every diagonal stored.
inline _BENCH_MATRIX from_lower_triplets(int n, std::vector<std::tuple<int, int, double>> t) {
   // A zero on each diagonal merges with any given one, so the sum is unchanged and no row stays
   // empty. Column i is the largest in lower row i, so the sort puts it last.
   for (int i = 0; i < n; i++) t.emplace_back(i, i, 0.0);
   std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) {
      return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b)
                                              : std::get<1>(a) < std::get<1>(b);
   });
   _BENCH_MATRIX m;
   m.n = n;
   int row = 0;
   for (size_t k = 0; k < t.size(); k++) {
      const auto [i, j, v] = t[k];
      while (row < i) m.row_head_pointers.push_back((int)m.index.size()), row++;
      // Duplicates are adjacent after the sort and are summed here. The size test confines this to
      // the current row: after (0, 0) the last index is 1, and (1, 0) also has j + 1 = 1, but row
      // 1 has no entry yet, so a new one is stored.
      if (!m.index.empty() && (int)m.index.size() > m.row_head_pointers[i] && m.index.back() == j + 1)
         m.values.back() += v;
      else {
         m.index.push_back(j + 1);
         m.values.push_back(v);
      }
   }
   while (row < n) m.row_head_pointers.push_back((int)m.index.size()), row++;
   return m;
}

// -div grad on an m^3 grid, Dirichlet walls; order[g] numbers grid point g.
inline _BENCH_MATRIX laplacian(int m, const std::vector<int> &order) {
   const int n = m * m * m;
   std::vector<std::tuple<int, int, double>> t;
   t.reserve(4L * n);
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            // order must hold each of 0 to n - 1 once; the identity that order_unknowns returns
            // starts from 1 and does not fit here.
            const int u = order[x + m * (y + m * z)];
            t.emplace_back(u, u, 6.0);
            // Only the neighbours one step back are visited, so each coupling is entered once. For
            // m = 2 that gives 8 diagonals and 12 couplings, 20 entries in all.
            const int lower[3][3] = {{x - 1, y, z}, {x, y - 1, z}, {x, y, z - 1}};
            for (const auto &q : lower) {
               // A neighbour in the wall has no unknown: its term is dropped while the diagonal
               // keeps its 6.
               if (q[0] < 0 || q[1] < 0 || q[2] < 0) continue;
               const int v = order[q[0] + m * (q[1] + m * q[2])];
               // The numbering may place the earlier grid point later, so the larger number is
               // taken as the row.
               t.emplace_back(std::max(u, v), std::min(u, v), -1.0);
            }
         }
   return from_lower_triplets(n, std::move(t));
}

inline _BENCH_MATRIX read_matrix_market(const std::string &path) {
   std::ifstream in(path);
   std::string line;
   // Stops with the sizes in line, the first line neither empty nor a % comment. A file that
   // cannot be opened ends as a matrix with n = 0.
   while (std::getline(in, line) && (line.empty() || line[0] == '%')) {}
   std::istringstream sizes(line);
   long rows = 0, columns = 0, entries = 0;
   sizes >> rows >> columns >> entries;
   std::vector<std::tuple<int, int, double>> t;
   long i = 0, j = 0;
   double v = 0.0;
   while (in >> i >> j >> v)
      if (i >= j) t.emplace_back((int)i - 1, (int)j - 1, v);   // the lower half of a symmetric matrix
   return from_lower_triplets((int)rows, std::move(t));
}

inline _BENCH_MATRIX read_matrix_files(const std::string &dir) {
   // Static because run_directory keeps a bare pointer into it after the return; the next call
   // overwrites it. dir must not be empty, since its last character is read.
   static std::string directory;
   directory = dir.back() == '/' ? dir : dir + "/";
   run_directory = directory.c_str();
   ffile_set();
   ffile_open(ffile_system_matrices, "rb");
   ffile_open(ffile_t_matrix, "rb");
   // The pattern comes first: its entry count sizes the read of the values from the other file.
   _MATRIX_PROFILE *p = read_matrix_profile(ffile_system_matrices, nullptr);
   _BENCH_MATRIX m;
   m.n = p->no_rows;
   m.row_head_pointers.assign(p->row_head_pointers, p->row_head_pointers + p->no_rows + 1);
   m.index.assign(p->index, p->index + p->no_entries);
   m.values.resize(p->no_entries);
   read_checked(m.values.data(), sizeof(double), p->no_entries, ffile_t_matrix, "matrix_lower");
   free_matrix_profile(&p);
   ffile_close(ffile_system_matrices);
   ffile_close(ffile_t_matrix);
   return m;
}

// Orderings -----------------------------------------------------------------------

// The permutation of the system's own orderings over the full pattern.
inline std::vector<int> order_unknowns(const _BENCH_MATRIX &a, int kind) {
   const int n = a.n;
   std::vector<int> permutation(n);
   std::iota(permutation.begin(), permutation.end(), 1);
   if (kind == NO_ORDERING) return permutation;
   // index has room for both triangles, as the expansion works in place on this copy and leaves a
   // unchanged.
   std::vector<int> index(2 * a.no_entries()), full_rows(n + 1), lengths(n), work(3L * n);
   std::copy(a.index.begin(), a.index.end(), index.begin());
   expand_lower_matrix_profile(n, index.data(), a.row_head_pointers.data(), full_rows.data(),
                               lengths.data());
   _MATRIX_PROFILE full = {};
   full.index = index.data();
   int result = 0;
   if (kind == RCM_ORDERING)
      RenumberRCM(n, &full, full_rows.data(), permutation.data(), &result, work.data());
   else
      RenumberAMD(n, &full, full_rows.data(), permutation.data(), &result, work.data());
   return permutation;
}

inline _BENCH_MATRIX permuted(const _BENCH_MATRIX &a, const std::vector<int> &permutation) {
   _BENCH_MATRIX b;
   b.n = a.n;
   b.row_head_pointers.assign(a.n + 1, 0);
   b.index.assign(a.no_entries(), 0);
   b.values.assign(a.no_entries(), 0.0);
   std::vector<int> lengths(a.n);
   // The pattern goes first, since the value step is handed b's new row heads and columns.
   renumber_matrix_profile(a.n, permutation.data(), a.index.data(), a.row_head_pointers.data(),
                           b.index.data(), b.row_head_pointers.data(), lengths.data());
   renumber_matrix(a.n, permutation.data(), a.row_head_pointers.data(), a.index.data(),
                   b.row_head_pointers.data(), b.index.data(), a.values.data(), b.values.data(), 1);
   return b;
}

#endif
