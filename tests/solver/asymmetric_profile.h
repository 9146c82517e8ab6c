// solver/asymmetric_profile.h
// Asymmetric profile arrays built from a map of entries a(i, j), with the
// pattern made symmetric (a row stores column j < i when a(i, j) or a(j, i)
// is stored), columns counted from 0 as the incomplete-LU family sees
// them; and the test problems the solvers are measured on.
#ifndef ZENDREL_TESTS_SOLVER_ASYMMETRIC_PROFILE_H
#define ZENDREL_TESTS_SOLVER_ASYMMETRIC_PROFILE_H

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "solver/ilu_solvers.h"

struct AsymmetricProfile {
   int                 n = 0, k = 1;   // k doubles per value
   std::vector<int>    head, count, index;
   std::vector<double> lower, upper, L, U;

   int nnz() const { return head.back(); }
   _ILU_SYSTEM system() const {
      return {n, nnz(), index.data(), count.data(), head.data(), lower.data(), upper.data(),
              L.data(), U.data()};
   }
};

using Entries = std::map<std::pair<int, int>, std::vector<double>>;   // (i, j) -> k doubles

inline AsymmetricProfile asymmetric_profile(int n, const Entries &a, int k = 1) {
   std::vector<std::set<int>> columns(n);
   for (const auto &entry : a) {
      const int i = entry.first.first, j = entry.first.second;
      if (i != j) columns[std::max(i, j)].insert(std::min(i, j));
   }
   AsymmetricProfile p;
   p.n = n, p.k = k;
   p.head.push_back(0);
   auto value = [&](int i, int j, int part) {
      const auto found = a.find({i, j});
      return found == a.end() ? 0.0 : found->second[part];
   };
   for (int i = 0; i < n; i++) {
      for (int j : columns[i]) {
         p.index.push_back(j);
         for (int part = 0; part < k; part++) {
            p.lower.push_back(value(i, j, part));
            p.upper.push_back(value(j, i, part));
         }
      }
      p.index.push_back(i);
      for (int part = 0; part < k; part++) {
         p.lower.push_back(value(i, i, part));
         p.upper.push_back(value(i, i, part));
      }
      p.count.push_back((int)columns[i].size());
      p.head.push_back((int)p.index.size());
   }
   p.L.assign(p.lower.size(), 0.0);
   p.U.assign(p.lower.size(), 0.0);
   return p;
}

// -Laplace(u) + beta . grad(u) on an m^3 grid of the unit cube (Dirichlet
// walls), first-order up-wind differences, beta the same on every axis
// with cell Peclet number beta h / 2 = peclet; the unknowns numbered by a
// fixed shuffle.
inline Entries convection_diffusion(int m, double peclet, unsigned seed) {
   const int n = m * m * m;
   std::vector<int> number(n);
   std::iota(number.begin(), number.end(), 0);
   std::shuffle(number.begin(), number.end(), std::mt19937(seed));
   const double h = 1.0 / (m + 1), beta = 2.0 * peclet / h;
   Entries a;
   auto at = [&](int x, int y, int z) { return number[(z * m + y) * m + x]; };
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            const int i = at(x, y, z);
            a[{i, i}] = {6.0 / (h * h) + 3.0 * beta / h};
            const int c[3] = {x, y, z};
            for (int axis = 0; axis < 3; axis++)
               for (int step : {-1, 1}) {
                  int d[3] = {c[0], c[1], c[2]};
                  d[axis] += step;
                  if (d[axis] < 0 || d[axis] >= m) continue;
                  // The up-wind difference takes the neighbour the flow comes from.
                  const double v = -1.0 / (h * h) - (step < 0 ? beta / h : 0.0);
                  a[{i, at(d[0], d[1], d[2])}] = {v};
               }
         }
   return a;
}

// y = A x from the entries (k = 1 or 2 doubles per value).
inline std::vector<double> entries_product(int n, const Entries &a, const std::vector<double> &x,
                                           int k = 1) {
   std::vector<double> y(k * (size_t)n, 0.0);
   for (const auto &entry : a) {
      const int i = entry.first.first, j = entry.first.second;
      if (k == 1) {
         y[i] += entry.second[0] * x[j];
      } else {
         const double ar = entry.second[0], ai = entry.second[1];
         y[2 * i] += ar * x[2 * j] - ai * x[2 * j + 1];
         y[2 * i + 1] += ar * x[2 * j + 1] + ai * x[2 * j];
      }
   }
   return y;
}

#endif
