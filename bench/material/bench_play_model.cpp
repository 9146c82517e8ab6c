// bench/material/bench_play_model.cpp
// Play-model iron on every element of a 20^3 cube of unit hexahedra: a
// model of 40 two-dimensional hysterons, its states committed at one field
// (random edge values, |B| of order 1 T), then asked for a second field a
// little away, with DB_CAL a quarter of the mean change (about 4 sub-steps).
// Counters, in seconds unless named otherwise, the best of five passes; the
// passes of one thread are timed by the thread's processor time:
//   element_pass_1/_8   the non-linear element matrices of every element
//                       (the material asked once per element), 1 and 8
//                       threads, wall time, the elements dealt out in
//                       chunks of 16 as threads come free (as the assembly
//                       does); threads_speedup their ratio (>= 4 on eight
//                       free processors);
//   element_cpu_1       the one thread's processor time; element_cpu_8_max
//                       the largest of the eight threads' times, what the
//                       pass would last with a processor for each thread;
//                       threads_speedup_cpu the first over the second (on
//                       a busy machine it understates: the threads that
//                       run take the chunks of those kept waiting), and
//                       threads_cpu_overhead the eight threads' summed time
//                       over the one thread's (1 when the threads share
//                       nothing: no waiting, no contended cache lines);
//   update_fine         the play-model evaluations alone that the pass makes
//                       (the tangent at rest and the element's step), for
//                       the same flux densities; update_ratio its share of
//                       element_cpu_1 (<= 0.5);
//   update_coarse       the same in the coarse phase (DB_FACTOR 5);
//                       coarse_gain update_fine over it (>= 3);
//   sub_step            what one more sub-step of every element adds to the
//                       update (from fixed counts of 1 and 9); last_input
//                       the rest of an update of one sub-step: the output
//                       and tangent at the last input and the per-call work;
//                       last_input_over_sub_step their ratio. The gain is
//                       (s S + L) / (s_c S + L) for mean counts s, s_c: at
//                       most s / s_c with L = 0, and >= 3 only while L / S
//                       <= (s - 3 s_c) / 2, gain_bound_L_over_S;
//   write_states        one write of "playmodel_solutions"; write_solutions
//                       one record of "solutions" of the cube's unknowns;
//                       write_ratio the first over the second (<= 1.5);
//                       bytes_ratio the sizes of the two, per_byte_ratio
//                       write_ratio over it (the states of 40 hysterons
//                       outweigh an element's share of the unknowns);
//                       write_floor one write of as many bytes from one
//                       buffer, floor_ratio write_states over it;
//   sub_steps           the mean sub-steps of the fine update;
//                       sub_steps_coarse of the coarse one.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "material/hysteresis_memory.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/play_model.h"
#include "material/play_model_material.h"
#include "matrix/non_linear_element.h"
#include "mesh/block_mesh.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_dump.h"
#include "mesh/meshed_model.h"
#include "mesh/solutions_file.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/block_cube.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const int CELLS = 20, HYSTERONS = 40;
const double SATURATION = 2.0;   // T, the model's Bs

std::string run_path;

