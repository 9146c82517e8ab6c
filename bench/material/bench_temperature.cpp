// bench/material/bench_temperature.cpp
// The costs of temperature-dependent materials on 2^19 (about 500k)
// elements, each against its reference in the same run:
//    BM_isotropic_law          H(B) of an isotropic curve of 200 points, one
//                              call per element;
//    BM_set_law_uniform        the same through a set of two such curves
//                              at one temperature for all elements (the
//                              work curve is built once and then reused);
//    BM_set_law_per_element    the same with a temperature per element,
//                              alternating between two values, so every
//                              call rebuilds the blend (the worst case);
//    BM_temperature_update     set_temperature_at_a_time for all elements
//                              between two time points;
//    BM_system_product         one product of the stored system matrix of
//                              as many first-order hexahedra (edge
//                              unknowns), the yardstick of the update;
//    BM_bind_by_number         binding every element to its slot by its
//                              number (TYPE 0);
//    BM_bind_by_material       binding every element to its material's
//                              column (TYPE 1) among 1000 listed materials,
//                              the elements' materials alternating so that
//                              no two neighbours share one (the worst case).
// The laws are called through the material's property slot, as the Newton
// assembly calls them.
// Targets: set_law_uniform <= 1.15 x isotropic_law, set_law_per_element
// <= 2.5 x isotropic_law, temperature_update <= 0.2 x system_product,
// bind_by_material <= 2 x bind_by_number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/t_depend_bh_curve.h"
#include "material/temperature.h"
#include "matrix/profile_kernels.h"
#include "model/mesh.h"
#include "support/bench_profile_matrix.h"

namespace {

const int N = 1 << 19, POINTS = 200;

struct CURVE_DATA {
   std::vector<double> H, B, energy;
   B_H_CURVE           curve{};
   explicit CURVE_DATA(double scale) : H(POINTS), B(POINTS), energy(POINTS) {
      for (int i = 0; i < POINTS; i++) {
         H[i] = 20000.0 * std::pow(i / (POINTS - 1.0), 2.0);
         B[i] = scale * 1.8 * std::tanh(H[i] / 300.0) + mu0 * H[i];
      }
      curve = B_H_CURVE{0, POINTS, H.data(), B.data(), energy.data()};
      make_b_h_curve(&curve);
   }
};

struct MODEL {
   CURVE_DATA                         cold{1.0}, hot{0.9};
   B_H_CURVE                          curves[2];
   double                             T[2] = {20.0, 120.0}, Bm_T[3] = {0, 100, 200},
                                      Bm[3] = {1.8, 1.7, 1.6};
   _Bm_vs_T                           table{3, 1000.0, Bm_T, Bm};
   _Temperature_Dependent_B_H_curves  set{};
   IsotropicNonlinear                 isotropic{};
   TemparatureDependentNonlinear      dependent{};
   _MagneticProperty                  iso_law{}, set_law{};
   _MAT_PROPERTY                      iso_material{}, set_material{};
   std::vector<_V_ELEMENT>            iso_elements, set_elements;
   std::vector<double>                uniform, varying, flux;

