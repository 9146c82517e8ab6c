// bench/material/bench_iron_laws.cpp
// One call of each iron law through its property slot, as the assembly
// makes it, over 2^20 flux densities drawn with a fixed seed (4096 per
// iteration, moving on through the pool), against the isotropic law of the
// same curve in the same run:
//    BM_isotropic     the isotropic curve of 200 points;
//    BM_layered       the same curve laminated, PACKING 0.7, turned frame;
//    BM_anisotropic   curves on x and z, a permeability on y, turned frame;
//    BM_coupled2D     a 19-direction sheet table of 30 flux densities;
//    BM_J_A           a Jiles-Atherton record at (0.8, 0.3) T asked for a
//                     flux density within 0.02 T of it, DB_CAL 0.01 T;
//    BM_J_A_H         the same calls for H alone (the energy operation);
//    BM_J_A_advance   one integration step of the same model from the
//                     state of that record.
// ns_per_call is the time of one call; BM_J_A also gives steps_per_call,
// the mean n + 1 of its calls (n the steps it integrates, split pieces
// included), so that its bound reads
// ns_per_call <= 1.1 x steps_per_call x (BM_J_A_advance's ns_per_call),
// and replayed_steps_per_call, the steps a short path's tangent spends on
// its two replays (about 2n): with them the bound reads
// ns_per_call <= 1.1 x (steps_per_call + replayed_steps_per_call) x advance;
// BM_J_A_H's ns_per_call against 1.1 x steps_per_call x advance is the
// bound for the law's H without its tangent.
// allocations counts every request inside the timed loop and must read 0.
// BM_over_isotropic gives the three bounded ratios in one run on a shared
// machine: each block of 4096 points is timed (thread CPU time) many times
// for the isotropic law and a subject in turn, the least time of each
// block is kept for both, and the ratio is that of their sums over the
// whole pool: a burst of load that slows one pass of a block slows neither
// least time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "material/anisotropic_iron.h"
#include "material/bh_curve.h"
#include "material/bh_curve2D.h"
#include "material/jiles_atherton.h"
#include "material/layered_iron.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "model/mesh.h"
#include "utility/coordinate.h"

#include "support/counting_allocator.h"
#include "support/thread_cost.h"

namespace {

struct LAW {
   _MagneticProperty property = {};
   _MAT_PROPERTY     material = {};
   _V_ELEMENT        element = {};
   void init(MagneticType type, void *parameter, H_AND_DHDB law) {
      property.type = type;
      property.parameter = parameter;
      property.H_and_dHdB = law;
      material.magnetic_property = &property;
      element.material = &material;
   }
};

struct BENCH_LAWS {
   std::vector<double>              H, B, energy;
   B_H_CURVE                        curve;
   _COORDINATE                      frame = {};
   IsotropicNonlinear               isotropic = {};
   _PackedLayers                    layers = {};
   AnisotropicNonlinear             orthotropic = {};
   std::vector<double>              flux2D;
   std::vector<std::vector<double>> Hr, Ht;
   std::vector<double *>            Hr_rows, Ht_rows;
   _B_H_CURVE2D                     set = {};
   Coupled2DAnisotropy              sheet = {};
   J_A_2D_parameter                 ja = {};
   LAW laws[5];   // isotropic, layered, anisotropic, coupled 2-D, Jiles-Atherton
   std::vector<double>              points, near_points;

