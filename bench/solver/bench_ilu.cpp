// bench/solver/bench_ilu.cpp
// The incomplete-LU family on the up-wind convection-diffusion operator
// -Laplace(u) + beta . grad(u) of an m^3 grid (cell Peclet number 1 and 10),
// lexicographic and RCM-numbered, b = A 1, x0 = M^-1 b, relative residual
// 1e-6: the factor's time and shift, BiCGSTAB's iterations, ms per
// iteration and total; the threaded BiCGSTAB at T = 1, 2, 4, 8 on the block
// factor; BiCG, GPBiCG and MRTR. The peer on the identical matrix: Eigen's
// BiCGSTAB with IncompleteLUT (fill factor 1 and drop tolerance 0, then its
// defaults), and SparseLU as the direct reference on the smaller grid.
// Not run by ctest.
//
// Flags: --sizes=46,100 (m), --threads=1,2,4,8
#include <omp.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/profile_kernels.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/ilu_solvers.h"
#include "solver/incomplete_lu.h"
#include "solver/solve_state.h"
#include "support/bench_profile_matrix.h"

namespace {

// Row-wise storage of an asymmetric matrix with a symmetric pattern. For an entry k of row i with
// column j = index[k], lower[k] holds a(i, j) and upper[k] holds a(j, i). Columns ascend and the
// diagonal comes last in its row.
struct _ASYMMETRIC {
   int                 n = 0;
   // head starts with 0, so row i spans head[i] to head[i + 1] - 1 and head.back() is the number
   // of stored entries. count leaves out the diagonal.
   std::vector<int>    head{0}, count, index;
   std::vector<double> lower, upper, L, U;
   // A view of raw pointers into the vectors: it is valid while this object lives and none of them
   // is resized.
   _ILU_SYSTEM system() const {
      return {n, head.back(), index.data(), count.data(), head.data(), lower.data(),
              upper.data(), L.data(), U.data()};
   }
};

// Row u stores its neighbours of lower number; a(u, v) for the neighbour v
// one step s along an axis is -1/h^2, less beta/h when v is up-wind (s < 0).
_ASYMMETRIC convection_diffusion(int m, double peclet, const std::vector<int> &order) {
   const int n = m * m * m;
   // beta is chosen so that beta h / 2 equals the Peclet number. For m = 9 and Peclet 1, h is 0.1
   // and beta 20.
   const double h = 1.0 / (m + 1), beta = 2.0 * peclet / h;
   // With those numbers a down-wind neighbour gets -100 and an up-wind one -100 - 200 = -300.
   auto coupling = [&](int step) { return -1.0 / (h * h) - (step < 0 ? beta / h : 0.0); };
   std::vector<std::vector<std::tuple<int, double, double>>> rows(n);
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            // order maps the grid position to the row number, counted from 0; x runs fastest.
            const int c[3] = {x, y, z}, u = order[x + m * (y + m * z)];
            for (int axis = 0; axis < 3; axis++)
               for (int step : {-1, 1}) {
                  int d[3] = {c[0], c[1], c[2]};
                  d[axis] += step;
                  // Neighbours outside the grid are dropped while the diagonal keeps its full
                  // value, which amounts to zero boundary values.
                  if (d[axis] < 0 || d[axis] >= m) continue;
                  const int v = order[d[0] + m * (d[1] + m * d[2])];
                  // The loop meets each coupled pair from both ends and stores it from the
                  // higher-numbered one. Seen from v the step is reversed, so coupling(-step) is
                  // a(v, u).
                  if (v < u) rows[u].emplace_back(v, coupling(step), coupling(-step));
               }
         }
   _ASYMMETRIC a;
   a.n = n;
   for (int u = 0; u < n; u++) {
      // Under a general numbering the neighbours arrive in no particular order. Sorting makes the
      // columns ascend, and u, larger than its stored neighbours, can then be appended last.
      std::sort(rows[u].begin(), rows[u].end());
      for (const auto &[v, lower, upper] : rows[u]) {
         a.index.push_back(v);
         a.lower.push_back(lower);
         a.upper.push_back(upper);
      }
      a.index.push_back(u);
      // For m = 9 and Peclet 1 this is 600 + 600 = 1200, which balances three couplings of -100
      // and three of -300, so an interior row sums to zero.
      a.lower.push_back(6.0 / (h * h) + 3.0 * beta / h);
      a.upper.push_back(a.lower.back());
      a.count.push_back((int)rows[u].size());
      a.head.push_back((int)a.index.size());
   }
   // The factors get exactly as many places as the matrix has entries, so there is no room for
   // fill-in.
   a.L.resize(a.lower.size());
   a.U.resize(a.lower.size());
   return a;
}

