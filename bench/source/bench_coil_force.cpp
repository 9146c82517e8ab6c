// bench/source/bench_coil_force.cpp
// Forces and inductances of integrated coils, per call, with the evaluation
// points of one call as a counter:
// - the force on a LOOP- of 12 divisions of 5 x 5 x 5 points in the field
//   of a ring of 2 mm square section 0.05 m below, and the same with INT_Z 0
//   (nested rules along the current);
// - the force on a RECT with INTEGRAL 1 (INTEG 12 5 5 5: four bars and four
//   corner arcs, each of 12 divisions) in the field of that ring;
// - the inductances of the COIL sources as the job computes them: the ring
//   and the LOOP- as two sources (the mutual term, then the self terms of
//   each), the ring of 2 mm section with its LOOP- in one source (its self
//   inductance), and a RECT with INTEGRAL 1 alone (its self inductance:
//   every division in the field of the whole coil).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/field_sources.h"
#include "source/coil_assembly.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/coil_integrals.h"
#include "source/source_fields.h"
#include "utility/files.h"

namespace {

const double SECTION = 0.002;   // m, of the rings

void set_ring(Z_SYMMETRIC_LOOP *ring, double z) {
   ring->current = 1.0, ring->radius = 0.1, ring->center_z = z;
   ring->radial_width = ring->axial_width = SECTION;
}

// The rectangular coil of the assembly tests, centred 0.1 m above the ring.
void set_rectangle(QV_RectangleCOIL *coil) {
   coil->current = 120.0;
   coil->coil_center = {0.0, 0.0, 0.1};
   coil->half_length_x = 0.3, coil->half_length_y = 0.2, coil->corner_radius = 0.1;
   coil->width = 0.04, coil->height = 0.08;
   coil->integral = true;
   coil->SetSymmetry(nullptr);
   coil->Initialize();
}

// One COIL source of up to two slots, in POTENTIAL region 1.
struct SOURCE {
   int              kinds[2] = {};
   _FIELD_PARAMETER slots[2] = {};
   _EXTERNAL_FIELD  external{};

   void set(int no_slots) {
      external.no_elements = no_slots;
      external.field_ids = kinds;
      external.field = slots;
      external.potential_region = 1;
   }
};

// The field ring: a plain LOOP, field only.
struct RING_SOURCE : SOURCE {
   Z_SYMMETRIC_LOOP ring;
   RING_SOURCE() {
      set_ring(&ring, 0.0);
      kinds[0] = LOOP_KIND;
      slots[0] = {&ring, nullptr, 0, 0, 0, 0};
      set(1);
   }
};

const _EXTERNAL_FIELD *field_source = nullptr;
void field_of_source(const double *x, double *B) { B_source_field_at_a_point(field_source, x, B); }

// The listing and check files the inductance pass prints to, in a scratch
// directory removed at the end.
struct SCRATCH_FILES {
   std::string directory;
   SCRATCH_FILES() {
      char name[] = "/tmp/zendrel_bench_coil_force_XXXXXX";
      if (mkdtemp(name) == nullptr) exit(2);
      directory = std::string(name) + "/";
      run_directory = directory.c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
   }
   ~SCRATCH_FILES() {
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
      if (std::system(("rm -rf " + directory).c_str()) != 0) return;
   }
};

// ------------------------------------------------------------------ forces

template <typename CONDUCTOR>
void time_force(benchmark::State &state, CONDUCTOR *conductor, const _FIELD_PARAMETER *slot) {
   RING_SOURCE field;
   field_source = &field.external;
   setBfunc(field_of_source);
   std::vector<VECTOR> rows((size_t)slot->NDIV);
   int points = 0;
   for (auto _ : state) {
      const int before = COIL_force_evaluation_points();
      conductor->CalcForce(slot, 1.0, rows.data());
      points = COIL_force_evaluation_points() - before;
   }
   setBfunc(nullptr);
   state.counters["points"] = points;
}

void BM_LoopForce(benchmark::State &state) {
   Z_SYMMETRIC_LOOP conductor;
   set_ring(&conductor, 0.05);
   const _FIELD_PARAMETER slot = {&conductor, nullptr, 12, 5, 5, (int)state.range(0)};
   time_force(state, &conductor, &slot);
}
BENCHMARK(BM_LoopForce)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

void BM_RectForce(benchmark::State &state) {
   QV_RectangleCOIL coil;
   set_rectangle(&coil);
   const _FIELD_PARAMETER slot = {&coil, nullptr, 12, 5, 5, (int)state.range(0)};
   time_force(state, &coil, &slot);
}
BENCHMARK(BM_RectForce)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- inductances

// calculate_COIL_inductances over the given sources, as the job's table;
// the inductance in microhenry for unit amplitudes.
void time_inductances(benchmark::State &state, std::vector<SOURCE *> sources) {
   SCRATCH_FILES files;
   std::vector<_FIELD_SOURCE> table(sources.size());
   for (size_t k = 0; k < sources.size(); k++) {
      table[k] = _FIELD_SOURCE{};
      table[k].series_no = (int)k + 1, table[k].index = (int)k;
      table[k].source_type = COIL_SOURCE;
      table[k].amplitude = 1.0;
      table[k].field = &sources[k]->external;
   }
   const _FIELD_SOURCES saved = field_sources;
   field_sources.no_field_sources = (int)table.size();
   field_sources.data = table.data();
   const size_t n = table.size();
   std::vector<double> L(n * n);
   for (auto _ : state) {
      std::fill(L.begin(), L.end(), 0.0);
      calculate_COIL_inductances(L.data());
   }
   field_sources = saved;
   state.counters["points"] = COIL_inductance_evaluation_points();
   double sum = 0.0;   // only one entry of each case is not 0
   for (const double value : L) sum += value;
   state.counters["L_uH"] = 1e6 * sum;
}

// The field ring and the LOOP- as two sources; INT_Z as the argument.
void BM_LoopMutualInductance(benchmark::State &state) {
   RING_SOURCE field;
   SOURCE           conductor;
   Z_SYMMETRIC_LOOP ring;
   set_ring(&ring, 0.05);
   conductor.kinds[0] = LOOP_KIND;
   conductor.slots[0] = {&ring, nullptr, 12, 5, 5, (int)state.range(0)};
   conductor.set(1);
   time_inductances(state, {&field, &conductor});
}
BENCHMARK(BM_LoopMutualInductance)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

// A ring of 2 mm section: its LOOP and LOOP- in one source.
void BM_LoopSelfInductance(benchmark::State &state) {
   SOURCE           source;
   Z_SYMMETRIC_LOOP field_ring, conductor;
   set_ring(&field_ring, 0.0);
   set_ring(&conductor, 0.0);
   source.kinds[0] = source.kinds[1] = LOOP_KIND;
   source.slots[0] = {&field_ring, nullptr, 0, 0, 0, 0};
   source.slots[1] = {&conductor, nullptr, 12, 5, 5, (int)state.range(0)};
   source.set(2);
   time_inductances(state, {&source});
}
BENCHMARK(BM_LoopSelfInductance)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

// A RECT with INTEGRAL 1 and INTEG 12 5 5 INT_Z.
void BM_RectSelfInductance(benchmark::State &state) {
   SOURCE           source;
   QV_RectangleCOIL coil;
   set_rectangle(&coil);
   source.kinds[0] = RECT_KIND;
   source.slots[0] = {&coil, nullptr, 12, 5, 5, (int)state.range(0)};
   source.set(1);
   time_inductances(state, {&source});
}
BENCHMARK(BM_RectSelfInductance)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