   MODEL() : iso_elements(N), set_elements(N), uniform(2 * N, 70.0), varying(2 * N), flux(3 * N) {
      // The operations the program installs in each kind's slots.
      _MagneticProperty *made = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
      const H_AND_DHDB isotropic_operation = made->H_and_dHdB;
      free_Magnetic_Property(made);
      made = create_Magnetic_Property(MAGNETIC_T_DEPEND_NONLINEAR);
      const H_AND_DHDB set_operation = made->H_and_dHdB;
      free_Magnetic_Property(made);
      curves[0] = cold.curve, curves[1] = hot.curve;
      set = {1, 2, POINTS, T, cold.H.data(), curves, &table, 0, POINTS};
      T_dependent_B_H_curves = &set;
      no_T_dependent_B_H_curves = 1;
      isotropic.curve = &cold.curve;
      dependent.curve = &set;
      iso_law = {MAGNETIC_ISOTROPIC_NONLINEAR, &isotropic, isotropic_operation, nullptr, nullptr, nullptr};
      set_law = {MAGNETIC_T_DEPEND_NONLINEAR, &dependent, set_operation, nullptr, nullptr, nullptr};
      iso_material.magnetic_property = &iso_law;
      set_material.magnetic_property = &set_law;
      std::mt19937                           random(7);
      std::uniform_real_distribution<double> b(-2.0, 2.0);
      for (double &f : flux) f = b(random);
      for (int e = 0; e < N; e++) {
         iso_elements[e].material = &iso_material;
         set_elements[e].material = &set_material;
         varying[2 * e] = e % 2 == 0 ? 40.0 : 90.0;
      }
   }
   void point_at(std::vector<double> &temperatures) {
      for (int e = 0; e < N; e++) set_elements[e].temperature = &temperatures[2 * e];
   }
};

MODEL &model() {
   static MODEL m;
   return m;
}

template <typename LAW>
void run_law(benchmark::State &state, std::vector<_V_ELEMENT> &elements, LAW law) {
   MODEL &m = model();
   for (auto _ : state) {
      double sum = 0.0;
      for (int e = 0; e < N; e++) {
         double H[3], dHdB[3][3];
         law(&m.flux[3 * e], &elements[e], H, dHdB);
         sum += H[0];
      }
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * N);
}

// The element's law through its material's property slot.
void through_slot(const double *B, const _V_ELEMENT *e, double *H, double (*dHdB)[3]) {
   e->material->magnetic_property->H_and_dHdB(B, e, 0, 0, 0, H, dHdB);
}

void BM_isotropic_law(benchmark::State &state) { run_law(state, model().iso_elements, through_slot); }

void BM_set_law_uniform(benchmark::State &state) {
   model().point_at(model().uniform);
   run_law(state, model().set_elements, through_slot);
}

void BM_set_law_per_element(benchmark::State &state) {
   model().point_at(model().varying);
   run_law(state, model().set_elements, through_slot);
}

void BM_temperature_update(benchmark::State &state) {
   _TempeartureData *d = create_temperature_data();
   d->type = 0;
   d->no_elements = N;
   d->no_steps = 2;
   std::vector<double> time = {0.0, 1.0}, data(2 * (size_t)N);
   std::vector<int>    ids(N);
   for (int e = 0; e < N; e++) ids[e] = e + 1, data[e] = 20.0, data[N + e] = 20.0 + e % 100;
   d->time = time.data();
   d->data = data.data();
   d->ids = ids.data();
   allocate_temperature_slots(N);
   double t = 0.25;
   for (auto _ : state) {
      set_temperature_at_a_time(t);
      t = t == 0.25 ? 0.75 : 0.25;
      benchmark::DoNotOptimize(temperature_at_a_time[0]);
   }
   d->time = nullptr, d->data = nullptr, d->ids = nullptr;
   free_temperature_data();
   state.SetItemsProcessed(state.iterations() * N);
}

// N elements of law 5 over 1000 materials, the neighbours' materials
// different, and their temperature data of one time point.
struct BINDING {
   static const int          MATERIALS = 1000;
   std::vector<_MAT_PROPERTY> materials;
   std::vector<_V_ELEMENT>    elements;
   std::vector<int>           ids, mat_ids;
   std::vector<double>        time, data;
   _TempeartureData          *d = nullptr;