// Expands the paired storage to the full matrix. The diagonal is added once, because
// setFromTriplets sums duplicates and would double it.
Eigen::SparseMatrix<double, Eigen::RowMajor> eigen_matrix(const _ASYMMETRIC &a) {
   std::vector<Eigen::Triplet<double>> t;
   for (int i = 0; i < a.n; i++)
      for (int k = a.head[i]; k < a.head[i + 1]; k++) {
         t.emplace_back(i, a.index[k], a.lower[k]);
         if (a.index[k] != i) t.emplace_back(a.index[k], i, a.upper[k]);
      }
   Eigen::SparseMatrix<double, Eigen::RowMajor> A(a.n, a.n);
   A.setFromTriplets(t.begin(), t.end());
   return A;
}

std::vector<int> parse_list(const char *text) {
   std::vector<int> v;
   std::stringstream s(text);
   for (std::string item; std::getline(s, item, ',');) v.push_back(std::stoi(item));
   return v;
}

// A fresh block for each run, so counts and status do not carry over between solvers. The
// tolerance equals the one given to Eigen.
_CG_ITERATION control_for_bench() {
   _CG_ITERATION c = {};
   c.iccg_conv = 1e-6;
   c.div_factor = 1.0;
   c.div_iterations = 100;
   c.update_lhs_norm = 1;
   return c;
}

struct _ROW {
   double factor_s, solve_s;
   int    iterations, status;
   double alpha;
};

using ilu_factor = void (*)(int, int, const int *, const int *, const int *, const double *,
                            const double *, double *, double *, double *, int);
using ilu_solver = void (*)(const _ILU_SYSTEM &, double *, const double *, double *,
                            _CG_ITERATION *);

// Factors into a.L and a.U, replacing what the previous run left there, and then solves from a
// zero x. The factor and solver passed in must belong together, as the solver reads those same
// arrays through system().
_ROW run(_ASYMMETRIC &a, const std::vector<double> &b, ilu_factor factor, ilu_solver solver) {
   _ROW row = {};
   // Starting value of the shift; the factor routine receives its address, and the value left
   // there is printed.
   row.alpha = 1.0;
   auto start = std::chrono::steady_clock::now();
   factor(a.n, a.head.back(), a.head.data(), a.count.data(), a.index.data(), a.lower.data(),
          a.upper.data(), a.L.data(), a.U.data(), &row.alpha, 0);
   row.factor_s = seconds_since(start);
   _CG_ITERATION control = control_for_bench();
   // Allocated and cleared before the solve timer starts. The long factor keeps the size from
   // overflowing an int on large grids.
   std::vector<double> x(a.n, 0.0), work(14L * a.n, 0.0);
   start = std::chrono::steady_clock::now();
   solver(a.system(), x.data(), b.data(), work.data(), &control);
   row.solve_s = seconds_since(start);
   row.iterations = control.total_iterations;
   row.status = control.status;
   return row;
}

void print_row(const char *name, const _ROW &r) {
   // A solve that reports no iterations prints 0 ms per iteration instead of dividing by zero.
   printf("  %-26s factor %7.3f s (alpha %.2f)  %5d it  %7.3f ms/it  total %8.3f s  status %d\n",
          name, r.factor_s, r.alpha, r.iterations,
          r.iterations ? 1e3 * r.solve_s / r.iterations : 0.0, r.factor_s + r.solve_s, r.status);
}

// fill_one is tested at run time, so both branches are compiled and PRECONDITIONER must offer the
// two setters even where they are not called.
template <typename PRECONDITIONER>
void eigen_bicgstab(const char *name, const Eigen::SparseMatrix<double, Eigen::RowMajor> &A,
                    const Eigen::VectorXd &b, bool fill_one) {
   Eigen::BiCGSTAB<Eigen::SparseMatrix<double, Eigen::RowMajor>, PRECONDITIONER> solver;
   // Has to precede compute, which builds the factor from these settings.
   if (fill_one) {
      solver.preconditioner().setFillfactor(1);
      solver.preconditioner().setDroptol(0.0);
   }
   solver.setTolerance(1e-6);
   auto start = std::chrono::steady_clock::now();
   solver.compute(A);
   const double factor_s = seconds_since(start);
   start = std::chrono::steady_clock::now();
   // Storing the result in a VectorXd forces the lazy solve to run inside the timer.
   const Eigen::VectorXd x = solver.solve(b);
   const double solve_s = seconds_since(start);
   // error() is Eigen's own estimate from the iteration, not a residual recomputed from A.
   printf("  %-26s factor %7.3f s               %5d it  %7.3f ms/it  total %8.3f s  error %.1e\n",
          name, factor_s, (int)solver.iterations(), 1e3 * solve_s / std::max(1, (int)solver.iterations()),
          factor_s + solve_s, solver.error());
}

}  // namespace