   BENCH_LAWS() : H(200), B(200), energy(200) {
      for (int i = 0; i < 200; i++) {
         H[i] = 20000.0 * std::pow(i / 199.0, 2.0);
         B[i] = 1.8 * std::tanh(H[i] / 300.0) + mu0 * H[i];
      }
      curve = B_H_CURVE{1, 200, H.data(), B.data(), energy.data()};
      make_b_h_curve(&curve);
      const double c = std::cos(0.4), s = std::sin(0.4);
      frame.TYPE = COORDINATE_CARTESIAN;
      frame.EX[0] = c, frame.EX[2] = -s, frame.EY[1] = 1, frame.EZ[0] = s, frame.EZ[2] = c;
      isotropic.curve = &curve;
      layers = _PackedLayers{0.7, &frame, {0, 0, 1}, {}};
      layers.curve = &curve;
      orthotropic.coordinate = &frame;
      orthotropic.B_H_x = &curve;
      orthotropic.B_H_z = &curve;
      orthotropic.MU_y = 500 * mu0;
      make_sheet();
      ja.coordinate = &GLOBAL_COORD;
      ja.MS_x = ja.MS_y = 1.2e6, ja.K_x = ja.K_y = 300, ja.C_x = ja.C_y = 0.1;
      ja.A_x = ja.A_y = 800, ja.ALPHA_x = ja.ALPHA_y = 5e-4;
      ja.MYUZ = 1000 * mu0, ja.DB_CAL = 0.01;
      laws[0].init(MAGNETIC_ISOTROPIC_NONLINEAR, &isotropic,
                   create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR)->H_and_dHdB);
      laws[1].init(MAGNETIC_LAYERED_IRON, &layers, H_and_dHdB_layered_iron);
      laws[2].init(MAGNETIC_ANISOTROPIC_NONLINEAR, &orthotropic, H_and_dHdB_anisotropic_nonlinear);
      laws[3].init(MAGNETIC_COUPLED_2D_ANISOTROPY, &sheet, H_and_dHdB_coupled2DAnisotropy);
      laws[4].init(MAGNETIC_JILES_ATHERTON, &ja, J_A_H_and_dHdB);
      draw_points();
   }

   // An orthotropic saturating law tabulated in the frame of B.
   void make_sheet() {
      const int n = 19, m = 30;
      for (int j = 0; j < m; j++) flux2D.push_back(0.07 * j);
      Hr.assign(n, std::vector<double>(m, 0.0));
      Ht.assign(n, std::vector<double>(m, 0.0));
      for (int i = 0; i < n; i++)
         for (int j = 1; j < m; j++) {
            const double th = i * M_PI / 2 / (n - 1), b = flux2D[(size_t)j], f = 1 + b * b * b;
            const double hx = 200 * b * std::cos(th) * f, hy = 900 * b * std::sin(th) * f;
            Hr[(size_t)i][(size_t)j] = std::cos(th) * hx + std::sin(th) * hy;
            Ht[(size_t)i][(size_t)j] = std::cos(th) * hy - std::sin(th) * hx;
         }
      for (int i = 0; i < n; i++) Hr_rows.push_back(Hr[(size_t)i].data()), Ht_rows.push_back(Ht[(size_t)i].data());
      set = _B_H_CURVE2D{1, m, n, M_PI / 2 / (n - 1), Hr_rows.data(), Ht_rows.data(), flux2D.data(),
                         Hr[0][1] / flux2D[1], Hr[(size_t)n - 1][1] / flux2D[1], 0};
      sheet.coordinate = &frame;
      sheet.curve2D = &set;
      sheet.MU_z = 200 * mu0;
   }

   void draw_points() {
      std::mt19937                           random(2024);
      std::uniform_real_distribution<double> magnitude(0.0, 2.0), cosine(-1.0, 1.0),
          angle(0.0, 6.283185307179586), near(-0.02, 0.02);
      const int no_points = 1 << 20;
      points.resize(3 * (size_t)no_points);
      near_points.resize(3 * (size_t)no_points);
      for (size_t p = 0; p < (size_t)no_points; p++) {
         const double b = magnitude(random), c = cosine(random), s = std::sqrt(1.0 - c * c),
                      phi = angle(random);
         points[3 * p] = b * s * std::cos(phi);
         points[3 * p + 1] = b * s * std::sin(phi);
         points[3 * p + 2] = b * c;
         near_points[3 * p] = 0.8 + near(random);
         near_points[3 * p + 1] = 0.3 + near(random);
         near_points[3 * p + 2] = near(random);
      }
   }
   int no_points() const { return (int)(points.size() / 3); }
};

