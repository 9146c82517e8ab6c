// bench/material/bench_magnet_law.cpp
// What the irreversible magnets add to a run whose magnet is 30 % of about
// 200k elements (60k magnet hexahedra, one site each):
//    BM_law/isotropic      the isotropic non-linear law at every magnet
//                          element, as the Newton assembly calls it;
//    BM_law/magnet         the TYPE-1 magnet law in its place, with the
//                          memory renewed (the first assembly of a step);
//    BM_law/magnet_read    the same without renewal (the later iterations).
//    BM_files/write_dBr    one "demagnetization_solution" record;
//    BM_files/solutions    one "solutions" record of 600k unknowns (three
//                          edges per element of the whole model);
//    BM_files/restart_walk the walk over 50 records to the last one;
//    BM_files/read_one     one record read.
// The law forms report ns_per_element; the targets are ratios of the same
// run: magnet <= 1.3 x isotropic (the element geometry of the assembly,
// the same for both, comes on top of either), write_dBr <= 0.5 x
// solutions, restart_walk <= 1.2 x read_one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/bh_curve.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "mesh/solutions_file.h"
#include "model/mesh.h"
#include "support/block_cube.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const int NO_MAGNET_ELEMENTS = 60000;
const int NO_UNKNOWNS = 600000;

// The magnet's curve: Br 1.2 T, recoil mu_r 1.05 down to a knee at
// (-682 kA/m, 0.3 T), then steeply down.
struct MAGNET_MODEL {
   std::vector<double>     H{-800000, -750000, -682000, 0}, B{-1.0, 0.0, 0.3, 1.2}, energy{0, 0, 0, 0};
   B_H_CURVE_MAGNET        curve{};
   MagnetNonlinear         magnet{};
   _MAGNETIZED_REGION      region{};
   _MagneticProperty       magnet_property{}, iron_property{};
   _MAT_PROPERTY           magnet_material{}, iron_material{};
   std::vector<double>     iron_H, iron_B, iron_energy;
   B_H_CURVE               iron_curve{};
   IsotropicNonlinear      iron{};
   std::vector<_V_ELEMENT> magnets, irons;
   std::vector<double>     points;   // B per element, global

   MAGNET_MODEL() : iron_H(200), iron_B(200), iron_energy(200) {
      prepare_element_kinds();
      curve = {1, 4, H.data(), B.data(), energy.data(), 0.0, 0};
      make_demag_curve(&curve);
      region.dist_type = 4;
      region.coordinate = &GLOBAL_COORD;
      region.data.magnetization[1] = 1.0;
      magnet.region = &region;
      magnet.TYPE = 1;
      magnet.curve = &curve;
      magnet.MU = 1.05 * mu0;
      set_magnetization_direction(&magnet, &region);
      _MagneticProperty *made = create_Magnetic_Property(MAGNETIC_MAGNET_NONLINEAR);
      magnet_property = *made;
      magnet_property.parameter = &magnet;
      magnet_material.source_type = 2;
      magnet_material.magnetic_property = &magnet_property;
      for (int i = 0; i < 200; i++) {
         iron_H[i] = 20000.0 * std::pow(i / 199.0, 2.0);
         iron_B[i] = 1.8 * std::tanh(iron_H[i] / 300.0) + mu0 * iron_H[i];
      }
      iron_curve = B_H_CURVE{1, 200, iron_H.data(), iron_B.data(), iron_energy.data()};
      make_b_h_curve(&iron_curve);
      made = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
      iron_property = *made;
      iron.curve = &iron_curve;
      iron_property.parameter = &iron;
      iron_material.magnetic_property = &iron_property;
      magnets.assign(NO_MAGNET_ELEMENTS, _V_ELEMENT{});
      irons.assign(NO_MAGNET_ELEMENTS, _V_ELEMENT{});
      for (int e = 0; e < NO_MAGNET_ELEMENTS; e++) {
         magnets[(size_t)e].type = HEXA_N8E12, magnets[(size_t)e].number = e + 1;
         magnets[(size_t)e].material = &magnet_material;
         irons[(size_t)e] = magnets[(size_t)e];
         irons[(size_t)e].material = &iron_material;
      }
      std::mt19937                           random(2026);
      std::uniform_real_distribution<double> along(-0.2, 1.3), across(-0.1, 0.1);
      for (int e = 0; e < NO_MAGNET_ELEMENTS; e++) {
         points.push_back(across(random));
         points.push_back(along(random));
         points.push_back(across(random));
      }
      initialize_Magnet_nonlinear_memory(NO_MAGNET_ELEMENTS, magnets.data());
   }
};

