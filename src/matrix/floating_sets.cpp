// matrix/floating_sets.cpp
// A row next to a held node misses that node's coupling in its sum, which
// is then of the size of an entry; every other row sums to rounding. So a
// set with even one such row stands far above the bar, and a floating set
// of any practical size far below it.
#include "matrix/floating_sets.h"

#include <cmath>
#include <numeric>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"

namespace {

const double floating_bar = 1e-10;

int root_of(std::vector<int> &parent, int i) {
   while (parent[i] != i) i = parent[i] = parent[parent[i]];
   return i;
}

double unscaled_entry(const _SPARSE_MATRIX *K, int k, int i, int j) {
   const double a = K->matrix_lower[k];
   return K->scaled == 1 ? a / (K->D[i] * K->D[j]) : a;
}

// Per row: the sum of its entries and of their moduli, both triangles.
struct _ROW_BALANCE {
   std::vector<double> sum, size;
};

// Joins the rows of every non-zero coupling and sums every row.
_ROW_BALANCE join_coupled_rows(const _SPARSE_MATRIX *K, std::vector<int> &parent) {
   const int n = K->no_unknowns;
   const _MATRIX_PROFILE *p = K->profile;
   _ROW_BALANCE rows = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
   for (int i = 0; i < n; i++)
      for (int k = p->row_head_pointers[i]; k < p->row_head_pointers[i + 1]; k++) {
         const int j = p->index[k] - 1;
         const double a = unscaled_entry(K, k, i, j);
         rows.sum[i] += a, rows.size[i] += std::fabs(a);
         if (j == i || a == 0.0) continue;
         rows.sum[j] += a, rows.size[j] += std::fabs(a);
         parent[root_of(parent, i)] = root_of(parent, j);
      }
   return rows;
}

}   // namespace

int floating_sets(const _SPARSE_MATRIX *K, std::vector<int> *set_of_row) {
   const int n = K->no_unknowns;
   std::vector<int> parent(n);
   std::iota(parent.begin(), parent.end(), 0);
   const _ROW_BALANCE rows = join_coupled_rows(K, parent);
   std::vector<double> imbalance(n, 0.0), size(n, 0.0);
   for (int i = 0; i < n; i++) {
      const int r = root_of(parent, i);
      imbalance[r] += std::fabs(rows.sum[i]);
      size[r] += rows.size[i];
   }
   std::vector<int> set_of_root(n, -1);
   int count = 0;
   for (int r = 0; r < n; r++)
      if (parent[r] == r && imbalance[r] <= floating_bar * size[r]) set_of_root[r] = count++;
   set_of_row->assign(n, -1);
   for (int i = 0; i < n; i++) (*set_of_row)[i] = set_of_root[root_of(parent, i)];
   return count;
}

int remove_floating_set_means(const _SPARSE_MATRIX *K, double *b) {
   std::vector<int> set;
   const int count = floating_sets(K, &set);
   std::vector<double> sum(count, 0.0);
   std::vector<int> rows(count, 0);
   for (size_t i = 0; i < set.size(); i++)
      if (set[i] >= 0) sum[set[i]] += b[i], rows[set[i]]++;
   for (size_t i = 0; i < set.size(); i++)
      if (set[i] >= 0) b[i] -= sum[set[i]] / rows[set[i]];
   return count;
}
