// bench/source/bench_coil_fields.cpp
// Serial cost of one A or one B evaluation of each coil field kernel, at
// points near the conductor (a few widths away, where the arc and ring
// integrate over the angle) and far from it (beyond the filament limit,
// closed forms only). One iteration is one point, so Time is ns per
// evaluation; "integrand/pt" counts the angle integrand's evaluations per
// point for the integrated kernels. Single thread.
//
// A new kind is one row of `cases`: a name, how it evaluates A or B at a
// point, and the points it is evaluated at.
//
// BM_plasma_filaments: the B of 100 filament loops as the plasma file makes
// them (one COIL source per filament) against 100 COIL sources of one LOOP
// card each at the same radii and heights, as the COIL card reader makes them;
// the sum over the sources at each point, the two alternating over rounds,
// the faster round of each. Counters: ns per point of each, and
// plasma_over_loop (aim <= 1.02).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/field_sources.h"
#include "source/ITER_plasma.h"
#include "source/coil_element.h"
#include "source/coil_kernels.h"
#include "source/external_field.h"
#include "source/source_fields.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

namespace {

struct Point {
   double x[3];
};

const int NO_POINTS = 1024;   // cycled through; a power of two

// Evaluates A (want_B false) or B at P into out; adds integrand calls.
using Evaluate = std::function<void(const double *P, bool want_B, double *out, int *calls)>;

struct _BENCH_CASE {
   std::string name;
   Evaluate evaluate;
   std::vector<Point> points;
};

// Points at distance [d_min, d_max] from the circle of radius R in z = 0,
// over the azimuths [phi_min, phi_max].
std::vector<Point> around_circle(double R, double d_min, double d_max, double phi_min,
                                 double phi_max, unsigned seed) {
   std::mt19937_64 g(seed);
   std::uniform_real_distribution<double> u(0.0, 1.0);
   std::vector<Point> p(NO_POINTS);
   for (Point &q : p) {
      const double d = d_min + (d_max - d_min) * u(g), t = 2 * M_PI * u(g);
      const double phi = phi_min + (phi_max - phi_min) * u(g);
      const double r = R + d * std::cos(t);
      q = {{r * std::cos(phi), r * std::sin(phi), d * std::sin(t)}};
   }
   return p;
}

// Points at distance [d_min, d_max] from the segment from (0,0,-h) to (0,0,h).
std::vector<Point> around_segment(double h, double d_min, double d_max, unsigned seed) {
   std::mt19937_64 g(seed);
   std::uniform_real_distribution<double> u(0.0, 1.0);
   std::vector<Point> p(NO_POINTS);
   for (Point &q : p) {
      const double d = d_min + (d_max - d_min) * u(g), t = 2 * M_PI * u(g);
      q = {{d * std::cos(t), d * std::sin(t), h * (2 * u(g) - 1)}};
   }
   return p;
}

std::vector<Point> on_axis(double z_min, double z_max) {
   std::vector<Point> p(NO_POINTS);
   for (int k = 0; k < NO_POINTS; k++) p[k] = {{0.0, 0.0, z_min + (z_max - z_min) * k / NO_POINTS}};
   return p;
}

// --- the kinds ---
// A 100 mm bar of 10 x 10 mm; a 100 mm filament.
_GCE_RECORD bar() {
   _GCE_RECORD g = {};
   g.current = 1.0;
   g.start[2] = -0.05, g.end[2] = 0.05;
   g.W1[0] = g.W2[1] = 0.005;
   SetGCE(&g);
   return g;
}
const _GCE_RECORD the_bar = bar();

void gce(const double *P, bool want_B, double *out, int *) {
   field_param param = {};
   (want_B ? param.B_flag : param.A_flag) = 1;
   double scratch[3];
   field_GCE(&the_bar, P, want_B ? scratch : out, want_B ? out : scratch, &param);
}

void segment(const double *P, bool want_B, double *out, int *) {
   static const double packed[7] = {0, 0, -0.05, 0, 0, 0.05, 1.0};
   const int ia = want_B ? 0 : 1, ib = want_B ? 1 : 0;
   double scratch[3];
   fldfgce_(P, packed, &ia, &ib, want_B ? scratch : out, want_B ? out : scratch);
}

// Rings and arcs of radius 0.1 m and 10 x 10 mm section.
void loop_finite(const double *P, bool want_B, double *out, int *calls) {
   field_param param = {};
   (want_B ? param.B_flag : param.A_flag) = 1;
   param.no_integrand_calls = calls;
   const double r = std::hypot(P[0], P[1]);
   double rA, Br, Bz;
   field_LOOP(r, P[2], 0.1, 0.0, 0.01, 0.01, 1.0, &rA, &Br, &Bz, &param);
   out[0] = want_B ? Br : rA, out[1] = Bz;
}

void loop_filament(const double *P, bool want_B, double *out, int *) {
   const double r = std::hypot(P[0], P[1]);
   if (want_B)
      bring0_(r, P[2], 0.1, 0.0, 1.0, &out[0], &out[1]);
   else
      out[0] = psi_(r, P[2], 0.1, 0.0, 1.0);
}

_ARC_RECORD quarter_arc() {
   _ARC_RECORD a = {};
   a.current = 1.0;
   a.radius = 0.1;
   a.axial_w = a.radial_w = 0.01;
   a.phi2 = M_PI / 2;
   return a;
}
const _ARC_RECORD the_arc = quarter_arc();

void arc(const double *P, bool want_B, double *out, int *calls) {
   field_param param = {};
   (want_B ? param.B_flag : param.A_flag) = 1;
   param.no_integrand_calls = calls;
   double scratch[3];
   field_ARC(&the_arc, P, want_B ? scratch : out, want_B ? out : scratch, &param);
}

void farc(const double *P, bool want_B, double *out, int *) {
   static const double packed[9] = {0, 0, 0, 0.1, 0, 0, 0, M_PI / 2, 1.0};
   const int ia = want_B ? 0 : 1, ib = want_B ? 1 : 0;
   double scratch[3];
   fldfarc_(P, packed, &ia, &ib, want_B ? scratch : out, want_B ? out : scratch);
}

std::vector<_BENCH_CASE> cases() {
   // Near: 1 to 5 widths from the conductor; mid: 5 to 30 widths (still
   // integrated). Far: beyond 1000 half-widths.
   return {
       {"LINE_segment_near", segment, around_segment(0.05, 0.01, 0.05, 1)},
       {"LINE_segment_far", segment, around_segment(0.05, 6.0, 20.0, 2)},
       {"GCE_near", gce, around_segment(0.05, 0.01, 0.05, 3)},
       {"GCE_far", gce, around_segment(0.05, 6.0, 20.0, 4)},
       {"LOOP_filament", loop_filament, around_circle(0.1, 0.01, 0.3, 0, 2 * M_PI, 5)},
       {"LOOP_finite_near", loop_finite, around_circle(0.1, 0.01, 0.05, 0, 2 * M_PI, 6)},
       {"LOOP_finite_mid", loop_finite, around_circle(0.1, 0.05, 0.3, 0, 2 * M_PI, 11)},
       {"LOOP_finite_far", loop_finite, around_circle(0.1, 6.0, 20.0, 0, 2 * M_PI, 7)},
       {"LOOP_finite_axis", loop_finite, on_axis(-0.3, 0.3)},
       {"ARC_near", arc, around_circle(0.1, 0.01, 0.05, -0.3, M_PI / 2 + 0.3, 8)},
       {"ARC_far", arc, around_circle(0.1, 6.0, 20.0, 0, 2 * M_PI, 9)},
       {"FARC", farc, around_circle(0.1, 0.01, 0.3, 0, 2 * M_PI, 10)},
   };
}

void run_case(benchmark::State &state, const _BENCH_CASE &c, bool want_B) {
   int calls = 0;
   size_t k = 0;
   double out[3];
   for (auto _ : state) {
      c.evaluate(c.points[k].x, want_B, out, &calls);
      benchmark::DoNotOptimize(out);
      k = (k + 1) & (NO_POINTS - 1);
   }
   state.SetItemsProcessed(state.iterations());
   state.counters["integrand/pt"] =
       benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}

// ---- plasma filaments against LOOP cards ----

const int NO_FILAMENTS = 100;   // a 10 x 10 grid of (R, Z)

double filament_R(int i) { return 0.5 + 0.04 * (i / 10); }
double filament_Z(int i) { return -0.2 + 0.04 * (i % 10); }

std::string temporary_file(const std::string &name, const std::string &text) {
   const std::string path = "/tmp/zendrel_bench_" + name + "_" + std::to_string(getpid());
   FILE *f = fopen(path.c_str(), "w");
   fputs(text.c_str(), f);
   fclose(f);
   return path;
}

// The sources the plasma-file reader appends to the registry.
std::vector<const _EXTERNAL_FIELD *> plasma_sources() {
   std::string text = "10 10\n";
   char line[96];
   for (int i = 0; i < NO_FILAMENTS; i++) {
      snprintf(line, sizeof line, "%d %d %.6f %.6f\n", i, 0, filament_R(i), filament_Z(i));
      text += line;
   }
   const std::string path = temporary_file("plasma", text);
   const int first = field_sources.no_field_sources;
   int no_sources = first;
   read_ITER_plasma_position_data(path.c_str(), &no_sources);
   forget_ITER_plasma_data();
   remove(path.c_str());
   std::vector<const _EXTERNAL_FIELD *> sources;
   for (int k = first; k < field_sources.no_field_sources; k++)
      sources.push_back(static_cast<const _EXTERNAL_FIELD *>(field_sources.data[k].field));
   return sources;
}

// One COIL source of one filament LOOP card per filament, as the COIL
// card reader builds it: the card's element in the frame of the global
// coordinate system.
std::vector<const _EXTERNAL_FIELD *> loop_card_sources() {
   std::vector<const _EXTERNAL_FIELD *> sources;
   for (int i = 0; i < NO_FILAMENTS; i++) {
      auto *loop = new Z_SYMMETRIC_LOOP;
      loop->current = 1.0;
      loop->radius = filament_R(i);
      loop->center_z = filament_Z(i);
      auto *external =
          static_cast<_EXTERNAL_FIELD *>(CALLOC(1, sizeof(_EXTERNAL_FIELD), "external_field"));
      external->no_elements = 1;
      external->field_ids = int_allocate(1, "external_field.field_ids");
      external->field_ids[0] = LOOP_KIND;
      external->field = static_cast<_FIELD_PARAMETER *>(
          CALLOC(1, sizeof(_FIELD_PARAMETER), "external_field->field"));
      external->field[0].type = loop;
      external->field[0].coordinate = &GLOBAL_COORD;
      sources.push_back(external);
   }
   return sources;
}

// ns per point of the sum of B over the sources at every point.
double seconds_of_sums(const std::vector<const _EXTERNAL_FIELD *> &sources,
                       const std::vector<Point> &points, double *sink) {
   const auto start = std::chrono::steady_clock::now();
   double total[3] = {0.0, 0.0, 0.0};
   for (const Point &p : points)
      for (const _EXTERNAL_FIELD *source : sources) {
         double B[3];
         B_source_field_at_a_point(source, p.x, B);
         for (int c = 0; c < 3; c++) total[c] += B[c];
      }
   *sink += total[0] + total[1] + total[2];
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_plasma_filaments(benchmark::State &state) {
   static const std::vector<const _EXTERNAL_FIELD *> plasma = plasma_sources();
   static const std::vector<const _EXTERNAL_FIELD *> loops = loop_card_sources();
   const std::vector<Point> points = around_circle(0.7, 0.05, 0.5, 0, 2 * M_PI, 12);
   double best_plasma = 1e30, best_loops = 1e30, sink = 0.0;
   for (auto _ : state)
      for (int round = 0; round < 10; round++) {
         best_plasma = std::min(best_plasma, seconds_of_sums(plasma, points, &sink));
         best_loops = std::min(best_loops, seconds_of_sums(loops, points, &sink));
      }
   benchmark::DoNotOptimize(sink);
   state.counters["plasma_ns_per_point"] = 1e9 * best_plasma / NO_POINTS;
   state.counters["loop_ns_per_point"] = 1e9 * best_loops / NO_POINTS;
   state.counters["plasma_over_loop"] = best_plasma / best_loops;
   state.counters["sources"] = (double)plasma.size();
}

}   // namespace

int main(int argc, char **argv) {
   // Far points announce their conversion once; there is no output file here.
   static const std::vector<_BENCH_CASE> all = cases();
   for (const _BENCH_CASE &c : all)
      for (bool want_B : {false, true})
         benchmark::RegisterBenchmark(
             (c.name + (want_B ? "/B" : "/A")).c_str(),
             [&c, want_B](benchmark::State &s) { run_case(s, c, want_B); });
   benchmark::RegisterBenchmark("BM_plasma_filaments", BM_plasma_filaments)
       ->Unit(benchmark::kMillisecond)
       ->Iterations(3);
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