MAGNET_MODEL &model() {
   static MAGNET_MODEL m;
   return m;
}

void BM_law(benchmark::State &state) {
   MAGNET_MODEL            &m = model();
   const int                form = (int)state.range(0);   // 0 isotropic, 1 renewing, 2 reading
   std::vector<_V_ELEMENT> &elements = form == 0 ? m.irons : m.magnets;
   const double            *c = HEXA_N8E12->center;
   double                   sum = 0.0;
   for (auto _ : state) {
      set_Magnet_nonlinear_renewal(form == 1 ? 1 : 0);
      for (int e = 0; e < NO_MAGNET_ELEMENTS; e++) {
         double H[3], D[3][3];
         const _V_ELEMENT &element = elements[(size_t)e];
         element.material->magnetic_property->H_and_dHdB(&m.points[3 * (size_t)e], &element, c[0],
                                                         c[1], c[2], H, D);
         sum += H[1] + D[1][1];
      }
      set_Magnet_nonlinear_renewal(0);
   }
   benchmark::DoNotOptimize(sum);
   state.counters["ns_per_element"] = benchmark::Counter(
       (double)state.iterations() * NO_MAGNET_ELEMENTS,
       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   state.SetLabel(form == 0 ? "isotropic" : form == 1 ? "magnet" : "magnet_read");
}
BENCHMARK(BM_law)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

std::string directory() {
   static std::string path;
   if (path.empty()) {
      char pattern[] = "/tmp/zendrel-bench-magnet-XXXXXX";
      if (mkdtemp(pattern) == nullptr) std::exit(2);
      path = std::string(pattern) + "/";
      run_directory = path.c_str();
   }
   return path;
}

void BM_files(benchmark::State &state) {
   MAGNET_MODEL &m = model();
   directory();
   const int form = (int)state.range(0);
   const int no_records = 50;
   std::vector<double> x((size_t)NO_UNKNOWNS, 1.0);
   _FFILE *solutions = ffile_create("bench_solutions", BINARY_FILE);
   // The walk and the read work on a file of 50 records.
   open_demagnetization_file(true);
   for (int step = 1; step <= no_records; step++)
      write_dBr(ffile_demagnetization_solutions, step, 0, m.magnets.data());
   close_demagnetization_file();
   for (auto _ : state) {
      switch (form) {
         case 0:
            state.PauseTiming();
            open_demagnetization_file(true);
            state.ResumeTiming();
            write_dBr(ffile_demagnetization_solutions, 1, 0, m.magnets.data());
            state.PauseTiming();
            close_demagnetization_file();
            state.ResumeTiming();
            break;
         case 1:
            state.PauseTiming();
            ffile_open(solutions, "w");
            state.ResumeTiming();
            file_solutions_write_1(1, 1.0, NO_UNKNOWNS, x.data(), solutions);
            fflush(solutions->stream);
            state.PauseTiming();
            ffile_close(solutions);
            state.ResumeTiming();
            break;
         default: {
            state.PauseTiming();
            open_demagnetization_file(false);
            state.ResumeTiming();
            if (form == 2) read_dBr_of_step(ffile_demagnetization_solutions, no_records);
            else read_dBr_for_restart(ffile_demagnetization_solutions, 0, m.magnets.data());
            state.PauseTiming();
            close_demagnetization_file();
            state.ResumeTiming();
         }
      }
   }
   ffile_free(&solutions);
   static const char *const names[] = {"write_dBr", "solutions", "restart_walk", "read_one"};
   state.SetLabel(names[form]);
}
BENCHMARK(BM_files)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();
