// bench/utility/bench_coordinate_transforms.cpp
// ns per call of the coordinate transforms that element loops run at every
// integration point -- local_vector, global_vector (cartesian, and
// cylindrical at a point) and global_matrix -- against Eigen 3's R*v and
// R*T*R^T on the same data, one thread, 10^7 calls each. The cylindrical
// form is also set against Eigen building the same basis at the point first.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "utility/coordinate.h"

namespace {

// The same 1024 vectors, points and tensors are built once in two layouts, plain arrays for our
// transforms and Eigen objects for the reference. Each benchmark fetches them through samples()
// before its loop, so building them is not timed, and then cycles through them so that successive
// calls see different input. One rotation matrix R, taken from the axes of skew, serves all the
// Eigen rows, which is valid only while skew and skew_cylinder share their axes.
const int    no_samples = 1024;   // a power of two: the index wraps by a mask
const int    no_calls   = 10000000;
// These must stay above the two frames, which are initialised from them in order of definition.
// They scale the axes to unit length: (2, -1, -1) has squared length 4 + 1 + 1 = 6, hence
// 1/sqrt(6). The three axes are mutually perpendicular and right-handed, so the transpose of R is
// its inverse.
const double inv_sqrt2 = 1 / std::sqrt(2.0), inv_sqrt3 = 1 / std::sqrt(3.0),
             inv_sqrt6 = 1 / std::sqrt(6.0);

// A frame with its z axis along (1, 1, 1), off the origin, in both kinds.
const _COORDINATE skew = {1,         COORDINATE_CARTESIAN,
                          -2,        0.5,
                          4,         {2 * inv_sqrt6, -inv_sqrt6, -inv_sqrt6},
                          {0, inv_sqrt2, -inv_sqrt2}, {inv_sqrt3, inv_sqrt3, inv_sqrt3}};
// Origin and axes repeat those of skew; a change to one frame has to be made in the other too.
const _COORDINATE skew_cylinder = {2,         COORDINATE_CYLINDRICAL,
                                   -2,        0.5,
                                   4,         {2 * inv_sqrt6, -inv_sqrt6, -inv_sqrt6},
                                   {0, inv_sqrt2, -inv_sqrt2}, {inv_sqrt3, inv_sqrt3, inv_sqrt3}};

// The struct lets a std::vector hold 3 x 3 arrays, which a bare array type cannot do as a
// resizable element.
struct _TENSOR {
   double t[3][3];
};

struct _SAMPLES {
   std::vector<double>          v, point;            // 3 doubles per sample
   std::vector<_TENSOR>         tensor;
   // Vector3d and Matrix3d of doubles are not among Eigen's fixed-size vectorizable types, so
   // std::vector needs no aligned allocator for them.
   std::vector<Eigen::Vector3d> eigen_v, eigen_point;
   std::vector<Eigen::Matrix3d> eigen_tensor;
   Eigen::Matrix3d              R;                   // columns EX, EY, EZ
};

const _SAMPLES &samples() {
   static _SAMPLES s = [] {
      _SAMPLES made;
      made.v.resize(3 * no_samples);
      made.point.resize(3 * no_samples);
      made.tensor.resize(no_samples);
      for (int i = 0; i < no_samples; i++) {
         Eigen::Vector3d v, p;
         Eigen::Matrix3d t;
         for (int k = 0; k < 3; k++) {
            // The chained assignment gives both layouts identical values: for i = 1, k = 2
            // cos(0.33) goes to made.v[5] and to component 2 of eigen_v[1].
            v[k] = made.v[3 * i + k] = std::cos(0.11 * i * (k + 1));
            p[k] = made.point[3 * i + k] = 5 * std::sin(0.37 * i + k);
            for (int j = 0; j < 3; j++)
               t(k, j) = made.tensor[i].t[k][j] = std::sin(0.05 * i + 3 * k + j);
         }
         made.eigen_v.push_back(v);
         made.eigen_point.push_back(p);
         made.eigen_tensor.push_back(t);
      }
      for (int k = 0; k < 3; k++) {
         // With the axes as columns, R * v turns local components into global ones and R^T * v
         // does the reverse.
         made.R(k, 0) = skew.EX[k];
         made.R(k, 1) = skew.EY[k];
         made.R(k, 2) = skew.EZ[k];
      }
      return made;
   }();
   return s;
}

void BM_local_vector(benchmark::State &state) {
   const _SAMPLES &s = samples();
   double          out[3];
   int             i = 0;
   for (auto _ : state) {
      // A cartesian frame has the same axes everywhere, so no point is passed.
      local_vector(&skew, &s.v[3 * i], out, nullptr);
      benchmark::DoNotOptimize(out);
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_eigen_local_vector(benchmark::State &state) {
   const _SAMPLES       &s  = samples();
   // Declared as a Matrix3d, the transpose is evaluated once here, and the loop pays for the
   // product alone.
   const Eigen::Matrix3d Rt = s.R.transpose();
   int                   i  = 0;
   for (auto _ : state) {
      // The explicit Vector3d type forces the product to be computed; with auto it would remain an
      // unevaluated expression.
      Eigen::Vector3d out = Rt * s.eigen_v[i];
      benchmark::DoNotOptimize(out.data());
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_global_vector_cartesian(benchmark::State &state) {
   const _SAMPLES &s = samples();
   double          out[3];
   int             i = 0;
   for (auto _ : state) {
      global_vector(&skew, &s.v[3 * i], out, nullptr);
      benchmark::DoNotOptimize(out);
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_eigen_global_vector(benchmark::State &state) {
   const _SAMPLES &s = samples();
   int             i = 0;
   for (auto _ : state) {
      Eigen::Vector3d out = s.R * s.eigen_v[i];
      benchmark::DoNotOptimize(out.data());
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_global_vector_cylindrical_at_point(benchmark::State &state) {
   const _SAMPLES &s = samples();
   double          out[3];
   int             i = 0;
   for (auto _ : state) {
      // The radial and tangential directions change from point to point, so the vector goes in
      // with the point of the same sample.
      global_vector(&skew_cylinder, &s.v[3 * i], out, &s.point[3 * i]);
      benchmark::DoNotOptimize(out);
      i = (i + 1) & (no_samples - 1);
   }
}

// The same work in Eigen: the cylindrical basis at the point from the local
// x', y', then R*v with that basis.
void BM_eigen_global_vector_cylindrical_basis(benchmark::State &state) {
   const _SAMPLES       &s = samples();
   const Eigen::Vector3d origin(skew_cylinder.X0, skew_cylinder.Y0, skew_cylinder.Z0);
   const Eigen::Vector3d ex = s.R.col(0), ey = s.R.col(1);
   int                   i  = 0;
   for (auto _ : state) {
      const Eigen::Vector3d d   = s.eigen_point[i] - origin;
      const double          x   = d.dot(ex), y = d.dot(ey);
      const double          rho = std::sqrt(x * x + y * y);
      // c and sn are the cosine and sine of the point's angle about the z axis: x = 3, y = 4 gives
      // rho = 5, c = 0.6, sn = 0.8 and the radial direction 0.6 ex + 0.8 ey. On the axis itself
      // rho is 0 and the angle undefined, so the basis falls back to ex, ey instead of dividing by
      // zero.
      const double          c = rho > 0 ? x / rho : 1.0, sn = rho > 0 ? y / rho : 0.0;
      Eigen::Matrix3d       R;
      R.col(0)            = c * ex + sn * ey;
      R.col(1)            = -sn * ex + c * ey;
      R.col(2)            = s.R.col(2);
      Eigen::Vector3d out = R * s.eigen_v[i];
      benchmark::DoNotOptimize(out.data());
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_global_matrix(benchmark::State &state) {
   const _SAMPLES &s = samples();
   double          out[3][3];
   int             i = 0;
   for (auto _ : state) {
      global_matrix(&skew, s.tensor[i].t, out, nullptr);
      benchmark::DoNotOptimize(out);
      i = (i + 1) & (no_samples - 1);
   }
}

void BM_eigen_global_matrix(benchmark::State &state) {
   const _SAMPLES &s = samples();
   int             i = 0;
   for (auto _ : state) {
      // The transpose is taken inside the loop, but only as a view of s.R, without a copy.
      Eigen::Matrix3d out = s.R * s.eigen_tensor[i] * s.R.transpose();
      benchmark::DoNotOptimize(out.data());
      i = (i + 1) & (no_samples - 1);
   }
}

}  // namespace

// A fixed iteration count replaces the library's own search for one, so every row makes the same
// number of calls.
BENCHMARK(BM_local_vector)->Iterations(no_calls);
BENCHMARK(BM_eigen_local_vector)->Iterations(no_calls);
BENCHMARK(BM_global_vector_cartesian)->Iterations(no_calls);
BENCHMARK(BM_eigen_global_vector)->Iterations(no_calls);
BENCHMARK(BM_global_vector_cylindrical_at_point)->Iterations(no_calls);
BENCHMARK(BM_eigen_global_vector_cylindrical_basis)->Iterations(no_calls);
BENCHMARK(BM_global_matrix)->Iterations(no_calls);
BENCHMARK(BM_eigen_global_matrix)->Iterations(no_calls);
BENCHMARK_MAIN();
