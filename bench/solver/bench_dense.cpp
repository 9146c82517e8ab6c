// bench/solver/bench_dense.cpp
// The small dense helpers against Eigen on random matrices of order 10, 50
// and 200: deigrs (all values and unit vectors) against
// SelfAdjointEigenSolver, slu1/sslv1 against LDLT, matinv against
// FullPivLU (inverse and determinant). Times per call and the largest
// deviations; no target, as nothing hot calls them. Not run by ctest.
#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "matrix/dense_eigen.h"
#include "matrix/dense_inverse.h"
#include "matrix/symmetric_matrix.h"

namespace {

// Elapsed seconds since start, read from the monotonic clock, so a change of the system time
// cannot distort a figure.
double seconds(std::chrono::steady_clock::time_point start) {
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One draw fills both a(i, j) and a(j, i), so the result is exactly symmetric, and a fixed seed
// gives the same matrix on every call. The shift is added to the diagonal after the draws.
Eigen::MatrixXd random_symmetric(int n, unsigned seed, double shift) {
   std::mt19937 g(seed);
   std::uniform_real_distribution<double> u(-1.0, 1.0);
   Eigen::MatrixXd a(n, n);
   for (int i = 0; i < n; i++)
      for (int j = 0; j <= i; j++) a(i, j) = a(j, i) = u(g);
   a.diagonal().array() += shift;
   return a;
}

// Keeps the fastest of the repeats, which damps noise from other load. Whatever f does is timed,
// including copies and allocations made inside the lambda.
template <typename F>
double best_time(int repeats, F f) {
   double best = 1e30;
   for (int r = 0; r < repeats; r++) {
      const auto start = std::chrono::steady_clock::now();
      f();
      best = std::min(best, seconds(start));
   }
   return best;
}

void eigen_row(int n) {
   const Eigen::MatrixXd a = random_symmetric(n, 1u + n, 0.0);
   std::vector<double> values(n), vectors((size_t)n * n);
   const double ours = best_time(3, [&] {
      // Every repeat starts again from a; the cost of this copy counts in our time.
      Eigen::MatrixXd copy = a;
      eigen_calc(n, copy.data(), 0.0, values.data(), vectors.data());
   });
   Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> peer;
   const double theirs = best_time(3, [&] { peer.compute(a); });
   double deviation = 0.0;
   for (int k = 0; k < n; k++)
      deviation = std::max(deviation, std::fabs(values[k] - peer.eigenvalues()(n - 1 - k)));
   printf("  deigrs    n = %3d: %9.3f ms, Eigen %9.3f ms (ratio %.2f), largest value deviation %.1e\n",
          n, 1e3 * ours, 1e3 * theirs, ours / theirs, deviation);
}

void symmetric_solve_row(int n) {
   // The shift 2n makes the matrix positive definite by diagonal dominance: for n = 10 the
   // diagonal is at least 19, while the other nine entries of a row sum to at most 9 in magnitude.
   const Eigen::MatrixXd a = random_symmetric(n, 7u + n, 2.0 * n);
   const Eigen::VectorXd b = Eigen::VectorXd::Ones(n);
   std::vector<double> x(n);
   const double ours = best_time(3, [&] {
      _SYMMETRIC_MATRIX *m = create_symmetric_matrix(n);
      for (int i = 0; i < n; i++)
         for (int j = i; j < n; j++) set_symmetric_matrix_component(m, i, j, a(i, j));
      // x carries the right-hand side into the solver and the solution out, so it must be refilled
      // from b for each repeat.
      for (int i = 0; i < n; i++) x[i] = b(i);
      solve_symmetric_matrix_equation(m, x.data(), 0);
      delete_symmetric_matrix_create(&m);
   });
   Eigen::VectorXd y;
   const double theirs = best_time(3, [&] { y = a.ldlt().solve(b); });
   double deviation = 0.0;
   for (int i = 0; i < n; i++) deviation = std::max(deviation, std::fabs(x[i] - y(i)));
   printf("  slu1+sslv1 n = %3d: %8.3f ms, LDLT  %9.3f ms (ratio %.2f), largest deviation %.1e\n",
          n, 1e3 * ours, 1e3 * theirs, ours / theirs, deviation);
}

void inverse_row(int n) {
   std::mt19937 g(3u + n);
   std::uniform_real_distribution<double> u(-1.0, 1.0);
   Eigen::MatrixXd a(n, n);
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) a(i, j) = u(g);
   Eigen::MatrixXd inverse = a;
   std::vector<int> L(n), M(n);
   double D = 0.0;
   const double ours = best_time(3, [&] {
      // matinv leaves the inverse in the array it was given, so without this reset the second
      // repeat would invert the inverse.
      inverse = a;   // column-major, as matinv reads it
      matinv(inverse.data(), &n, &D, L.data(), M.data());
   });
   Eigen::MatrixXd peer_inverse;
   double peer_D = 0.0;
   const double theirs = best_time(3, [&] {
      // Factorisation, inverse and determinant are timed together, because matinv delivers both
      // results in one call.
      Eigen::FullPivLU<Eigen::MatrixXd> lu(a);
      peer_inverse = lu.inverse();
      peer_D = lu.determinant();
   });
   printf("  matinv    n = %3d: %9.3f ms, FullPivLU %6.3f ms (ratio %.2f), inverse deviation %.1e, "
          "determinant %.1e relative\n",
          n, 1e3 * ours, 1e3 * theirs, ours / theirs, (inverse - peer_inverse).cwiseAbs().maxCoeff(),
          std::fabs(D - peer_D) / std::fabs(peer_D));
}

}  // namespace

int main() {
   for (int n : {10, 50, 200}) {
      eigen_row(n);
      symmetric_solve_row(n);
      inverse_row(n);
   }
   return 0;
}