int main(int argc, char **argv) {
   std::vector<int> sizes = {46, 100}, threads = {1, 2, 4, 8};
   for (int i = 1; i < argc; i++) {
      // Arguments that match neither prefix are ignored without a message.
      if (!strncmp(argv[i], "--sizes=", 8)) sizes = parse_list(argv[i] + 8);
      if (!strncmp(argv[i], "--threads=", 10)) threads = parse_list(argv[i] + 10);
   }
   // Keeps the runtime from adjusting team sizes on its own, so the thread counts in the row names
   // are those asked for.
   omp_set_dynamic(0);
   for (int m : sizes) {
      const int n = m * m * m;
      std::vector<int> lexicographic(n);
      std::iota(lexicographic.begin(), lexicographic.end(), 0);
      // The Laplacian has the same couplings as the convection operator on this grid, so its
      // pattern yields a fitting ordering for both Peclet numbers.
      std::vector<int> rcm = order_unknowns(laplacian(m, lexicographic), RCM_ORDERING);
      // order_unknowns counts from 1, while convection_diffusion uses the numbers as row indices
      // from 0.
      for (int &r : rcm) r -= 1;
      for (double peclet : {1.0, 10.0})
         for (int ordered = 0; ordered < 2; ordered++) {
            printf("m = %d (n = %d), cell Peclet %.0f, %s\n", m, n, peclet,
                   ordered ? "RCM" : "lexicographic");
            _ASYMMETRIC a = convection_diffusion(m, peclet, ordered ? rcm : lexicographic);
            std::vector<double> ones(n, 1.0), b(n, 0.0);
            multi_matrix_vector(n, a.index.data(), a.count.data(), a.head.data(), a.lower.data(),
                                a.upper.data(), ones.data(), b.data(), 1.0);
            numthreads = numBlockICCG = 1;
            print_row("ILU-BiCGSTAB", run(a, b, ILU_decomposition, ILUBCGSTAB_real));
            for (int T : threads) {
               // The number of blocks follows the number of threads, so the factor itself changes
               // with T, and iteration counts may differ between these rows as well as times.
               numthreads = numBlockICCG = T;
               solve_threads = 0;
               char name[64];
               snprintf(name, sizeof name, "ILU-BiCGSTAB %d threads", T);
               print_row(name, run(a, b, ILU_decomposition_block, ILUBCGSTAB_real_openmp));
            }
            // The loop above leaves its last thread count in these globals; the serial solvers
            // below need 1 again.
            numthreads = numBlockICCG = 1;
            print_row("ILU-BiCG", run(a, b, ILU_decomposition, ILUBCG_real));
            print_row("ILU-GPBiCG", run(a, b, ILU_decomposition, ILUGPBCG_real));
            print_row("ILU-MRTR", run(a, b, ILU_decomposition, ILUMRTR_real));
            const auto A = eigen_matrix(a);
            // A view of b without a copy, usable by the Eigen solvers as long as b lives.
            const Eigen::Map<const Eigen::VectorXd> eb(b.data(), n);
            eigen_bicgstab<Eigen::IncompleteLUT<double>>("Eigen BiCGSTAB ILUT(1, 0)", A, eb, true);
            eigen_bicgstab<Eigen::IncompleteLUT<double>>("Eigen BiCGSTAB ILUT default", A, eb,
                                                         false);
            // Limits the direct solver to small grids because its fill-in grows steeply in three
            // dimensions: m = 46 has 97,336 unknowns and runs, m = 100 has 1,000,000 and is
            // skipped.
            if (n <= 200000) {
               // SparseLU works on column-major storage, so the row-major matrix is converted
               // first, outside the timer.
               Eigen::SparseMatrix<double> C = A;
               auto start = std::chrono::steady_clock::now();
               Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
               lu.compute(C);
               const Eigen::VectorXd x = lu.solve(eb);
               printf("  %-26s total %8.3f s\n", "Eigen SparseLU", seconds_since(start));
            }
         }
   }
   return 0;
}
