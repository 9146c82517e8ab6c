// bench/output/bench_iron_loss.cpp
// Iron loss over 205,379 loss elements (a 59^3 block of 1 cm hexahedra),
// 64 steps per cycle of a = sin wt + 0.3 sin 3wt (six reversals per
// component and cycle). Ratios, each against a bound measured in the same
// run (thread CPU time):
//   - step_over_B_pass: one time-domain step over a plain pass of
//     B_in_a_v_element at the element centres (target <= 1.3);
//   - output_over_step: the end of a cycle (loop counting, table) over one
//     step (target <= 1);
//   - allocations_per_cycle: allocator calls over a whole cycle, steps and
//     end, once the pools have grown (target: none per reversal point, so
//     far below the 3.7M reversal points of a cycle);
//   - fft_over_complex_B_pass: one harmonic order over a pass of
//     complex_B_in_a_v_element (target <= 1.3).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "material/loss_property.h"
#include "material/magnetic_property.h"
#include "mesh/flux_density.h"
#include "output/iron_loss.h"
#include "output/output.h"
#include "settings/run_settings.h"
#include "support/counting_allocator.h"
#include "support/post_block.h"
#include "utility/coordinate.h"

namespace {

const int    CELLS = 59, STEPS = 64;
const double F = 50.0, DT = 1.0 / (F * STEPS);

struct IRON_BLOCK {
   POST_BLOCK        *block;
   _MagneticProperty  magnetic{};
   LOSS_PROPERTY      loss{};
   std::vector<double> base, x, complex_x;
};

IRON_BLOCK &iron_block() {
   static IRON_BLOCK *b = nullptr;
   if (b == nullptr) {
      b = new IRON_BLOCK;
      b->block = post_block(CELLS);
      b->loss = {&GLOBAL_COORD, {5e-5, 5e-5, 5e-5}, {2e-2, 2e-2, 2e-2}, 7650.0};
      b->magnetic.type = MAGNETIC_LINEAR;
      b->magnetic.loss_property = &b->loss;
      b->block->material.magnetic_property = &b->magnetic;
      b->base = b->block->x;
      b->x = b->base;
      b->complex_x.assign(2 * b->base.size(), 0.0);
      for (size_t u = 0; u < b->base.size(); u++) b->complex_x[2 * u] = b->base[u];
      ffile_open(ffile_print_out, "w");
   }
   post_block(CELLS);
   mat_properties = &b->block->material;
   no_mat_properties = 1;
   post_data_file = 0;
   post_file_out = _POST_FILE_OUT{};
   multi_output_steps = _MULTI_OUTPUT_STEPS{};
   solution = b->x.data();
   return *b;
}

void set_step(IRON_BLOCK &b, int k) {
   const double w = 2.0 * M_PI * F * k * DT, a = std::sin(w) + 0.3 * std::sin(3.0 * w);
   for (size_t u = 0; u < b.x.size(); u++) b.x[u] = a * b.base[u];
}

double B_pass() {
   const double start = thread_seconds();
   double sum = 0.0;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      const double *c = e->type->center;
      double B[3];
      B_in_a_v_element(e, c[0], c[1], c[2], B);
      sum += B[0];
   }
   benchmark::DoNotOptimize(sum);
   return thread_seconds() - start;
}

double complex_B_pass(const double *X) {
   const double start = thread_seconds();
   double sum = 0.0;
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      const double *c = e->type->center;
      double B6[6];
      complex_B_in_a_v_element(e, 2.0 * M_PI * F, X, c[0], c[1], c[2], B6);
      sum += B6[0];
   }
   benchmark::DoNotOptimize(sum);
   return thread_seconds() - start;
}

// One cycle: the mean seconds of a step and the seconds of the end.
void run_cycle(IRON_BLOCK &b, double *step_seconds, double *output_seconds) {
   double steps = 0.0;
   for (int k = 1; k <= STEPS; k++) {
      set_step(b, k);
      const double start = thread_seconds();
      iron_loss_calculation_a_step(DT, k, 0);
      steps += thread_seconds() - start;
   }
   const double start = thread_seconds();
   output_iron_loss(STEPS * DT, STEPS);
   *output_seconds = thread_seconds() - start;
   *step_seconds = steps / STEPS;
}

void BM_iron_loss_time_domain(benchmark::State &state) {
   IRON_BLOCK &b = iron_block();
   print_out.IRON_LOSS = 2;
   prepare_iron_loss_files();
   set_step(b, 0);
   storeB_for_iron_loss();
   double step = 0.0, output = 0.0, reference = 0.0, allocations = 0.0;
   run_cycle(b, &step, &output);   // the pools grow here
   for (auto _ : state) {
      reference = B_pass();
      const long before = no_allocations.load();
      run_cycle(b, &step, &output);
      allocations = allocations_since(before);
   }
   clear_iron_loss();
   state.counters["step_over_B_pass"] = step / reference;
   state.counters["output_over_step"] = output / step;
   state.counters["allocations_per_cycle"] = allocations;
   state.counters["elements"] = no_v_elements;
}

void BM_iron_loss_harmonic_order(benchmark::State &state) {
   IRON_BLOCK &b = iron_block();
   print_out.IRON_LOSS = 1;
   iron_loss_calc = {F, 2.0, 2.0, 2.0};
   prepare_iron_loss_files_fft(STEPS / 2);
   double order = 0.0, reference = 0.0;
   for (auto _ : state) {
      reference = complex_B_pass(b.complex_x.data());
      const double start = thread_seconds();
      iron_loss_calculation_fft(1, F, b.complex_x.data());
      order = thread_seconds() - start;
   }
   clear_iron_loss_fft();
   state.counters["fft_over_complex_B_pass"] = order / reference;
}

}  // namespace

BENCHMARK(BM_iron_loss_time_domain)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iron_loss_harmonic_order)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
