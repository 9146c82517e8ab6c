// matrix/profile_fixture.h
// Test matrices built independently of the code under test: symmetric
// matrices given densely or by a stencil are laid out in the lower profile
// by this file's own loops, and dense products and a dense Cholesky solve
// give the truth numerical results are held against.
#ifndef ZENDREL_TESTS_MATRIX_PROFILE_FIXTURE_H
#define ZENDREL_TESTS_MATRIX_PROFILE_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"

// A symmetric matrix in lower profile storage, rows and columns from 1.
struct ProfileMatrix {
   int                 n = 0;
   std::vector<int>    row_head_pointers{0};
   std::vector<int>    index;                 // columns from 1, diagonal last
   std::vector<int>    no_elements_in_rows;
   std::vector<double> values;                // one or two doubles per entry

   int no_entries() const { return (int)index.size(); }

   // Entry (i, j), from 0, of the full matrix (real values).
   double at(int i, int j) const {
      if (j > i) std::swap(i, j);
      for (int k = row_head_pointers[i]; k < row_head_pointers[i + 1]; k++)
         if (index[k] == j + 1) return values[k];
      return 0.0;
   }

   // Views the arrays as a profile record (nothing is owned by it).
   _MATRIX_PROFILE profile() {
      _MATRIX_PROFILE p = {};
      p.storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      p.no_rows = n;
      p.no_entries = no_entries();
      p.index = index.data();
      p.no_elements_in_rows = no_elements_in_rows.data();
      p.row_head_pointers = row_head_pointers.data();
      return p;
   }
};

// Rows of (column from 0, value) pairs below and on the diagonal; the
// diagonal is always stored, zero or not.
inline ProfileMatrix profile_from_rows(const std::vector<std::map<int, double>> &lower_rows) {
   ProfileMatrix m;
   m.n = (int)lower_rows.size();
   for (int i = 0; i < m.n; i++) {
      int count = 0;
      for (const auto &[j, v] : lower_rows[i])
         if (j < i) {
            m.index.push_back(j + 1);
            m.values.push_back(v);
            count++;
         }
      const auto diagonal = lower_rows[i].find(i);
      m.index.push_back(i + 1);
      m.values.push_back(diagonal == lower_rows[i].end() ? 0.0 : diagonal->second);
      m.no_elements_in_rows.push_back(count);
      m.row_head_pointers.push_back((int)m.index.size());
   }
   return m;
}

// Stores every non-zero of the lower triangle of a dense symmetric matrix.
inline ProfileMatrix profile_from_dense(const std::vector<std::vector<double>> &a) {
   std::vector<std::map<int, double>> rows(a.size());
   for (size_t i = 0; i < a.size(); i++)
      for (size_t j = 0; j <= i; j++)
         if (a[i][j] != 0.0 || i == j) rows[i][(int)j] = a[i][j];
   return profile_from_rows(rows);
}

// The 7-point operator -div(c grad u) on an m^3 grid of unit cells with
// Dirichlet walls; c varies smoothly when vary is set. order[g] is the
// unknown of grid point g (from 0); identity when empty.
inline ProfileMatrix laplacian_3d(int m, bool vary, const std::vector<int> &order = {}) {
   const int n = m * m * m;
   auto unknown = [&](int g) { return order.empty() ? g : order[g]; };
   auto coefficient = [&](double x, double y, double z) {
      return vary ? 1.0 + 0.5 * std::sin(x) * std::cos(0.7 * y) + 0.3 * z / m : 1.0;
   };
   std::vector<std::map<int, double>> rows(n);
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            const int g = x + m * (y + m * z), u = unknown(g);
            double diagonal = 0.0;
            const int dx[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (const auto &d : dx) {
               const double c = coefficient(x + 0.5 * d[0], y + 0.5 * d[1], z + 0.5 * d[2]);
               diagonal += c;
               const int X = x + d[0], Y = y + d[1], Z = z + d[2];
               if (X < 0 || Y < 0 || Z < 0 || X >= m || Y >= m || Z >= m) continue;
               const int v = unknown(X + m * (Y + m * Z));
               if (v < u) rows[u][v] = -c;
            }
            rows[u][u] = diagonal;
         }
   return profile_from_rows(rows);
}

