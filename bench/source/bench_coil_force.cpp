// bench/source/bench_coil_force.cpp
// Forces and inductances of integrated coils: a LOOP- of 12 divisions of
// 5 x 5 x 5 points in the field of a finite-section ring, and the same with
// INT_Z 0 (nested rules along the current); per element, with the
// evaluation points of one call as a counter.
#include <benchmark/benchmark.h>

#include <vector>

#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/coil_integrals.h"
#include "source/source_fields.h"

namespace {

struct PAIR {
   Z_SYMMETRIC_LOOP field_ring, conductor;
   _FIELD_PARAMETER field_slot{}, slot{};
   int              kind = LOOP_KIND;
   _EXTERNAL_FIELD  source{};
};

const _EXTERNAL_FIELD *field_source = nullptr;
void field_of_source(const double *x, double *B) { B_source_field_at_a_point(field_source, x, B); }

void set_up(PAIR &p, int int_z) {
   p.field_ring.current = 1.0, p.field_ring.radius = 0.1;
   p.field_ring.radial_width = p.field_ring.axial_width = 0.002;
   p.conductor = p.field_ring;
   p.conductor.center_z = 0.05;
   p.field_slot = {&p.field_ring, nullptr, 0, 0, 0, 0};
   p.slot = {&p.conductor, nullptr, 12, 5, 5, int_z};
   p.source.no_elements = 1, p.source.field_ids = &p.kind, p.source.field = &p.field_slot;
   field_source = &p.source;
   setBfunc(field_of_source);
}

void BM_LoopForce(benchmark::State &state) {
   PAIR p;
   set_up(p, (int)state.range(0));
   std::vector<VECTOR> rows(12);
   int points = 0;
   for (auto _ : state) {
      const int before = COIL_force_evaluation_points();
      p.conductor.CalcForce(&p.slot, 1.0, rows.data());
      points = COIL_force_evaluation_points() - before;
   }
   state.counters["points"] = points;
}
BENCHMARK(BM_LoopForce)->Arg(5)->Arg(0)->ArgName("INT_Z")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
