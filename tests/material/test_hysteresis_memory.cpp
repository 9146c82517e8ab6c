// The state records of the hysteresis laws: how many an element owns, and
// that an evaluation reaches its own element's records whatever team of
// threads walks whatever blocks of elements, so the Jiles-Atherton states
// after a renewing pass are the same bits for 1, 3 and 8 blocks.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "element/element_types.h"
#include "material/hysteresis_memory.h"
#include "material/jiles_atherton.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/coordinate.h"

namespace {

// Ten elements; the hysteretic ones are 1, 5 and 9, of a kind whose rule has four points.
struct TEN_ELEMENTS {
   GAUSSN            rule = {3, 4, nullptr, nullptr};
   GAUSSN           *rule_slot = &rule;
   _V_ELEMENT_TYPE   kind = {};
   J_A_2D_parameter  parameter = {};
   _MagneticProperty hysteretic = {}, linear = {};
   _MAT_PROPERTY     iron = {}, air = {};
   _V_ELEMENT        elements[10] = {};
   TEN_ELEMENTS() {
      kind.gauss = &rule_slot;
      parameter.coordinate = &GLOBAL_COORD;
      parameter.MS_x = parameter.MS_y = 1.2e6;
      parameter.K_x = parameter.K_y = 300;
      parameter.C_x = parameter.C_y = 0.1;
      parameter.A_x = parameter.A_y = 800;
      parameter.ALPHA_x = parameter.ALPHA_y = 5e-4;
      parameter.MYUZ = 1000 * mu0;
      parameter.DB_CAL = 0.01;
      hysteretic.type = MAGNETIC_JILES_ATHERTON;
      hysteretic.parameter = &parameter;
      hysteretic.H_and_dHdB = J_A_H_and_dHdB;
      hysteretic.H_and_energy = J_A_H_and_energy;
      linear.type = MAGNETIC_LINEAR;
      iron.magnetic_property = &hysteretic;
      air.magnetic_property = &linear;
      for (int e = 0; e < 10; e++) {
         elements[e].type = &kind;
         elements[e].material = e % 4 == 1 ? &iron : &air;
      }
   }
};

TEST(HysteresisMemory, RecordsPerElementAndPoint) {
   TEN_ELEMENTS model;
   const int    saved = use_mat_property_at_gauss_points;
   for (int points : {0, 1}) {
      use_mat_property_at_gauss_points = points;
      _HYSTERESIS_MEMORY memory = {};
      build_hysteresis_memory(&memory, MAGNETIC_JILES_ATHERTON, sizeof(double), "test records", 10,
                              model.elements);
      const int per_element = points ? 4 : 1;
      EXPECT_EQ(memory.no_records, 3 * per_element);
      EXPECT_EQ(memory.offsets[5], per_element);
      EXPECT_EQ(memory.offsets[9], 2 * per_element);
      // The walk of element 5's points, then element 9's; a point beyond the
      // element's records stays on its last.
      restart_hysteresis_passes();
      double *base = reinterpret_cast<double *>(memory.records);
      for (int k = 0; k < per_element + 1; k++)
         EXPECT_EQ(next_hysteresis_record(&memory, &model.elements[5]),
                   base + per_element + std::min(k, per_element - 1));
      EXPECT_EQ(next_hysteresis_record(&memory, &model.elements[9]), base + 2 * per_element);
      EXPECT_EQ(next_hysteresis_record(&memory, &model.elements[0]), nullptr);
      // A new pass starts the element over.
      restart_hysteresis_passes();
      EXPECT_EQ(next_hysteresis_record(&memory, &model.elements[9]), base + 2 * per_element);
      free_hysteresis_memory(&memory);
      EXPECT_EQ(memory.records, nullptr);
   }
   use_mat_property_at_gauss_points = saved;
}

// One renewing pass over the elements in `blocks` blocks, walked by a team
// of `team` threads (each taking every team-th block), every point at its
// own flux density.
std::vector<J_A_memory> renewed_states(TEN_ELEMENTS &model, int blocks, int team) {
   set_J_A_memory(10, model.elements);
   const int size = (10 + blocks - 1) / blocks;
   for (int pass = 1; pass <= 3; pass++) {
      set_J_A_renewal(1);
      reset_J_A_memory();
#pragma omp parallel num_threads(team)
      for (int b = omp_get_thread_num(); b < blocks; b += omp_get_num_threads())
         for (int e = std::min(b * size, 10); e < std::min((b + 1) * size, 10); e++) {
            if (model.elements[e].material != &model.iron) continue;
            for (int k = 0; k < 4; k++) {
               const double B[3] = {0.3 * pass + 0.1 * e + 0.01 * k, 0.05 * k - 0.02 * e, 0.1};
               double       H[3], D[3][3];
               J_A_H_and_dHdB(B, &model.elements[e], 0, 0, 0, H, D);
            }
         }
      set_J_A_renewal(0);
   }
   std::vector<J_A_memory> states(J_A_records(), J_A_records() + no_J_A_records());
   free_J_A_memory();
   return states;
}

TEST(HysteresisMemory, StatesDoNotDependOnTheTeam) {
   TEN_ELEMENTS model;
   const int    saved = use_mat_property_at_gauss_points;
   use_mat_property_at_gauss_points = 1;
   const std::vector<J_A_memory> serial = renewed_states(model, 1, 1);
   ASSERT_EQ(serial.size(), 12u);
   EXPECT_NE(serial[4].Bx, serial[5].Bx);   // every point its own state
   for (const auto &blocks_and_team : {std::pair<int, int>{3, 3}, {8, 8}, {8, 3}, {3, 2}}) {
      const std::vector<J_A_memory> states =
          renewed_states(model, blocks_and_team.first, blocks_and_team.second);
      ASSERT_EQ(states.size(), serial.size());
      for (size_t r = 0; r < serial.size(); r++) {
         EXPECT_EQ(states[r].Bx, serial[r].Bx) << blocks_and_team.first << " " << r;
         EXPECT_EQ(states[r].Hx, serial[r].Hx) << blocks_and_team.first << " " << r;
         EXPECT_EQ(states[r].Hy, serial[r].Hy) << blocks_and_team.first << " " << r;
      }
   }
   use_mat_property_at_gauss_points = saved;
}

}  // namespace