   explicit BINDING(int type) : materials(MATERIALS), elements(N), ids(N), mat_ids(MATERIALS), time(1, 0.0) {
      for (int m = 0; m < MATERIALS; m++) {
         materials[m].id = m + 1;
         materials[m].magnetic_property = &model().set_law;
         mat_ids[m] = (m * 389) % MATERIALS + 1;   // listed out of order
      }
      for (int e = 0; e < N; e++) {
         elements[e].number = e + 1;
         elements[e].material = &materials[e % MATERIALS];
         ids[e] = e + 1;
      }
      d = create_temperature_data();
      d->type = type;
      d->no_elements = N;
      d->no_steps = 1;
      d->no_mat_ids = type == 1 ? MATERIALS : 0;
      data.assign(type == 1 ? MATERIALS : N, 20.0);
      d->time = time.data(), d->data = data.data(), d->ids = ids.data();
      d->mat_ids = type == 1 ? mat_ids.data() : nullptr;
      allocate_temperature_slots(N);
   }
   ~BINDING() {
      d->time = nullptr, d->data = nullptr, d->ids = nullptr, d->mat_ids = nullptr;
      free_temperature_data();
   }
};

void run_binding(benchmark::State &state, int type) {
   BINDING b(type);
   for (auto _ : state) {
      bind_temperatures_by_number(N, b.elements.data());
      benchmark::DoNotOptimize(b.elements[N - 1].temperature);
   }
   state.SetItemsProcessed(state.iterations() * N);
}

void BM_bind_by_number(benchmark::State &state) { run_binding(state, 0); }
void BM_bind_by_material(benchmark::State &state) { run_binding(state, 1); }

// The edge numbers of cell (x, y, z) of an X x Y x Z grid of hexahedra:
// x-directed edges first, then y, then z, each block x fastest.
struct EDGE_GRID {
   int X, Y, Z;
   int x_edges() const { return X * (Y + 1) * (Z + 1); }
   int y_edges() const { return (X + 1) * Y * (Z + 1); }
   int z_edges() const { return (X + 1) * (Y + 1) * Z; }
   int edges() const { return x_edges() + y_edges() + z_edges(); }
   void of_cell(int x, int y, int z, int e[12]) const {
      int k = 0;
      for (int b = 0; b < 2; b++)
         for (int a = 0; a < 2; a++) {
            e[k++] = x + X * ((y + a) + (Y + 1) * (z + b));
            e[k++] = x_edges() + (x + a) + (X + 1) * (y + (Y) * (z + b));
            e[k++] = x_edges() + y_edges() + (x + a) + (X + 1) * ((y + b) + (Y + 1) * z);
         }
   }
};

// The lower profile of the first-order edge system on the grid: every
// edge coupled with the twelve edges of each cell it bounds.
_BENCH_MATRIX edge_system(const EDGE_GRID &g) {
   std::vector<std::pair<int, int>> pairs;
   pairs.reserve((size_t)g.X * g.Y * g.Z * 78);
   for (int z = 0; z < g.Z; z++)
      for (int y = 0; y < g.Y; y++)
         for (int x = 0; x < g.X; x++) {
            int e[12];
            g.of_cell(x, y, z, e);
            for (int i = 0; i < 12; i++)
               for (int j = 0; j < 12; j++)
                  if (e[j] <= e[i]) pairs.emplace_back(e[i], e[j]);
         }
   std::sort(pairs.begin(), pairs.end());
   pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
   _BENCH_MATRIX m;
   m.n = g.edges();
   m.row_head_pointers.assign((size_t)m.n + 1, 0);
   for (const auto &p : pairs) m.row_head_pointers[(size_t)p.first + 1]++;
   for (int i = 0; i < m.n; i++) m.row_head_pointers[(size_t)i + 1] += m.row_head_pointers[(size_t)i];
   m.index.reserve(pairs.size());
   for (const auto &p : pairs) m.index.push_back(p.second + 1);
   m.values.assign(pairs.size(), -1.0);
   for (int i = 0; i < m.n; i++) m.values[(size_t)m.row_head_pointers[(size_t)i + 1] - 1] = 33.0;
   return m;
}

// One product of the system of the N hexahedra (64 x 64 x 128 cells, about
// 1.6M edge unknowns): the yardstick of the temperature update, which runs
// once a step beside the products of every solver iteration.
void BM_system_product(benchmark::State &state) {
   const _BENCH_MATRIX a = edge_system({64, 64, N / (64 * 64)});
   std::vector<int> off_diagonal((size_t)a.n);
   for (int i = 0; i < a.n; i++)
      off_diagonal[(size_t)i] = a.row_head_pointers[(size_t)i + 1] - a.row_head_pointers[(size_t)i] - 1;
   std::vector<double> x((size_t)a.n, 1.0), y((size_t)a.n);
   for (auto _ : state) {
      dprodm_c(a.n, a.row_head_pointers.data(), off_diagonal.data(), a.index.data(),
               a.values.data(), x.data(), y.data());
      benchmark::DoNotOptimize(y.data());
   }
   state.counters["unknowns"] = a.n;
   state.counters["stored_entries"] = (double)a.no_entries();
   state.SetItemsProcessed(state.iterations() * a.n);
}

}  // namespace

BENCHMARK(BM_isotropic_law)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_set_law_uniform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_set_law_per_element)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_temperature_update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_system_product)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bind_by_number)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bind_by_material)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