BENCH_LAWS &bench_laws() {
   static BENCH_LAWS laws;
   return laws;
}

benchmark::Counter per_call(double no_calls) {
   return benchmark::Counter(no_calls, benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

const int no_points_per_iteration = 4096;

void time_law(benchmark::State &state, int which, const std::vector<double> &points) {
   BENCH_LAWS       &m = bench_laws();
   const _V_ELEMENT *element = &m.laws[which].element;
   const long        before = no_allocations.load();
   int               first = 0;
   for (auto _ : state) {
      for (int p = first; p < first + no_points_per_iteration; p++) {
         double H[3], dHdB[3][3];
         element->material->magnetic_property->H_and_dHdB(&points[3 * (size_t)p], element, 0.0,
                                                          0.0, 0.0, H, dHdB);
         benchmark::DoNotOptimize(H);
         benchmark::DoNotOptimize(dHdB);
      }
      first = (first + no_points_per_iteration) % m.no_points();
   }
   state.counters["allocations"] = allocations_since(before);
   state.counters["ns_per_call"] = per_call(no_points_per_iteration);
}

void BM_isotropic(benchmark::State &state) { time_law(state, 0, bench_laws().points); }
void BM_layered(benchmark::State &state) { time_law(state, 1, bench_laws().points); }
void BM_anisotropic(benchmark::State &state) { time_law(state, 2, bench_laws().points); }
void BM_coupled2D(benchmark::State &state) { time_law(state, 3, bench_laws().points); }

// The least thread CPU time, over the passes, of each law's calls on the
// block of points from first on.
void least_block_times(const BENCH_LAWS &m, const int (&which)[2], int first, int passes,
                       double (&least)[2]) {
   least[0] = least[1] = HUGE_VAL;
   for (int pass = 0; pass < passes; pass++)
      for (int w = 0; w < 2; w++) {
         const _V_ELEMENT *element = &m.laws[which[w]].element;
         const double      start = thread_cpu_seconds();
         for (int p = first; p < first + no_points_per_iteration; p++) {
            double H[3], dHdB[3][3];
            element->material->magnetic_property->H_and_dHdB(&m.points[3 * (size_t)p], element,
                                                             0.0, 0.0, 0.0, H, dHdB);
            benchmark::DoNotOptimize(H);
            benchmark::DoNotOptimize(dHdB);
         }
         least[w] = std::min(least[w], thread_cpu_seconds() - start);
      }
}

void BM_over_isotropic(benchmark::State &state) {
   BENCH_LAWS &m = bench_laws();
   const int   subject = (int)state.range(0), passes = 5;
   double      sums[2] = {0.0, 0.0};
   for (auto _ : state) {
      sums[0] = sums[1] = 0.0;
      for (int first = 0; first + no_points_per_iteration <= m.no_points();
           first += no_points_per_iteration) {
         double least[2];
         least_block_times(m, {0, subject}, first, passes, least);
         sums[0] += least[0], sums[1] += least[1];
      }
   }
   state.counters["isotropic_ns"] = 1e9 * sums[0] / m.no_points();
   state.counters["subject_ns"] = 1e9 * sums[1] / m.no_points();
   state.counters["ratio"] = sums[1] / sums[0];
}

// The record of one element at (0.8, 0.3) T; the renewal flag stays off.
void BM_J_A(benchmark::State &state) {
   BENCH_LAWS &m = bench_laws();
   set_J_A_memory(1, &m.laws[4].element);
   const double start[3] = {0.8, 0.3, 0.0};
   double       H[3], dHdB[3][3];
   set_J_A_renewal(1);
   reset_J_A_memory();
   m.laws[4].property.H_and_dHdB(start, &m.laws[4].element, 0, 0, 0, H, dHdB);
   set_J_A_renewal(0);
   // The steps of every call, taken once outside the timing: the record
   // stays where it is, so each call takes the same steps when timed.
   double steps = 0, replayed = 0;
   for (int p = 0; p < m.no_points(); p++) {
      reset_J_A_memory();
      m.laws[4].property.H_and_dHdB(&m.near_points[3 * (size_t)p], &m.laws[4].element, 0, 0, 0, H, dHdB);
      steps += J_A_last_steps() + 1;
      replayed += J_A_last_replayed_steps();
   }
   time_law(state, 4, m.near_points);
   state.counters["steps_per_call"] = steps / m.no_points();
   state.counters["replayed_steps_per_call"] = replayed / m.no_points();
   free_J_A_memory();
}

// The law's H alone (H and its energies, no tangent) from BM_J_A's record
// towards the same flux densities: the same path of steps_per_call - 1
// steps, the record put back after each call (the operation moves it on).
void BM_J_A_H(benchmark::State &state) {
   BENCH_LAWS &m = bench_laws();
   set_J_A_memory(1, &m.laws[4].element);
   const double start[3] = {0.8, 0.3, 0.0};
   double       H[3], dHdB[3][3], coenergy, energy;
   set_J_A_renewal(1);
   reset_J_A_memory();
   m.laws[4].property.H_and_dHdB(start, &m.laws[4].element, 0, 0, 0, H, dHdB);
   set_J_A_renewal(0);
   // The bench puts the record back itself: no operation of the law does.
   J_A_memory *record = const_cast<J_A_memory *>(J_A_records());
   const J_A_memory at_start = *record;
   const long       before = no_allocations.load();
   int              first = 0;
   for (auto _ : state) {
      for (int p = first; p < first + no_points_per_iteration; p++) {
         J_A_H_and_energy(&m.near_points[3 * (size_t)p], &m.laws[4].element, 0, 0, 0, H,
                          &coenergy, &energy);
         benchmark::DoNotOptimize(H);
         *record = at_start;
      }
      first = (first + no_points_per_iteration) % m.no_points();
   }
   state.counters["allocations"] = allocations_since(before);
   state.counters["ns_per_call"] = per_call(no_points_per_iteration);
   free_J_A_memory();
}

// From the state of BM_J_A's record, towards each of its flux densities.
void BM_J_A_advance(benchmark::State &state) {
   BENCH_LAWS &m = bench_laws();
   set_J_A_memory(1, &m.laws[4].element);
   const double start[3] = {0.8, 0.3, 0.0};
   double       H[3], dHdB[3][3];
   set_J_A_renewal(1);
   reset_J_A_memory();
   m.laws[4].property.H_and_dHdB(start, &m.laws[4].element, 0, 0, 0, H, dHdB);
   set_J_A_renewal(0);
   const J_A_memory record = J_A_records()[0];
   free_J_A_memory();
   const long before = no_allocations.load();
   int        first = 0;
   for (auto _ : state) {
      for (int p = first; p < first + no_points_per_iteration; p++) {
         const double *B = &m.near_points[3 * (size_t)p];
         J_A_field     f = {record.Bx, record.By, record.Hx, record.Hy, B[0] - 0.8, B[1] - 0.3};
         J_A_dMdB      S;
         J_A_advance(&m.ja, &f, &S);
         benchmark::DoNotOptimize(f);
         benchmark::DoNotOptimize(S);
      }
      first = (first + no_points_per_iteration) % m.no_points();
   }
   state.counters["allocations"] = allocations_since(before);
   state.counters["ns_per_call"] = per_call(no_points_per_iteration);
}

}  // namespace

BENCHMARK(BM_isotropic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_layered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_anisotropic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_coupled2D)->Unit(benchmark::kMicrosecond);
// 1 layered, 2 anisotropic, 3 coupled 2-D
BENCHMARK(BM_over_isotropic)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_J_A)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_J_A_H)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_J_A_advance)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
   bench_laws();
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