// A fixed-seed shuffle of 0 .. n-1.
inline std::vector<int> shuffled_order(int n, unsigned seed) {
   std::vector<int> order(n);
   std::iota(order.begin(), order.end(), 0);
   std::mt19937 generator(seed);
   std::shuffle(order.begin(), order.end(), generator);
   return order;
}

inline std::vector<double> dense_product(const ProfileMatrix &a, const std::vector<double> &x) {
   std::vector<double> y(a.n, 0.0);
   for (int i = 0; i < a.n; i++)
      for (int j = 0; j < a.n; j++) y[i] += a.at(i, j) * x[j];
   return y;
}

// x = A^-1 b by a dense Cholesky factorisation (A symmetric positive definite).
inline std::vector<double> dense_cholesky_solve(const ProfileMatrix &a, std::vector<double> b) {
   const int n = a.n;
   std::vector<double> L((size_t)n * n, 0.0);
   for (int j = 0; j < n; j++) {
      double d = a.at(j, j);
      for (int k = 0; k < j; k++) d -= L[j * n + k] * L[j * n + k];
      L[j * n + j] = std::sqrt(d);
      for (int i = j + 1; i < n; i++) {
         double s = a.at(i, j);
         for (int k = 0; k < j; k++) s -= L[i * n + k] * L[j * n + k];
         L[i * n + j] = s / L[j * n + j];
      }
   }
   for (int i = 0; i < n; i++) {
      for (int k = 0; k < i; k++) b[i] -= L[i * n + k] * b[k];
      b[i] /= L[i * n + i];
   }
   for (int i = n - 1; i >= 0; i--) {
      for (int k = i + 1; k < n; k++) b[i] -= L[k * n + i] * b[k];
      b[i] /= L[i * n + i];
   }
   return b;
}

// Sum over rows of (row - lowest column): the profile the factor fills.
inline long profile_size(const ProfileMatrix &a) {
   long size = 0;
   for (int i = 0; i < a.n; i++) size += i + 1 - a.index[a.row_head_pointers[i]];
   return size;
}

// Raw little pieces of the binary work files.
inline void append_ints(std::string &bytes, const std::vector<int32_t> &values) {
   bytes.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(int32_t));
}
inline void append_doubles(std::string &bytes, const std::vector<double> &values) {
   bytes.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
}

// The profile file form: int32 rows, entries, row offsets, columns.
inline std::string profile_bytes(const ProfileMatrix &a) {
   std::string bytes;
   append_ints(bytes, {a.n, a.no_entries()});
   append_ints(bytes, std::vector<int32_t>(a.row_head_pointers.begin(), a.row_head_pointers.end()));
   append_ints(bytes, std::vector<int32_t>(a.index.begin(), a.index.end()));
   return bytes;
}

// The full pattern (both triangles and the diagonal) of a lower profile or
// of a dense matrix's non-zeros, built by the tests' own loops.
struct FullPattern {
   std::vector<int> row_head_pointers{0}, index;
   explicit FullPattern(const std::vector<std::vector<double>> &K) {
      for (const auto &row : K) {
         for (size_t j = 0; j < row.size(); j++)
            if (row[j] != 0.0) index.push_back((int)j + 1);
         row_head_pointers.push_back((int)index.size());
      }
   }
   explicit FullPattern(const ProfileMatrix &a) {
      std::vector<std::vector<int>> rows(a.n);
      for (int i = 0; i < a.n; i++)
         for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++) {
            rows[i].push_back(a.index[k]);
            if (a.index[k] != i + 1) rows[a.index[k] - 1].push_back(i + 1);
         }
      for (auto &row : rows) {
         std::sort(row.begin(), row.end());
         index.insert(index.end(), row.begin(), row.end());
         row_head_pointers.push_back((int)index.size());
      }
   }
   _MATRIX_PROFILE profile() {
      _MATRIX_PROFILE p = {};
      p.storage_kind = PROFILE_FULL_SYMMETRIC;
      p.no_rows = (int)row_head_pointers.size() - 1;
      p.no_entries = (int)index.size();
      p.index = index.data();
      p.row_head_pointers = row_head_pointers.data();
      return p;
   }
};

#endif