void open_run_directory() {
   char pattern[] = "/tmp/zendrel-bench-play-model-XXXXXX";
   if (mkdtemp(pattern) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   run_path = std::string(pattern) + "/";
   run_directory = run_path.c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
   ffile_open(ffile_print_out, "w");
   prepare_element_kinds();
}

// The simple format: hysteron i (width i Bs / N) tabulated at N + 1 - i
// points 2 Bs / N apart, y = 100 x for the zero-width one, 10 x for the rest.
void write_shape_file() {
   FILE *f = fopen((run_path + "shape").c_str(), "w");
   const double w = SATURATION / HYSTERONS;
   fprintf(f, "1\n1 %g 1000 %d 0 0 0 0\n", SATURATION, HYSTERONS);
   for (int i = 0; i < HYSTERONS; i++)
      for (int j = 0; j <= HYSTERONS - i; j++) {
         const double x = -(SATURATION - i * w) + 2 * w * j;
         fprintf(f, "%.17g %.17g\n", x, (i == 0 ? 100.0 : 10.0) * x);
      }
   fputs("0\n0 0\n", f);
   fclose(f);
}

double thread_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The processor time of the calling thread, which other processes on the
// machine do not stretch as they stretch the wall time.
double seconds_of(const std::function<void()> &pass) {
   double best = 1e300;
   for (int k = 0; k < 5; k++) {
      const double start = thread_seconds();
      pass();
      best = std::min(best, thread_seconds() - start);
   }
   return best;
}

struct PLAY_CUBE {
   PlayModel2DParameter q = {};
   _MagneticProperty    property = {};
   _MAT_PROPERTY        material = {};
   std::vector<double>  x0, x1, B1;
   int                  n = 0;

   PLAY_CUBE() {
      q.coordinate = &GLOBAL_COORD;
      q.MU_z = 1000 * mu0;
      q.PLAY_ID = 1;
      q.DB_FACTOR = 5.0;
      property.type = MAGNETIC_PLAY_MODEL;
      property.parameter = &q;
      property.H_and_dHdB = playModelH_and_dHdB;
      property.H_and_energy = playModelH_and_energy;
      material.id = 1;
      material.magnetic_property = &property;
   }

   void build_mesh() {
      set_cube_mode(&cube_modes[0]);
      calculation = CALCULATION{};
      calculation.STATIC = 1;
      calculation.NON_LINEAR = 1;
      number_of_meshes = 1;
      far_boundary_condition = 1;
      Phi_gauge = Phi_gauge0 = 1;
      set_cube(CELLS);
      create_mesh_pools();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      for (int k = 0; k < m->no_v_elements; k++) m->v_elements[k].material = &material;
      mat_properties = &material;
      no_mat_properties = 1;
      define_mesh(m);
      // The unknowns are numbered on the model as a job reads it back.
      output_mesh_file(m);
      input_mesh_file(m);
      free_mesh_pools();
      total_no_unknowns = no_unknowns = define_unknowns();
      n = no_v_elements;
   }

   // Edge values of order 1 (unit cells: |B| of order 1 T), and a second
   // set a few per cent away.
   void make_fields() {
      std::mt19937                           random(7);
      std::uniform_real_distribution<double> value(-0.5, 0.5), change(-0.02, 0.02);
      x0.resize((size_t)total_no_unknowns);
      x1.resize(x0.size());
      for (size_t k = 0; k < x0.size(); k++) x0[k] = value(random), x1[k] = x0[k] + change(random);
   }

   std::vector<double> centre_B(std::vector<double> &x) {
      solution = x.data();
      std::vector<double> B(3 * (size_t)n);
      for (int e = 0; e < n; e++) B_in_a_v_element(&v_elements[e], 0, 0, 0, &B[3 * (size_t)e]);
      return B;
   }

   void commit_states_at(const std::vector<double> &B) {
      resetPlayModelmemory();
      setPlayModelrenewal(1);
      for (int e = 0; e < n; e++) {
         double H[3], D[3][3];
         playModelH_and_dHdB(&B[3 * (size_t)e], &v_elements[e], 0, 0, 0, H, D);
      }
      setPlayModelrenewal(0);
   }

   // What the per-element pass asks of the material: the fixed tangent at
   // rest, then the step of the element's record.
   void update_pass() {
      resetPlayModelmemory();
      const double zero[3] = {0.0, 0.0, 0.0};
      for (int e = 0; e < n; e++) {
         double H[3], D[3][3];
         {
            const HYSTERESIS_AT_REST at_rest;
            playModelH_and_dHdB(zero, &v_elements[e], 0, 0, 0, H, D);
         }
         playModelH_and_dHdB(&B1[3 * (size_t)e], &v_elements[e], 0, 0, 0, H, D);
         benchmark::DoNotOptimize(H);
      }
   }

   struct PASS_TIMES {
      double wall, cpu_max, cpu_sum;
   };

   PASS_TIMES element_pass(int threads) {
      solution = x1.data();
      resetPlayModelmemory();
      std::vector<double> cpu((size_t)threads, 0.0);
      const auto          start = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
      {
         // Each thread's matrix and vector on its own stack, off the others' cache lines.
         const double     begin = thread_seconds();
         alignas(64) double K[1024], f[64];
         int              count = 0;
#pragma omp for schedule(dynamic, 16) nowait
         for (int e = 0; e < n; e++) {
            non_linear_element_h_matrix(&v_elements[e], K, f, &count, 1.0);
            benchmark::DoNotOptimize(K);
         }
         cpu[(size_t)omp_get_thread_num()] = thread_seconds() - begin;
      }
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double       sum = 0.0;
      for (double c : cpu) sum += c;
      return {wall, *std::max_element(cpu.begin(), cpu.end()), sum};
   }

   // The best of five passes, each time on its own.
   PASS_TIMES best_element_pass(int threads) {
      PASS_TIMES best = {1e300, 1e300, 1e300};
      for (int k = 0; k < 5; k++) {
         const PASS_TIMES t = element_pass(threads);
         best = {std::min(best.wall, t.wall), std::min(best.cpu_max, t.cpu_max), std::min(best.cpu_sum, t.cpu_sum)};
      }
      return best;
   }
};

double seconds_of_write(const std::function<void(_FFILE *)> &write, const char *name) {
   _FFILE *file = ffile_create(name, BINARY_FILE);
   const double s = seconds_of([&] {
      ffile_open(file, "w");
      write(file);
      ffile_close(file);
   });
   ffile_free(&file);
   return s;
}

void BM_play_model_cube(benchmark::State &state) {
   keep_freed_memory();
   open_run_directory();
   write_shape_file();
   numthreads = 8;
   readShapeFile();
   use_mat_property_at_gauss_points = 0;
   PLAY_CUBE cube;
   cube.build_mesh();
   cube.make_fields();
   const std::vector<double> B0 = cube.centre_B(cube.x0);
   cube.B1 = cube.centre_B(cube.x1);
   double change = 0.0;
   for (int e = 0; e < cube.n; e++)
      change += std::hypot(cube.B1[3 * (size_t)e] - B0[3 * (size_t)e], cube.B1[3 * (size_t)e + 1] - B0[3 * (size_t)e + 1]);
   change /= cube.n;
   cube.q.DB_CAL = change / 4;
   setPlayModelmemory(cube.n, v_elements);
   PlayModelConvFlag = 1;
   cube.commit_states_at(B0);
   const auto mean_sub_steps = [&](int phase) {
      PlayModelConvFlag = phase;
      double sum = 0.0;
      for (int e = 0; e < cube.n; e++)
         sum += play_model_sub_steps(&cube.q, std::hypot(cube.B1[3 * (size_t)e] - B0[3 * (size_t)e],
                                                         cube.B1[3 * (size_t)e + 1] - B0[3 * (size_t)e + 1]));
      PlayModelConvFlag = 1;
      return sum / cube.n;
   };
   const double sub_steps = mean_sub_steps(1), sub_steps_coarse = mean_sub_steps(0);
   // The states of an element outweigh its share of the unknowns: compare
   // the two writes per byte as well.
   long state_bytes = 8;
   for (int r = 0; r < no_play_model_records(false); r++) {
      const PlayModelMemory &m = play_model_records(false)[r];
      state_bytes += 8 + 8 * (3 + m.dim + 2 + (long)m.no_hysterons * m.dim);
   }
   const double bytes_ratio = (double)state_bytes / (8.0 * total_no_unknowns + 12.0);
   for (auto _ : state) {
      PlayModelConvFlag = 1;
      const PLAY_CUBE::PASS_TIMES pass_1 = cube.best_element_pass(1), pass_8 = cube.best_element_pass(8);
      const double                element_1 = pass_1.wall, element_8 = pass_8.wall;
      const double fine = seconds_of([&] { cube.update_pass(); });
      PlayModelConvFlag = 0;
      const double coarse = seconds_of([&] { cube.update_pass(); });
      PlayModelConvFlag = 1;
      const auto fixed_count = [&](double factor) {
         const double saved = cube.q.DB_FACTOR;
         cube.q.DB_FACTOR = factor;
         const double s = seconds_of([&] { cube.update_pass(); });
         cube.q.DB_FACTOR = saved;
         return s;
      };
      const double one_step = fixed_count(-1.0), nine_steps = fixed_count(-9.0);
      const double sub_step = (nine_steps - one_step) / 8, last_input = one_step - sub_step;
      const double write_states =
          seconds_of_write([](_FFILE *f) { file_solutions_write_playModels(f, 1); }, "playmodel_solutions");
      const double write_solutions = seconds_of_write(
          [&](_FFILE *f) { file_solutions_write_1(1, 1.0, total_no_unknowns, cube.x1.data(), f); },
          "solutions_record");
      std::vector<unsigned char> bytes((size_t)state_bytes, 1);
      const double               write_floor = seconds_of_write(
          [&](_FFILE *f) { blocked_write(bytes.data(), 1, (unsigned long)bytes.size(), f); }, "floor_record");
      state.counters["elements"] = cube.n;
      state.counters["unknowns"] = total_no_unknowns;
      state.counters["sub_steps"] = sub_steps;
      state.counters["sub_steps_coarse"] = sub_steps_coarse;
      state.counters["element_pass_1"] = element_1;
      state.counters["element_pass_8"] = element_8;
      state.counters["threads_speedup"] = element_1 / element_8;
      state.counters["element_cpu_1"] = pass_1.cpu_max;
      state.counters["element_cpu_8_max"] = pass_8.cpu_max;
      state.counters["threads_speedup_cpu"] = pass_1.cpu_max / pass_8.cpu_max;
      state.counters["threads_cpu_overhead"] = pass_8.cpu_sum / pass_1.cpu_sum;
      state.counters["update_fine"] = fine;
      state.counters["update_ratio"] = fine / pass_1.cpu_max;
      state.counters["update_coarse"] = coarse;
      state.counters["coarse_gain"] = fine / coarse;
      state.counters["sub_step"] = sub_step;
      state.counters["last_input"] = last_input;
      state.counters["last_input_over_sub_step"] = last_input / sub_step;
      state.counters["gain_bound_L_over_S"] = (sub_steps - 3 * sub_steps_coarse) / 2;
      state.counters["write_states"] = write_states;
      state.counters["write_solutions"] = write_solutions;
      state.counters["write_ratio"] = write_states / write_solutions;
      state.counters["bytes_ratio"] = bytes_ratio;
      state.counters["per_byte_ratio"] = write_states / write_solutions / bytes_ratio;
      state.counters["write_floor"] = write_floor;
      state.counters["floor_ratio"] = write_states / write_floor;
   }
   freePlayModelmemory();
   free_play_models();
}

}  // namespace

BENCHMARK(BM_play_model_cube)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
