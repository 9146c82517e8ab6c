// The conductor sources of the SOURCE block without a mesh: the part and
// material lines of DCCURR, PHICOIL and ELMCUR as read (echoes, part
// numbers, the CAL_Je warning, the card checks), the unit-current
// tables of the element kinds against the circulation each must have, and
// the losses of ELMCUR sources on one brick against I^2 L / (sigma A).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/block_reader_run.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/mesh_test_support.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "source/source_block.h"
#include "source/source_current_density.h"
#include "source/time_function.h"
#include "support/test_support.h"

namespace {

const std::string source_echo = "* SOURCE *\nSOURCE\n";
const std::string dccurr_header = "*DCCURR  * SERIES_NO * NO_PARTS * IN_ROTOR *\n";
const std::string phicoil_header = "*PHICOIL  *SERIES_NO * NO_PARTS * IN_ROTOR *\n";
const std::string elmcur_header = "*ELMCUR  *SERIES_NO *NO_MAT_IDS *OPTION * IN_ROTOR *\n";
const std::string part_title = "* MAT_ID * S_MAT_ID_IN * CURRENT *  SIGMA  * CAL_Je *\n";
const std::string further_title = "* MAT_ID * SIGMA  *\n";
const std::string elmcur_title =
    "* MAT_ID  * IN_SURFACE  * OUT_SURFACE  *  CURRENT *    SIGMA  * CAL_Je *\n";

// Materials 1 to 6; material 2 conducts.
void with_materials() {
   static _MAT_PROPERTY table[6] = {};
   static _LinearProperty *sigma =
       static_cast<_LinearProperty *>(calloc(1, sizeof(_LinearProperty)));
   for (int k = 0; k < 6; k++) table[k].id = k + 1;
   table[1].sigma = sigma;
   table[1].flags = MAT_CONDUCTOR | MAT_CURRENT_REGION;
   mat_properties = table;
   no_mat_properties = 6;
}

// Prints every source's kind, series and part numbers, and whether
// material 2 still conducts.
void read_and_list() {
   with_materials();
   read_source_data();
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &s = field_sources.data[k];
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(s.field);
      printf("%d %d:", s.source_type, s.series_no);
      for (int d = 0; d < domains->count; d++) {
         const _VOLUME_DOMAIN &domain = domains->domains[d];
         if (s.source_type == DCCURR_SOURCE)
            for (int p = 0; p < domain.no_parts; p++)
               printf(" %d", static_cast<const _DC_CURRENT_PART *>(domain.data)[p].part_no);
         if (s.source_type == PHICOIL_SOURCE)
            printf(" %d", static_cast<const _PHICOIL_PART *>(domain.data)->part_no);
         if (s.source_type == ELMCUR_SOURCE)
            printf(" %g", static_cast<const _INTERNAL_CURRENT_REGION *>(domain.data)->current);
      }
      printf("\n");
   }
   printf("conducts %d %d\n", mat_properties[1].sigma != nullptr, mat_properties[1].flags & 3);
}

TEST(ConductorSources, PartsAreNumberedAcrossTheSourcesOfTheirKind) {
   const std::string input =
       "SOURCE\nDCCURR 1 2 0\n1 7 2.0 1e6 1\n2 2e6\nPHICOIL 3 1 0\n* c *\n6 9 1.0 0 1\n"
       "DCCURR 2 3 0\n3 8 -1.0 1e6 0\n4 1e6\n5 1e6\nEND\n";
   const std::string check = source_echo + dccurr_header + "DCCURR 1 2 0\n" + part_title +
                             "1 7 2.0 1e6 1\n" + further_title + "2 2e6\n" + phicoil_header +
                             "PHICOIL 3 1 0\n" + part_title + "6 9 1.0 0 1\n" + dccurr_header +
                             "DCCURR 2 3 0\n" + part_title + "3 8 -1.0 1e6 0\n" + further_title +
                             "4 1e6\n5 1e6\n*END of SOURCE *\nEND\n";
   expect_read_through(run_block_reader(input, read_and_list), check,
                       "6 1: 1 2\n5 3: 1\n6 2: 3 4 5\nconducts 1 3\n", 12);
}

TEST(ConductorSources, OnePartEchoesBothTitles) {
   const std::string input = "SOURCE\nDCCURR 4 1 1\n1 7 2.0 1e6 0\nEND\n";
   expect_read_through(run_block_reader(input, read_and_list),
                       source_echo + dccurr_header + "DCCURR 4 1 1\n" + part_title +
                           "1 7 2.0 1e6 0\n" + further_title + "*END of SOURCE *\nEND\n",
                       "6 4: 1\nconducts 1 3\n", 4);
}

// CAL_Je 0 on the conducting material: the kind's warning, and the
// material conducts no more.
TEST(ConductorSources, CalJeZeroTakesTheConductivityAway) {
   static const struct {
      const char *cards, *kind;
   } cases[] = {
      {"DCCURR 1 1 0\n2 7 2.0 1e6 0\n", "DC_CURRENT"},
      {"PHICOIL 1 1 0\n2 7 2.0 1e6 0\n", "PHICOIL"},
      {"ELMCUR 1 1 0 0\n2 1 2 2.0 1e6 0\n", "ELMCUR"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.kind);
      const CardRun run =
          run_block_reader(std::string("SOURCE\n") + c.cards + "END\n", read_and_list);
      EXPECT_EQ(run.child.status, 0) << run.child.err;
      EXPECT_NE(run.check.find(std::string(" *** warning *** SIGMA of ") + c.kind +
                               " MAT_ID=2 should be zero! set to be zero to continue.\n"),
                std::string::npos)
          << run.check;
      EXPECT_NE(run.child.out.find("conducts 0 0\n"), std::string::npos);
   }
}

// Each faulty line stops the run with the card error at that line.
TEST(ConductorSources, FaultyLinesAreCardErrors) {
   static const struct {
      const char *name, *cards;
      int         card;
   } cases[] = {
      {"DCCURR SIGMA 0", "DCCURR 1 1 0\n1 7 2.0 0 0\n", 3},
      {"DCCURR further SIGMA 0", "DCCURR 1 2 0\n1 7 2.0 1 0\n3 0\n", 4},
      {"PHICOIL SIGMA -1", "PHICOIL 1 1 0\n1 7 2.0 -1 0\n", 3},
      {"an id 0", "PHICOIL 1 1 0\n1 0 2.0 1 0\n", 3},
      {"ELMCUR IN_SURFACE 7", "ELMCUR 1 1 0 0\n1 7 2 2.0 1 0\n", 3},
      {"CAL_Je 2", "DCCURR 1 1 0\n1 7 2.0 1 2\n", 3},
      {"CURRENT not finite", "DCCURR 1 1 0\n1 7 nan 1 0\n", 3},
      {"PHICOIL CURRENT infinite", "PHICOIL 1 1 0\n1 7 inf 1 0\n", 3},
      {"ELMCUR CURRENT not finite", "ELMCUR 1 1 0 0\n1 1 2 nan 1 0\n", 3},
      {"a material in two parts", "DCCURR 1 2 0\n1 7 2.0 1 0\n1 2\n", 4},
      {"a material in two sources", "DCCURR 1 1 0\n1 7 2.0 1 0\nDCCURR 2 1 0\n1 7 1 1 0\n", 5},
      {"a series number past the kinds", "DCCURR 2147453648 1 0\n", 2},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run =
          run_block_reader(std::string("SOURCE\n") + c.cards + "END\n", read_and_list);
      EXPECT_EQ(run.child.status, 1);
      EXPECT_NE(run.check.find("Error in card No." + std::to_string(c.card) +
                               " in file input\n Job stops.\n"),
                std::string::npos)
          << run.check;
   }
   // The largest series number that keeps its kind apart is accepted.
   const CardRun largest =
       run_block_reader("SOURCE\nDCCURR 2147453647 1 0\n1 7 2.0 1 0\nEND\n", read_and_list);
   EXPECT_EQ(largest.child.status, 0) << largest.check;
}

TEST(ConductorSources, AnUnknownMaterialStopsTheRun) {
   const CardRun run = run_block_reader("SOURCE\nPHICOIL 1 1 0\n9 7 2.0 1 0\nEND\n", read_and_list);
   EXPECT_EQ(run.child.status, 1);
   EXPECT_NE(run.check.find("***** mat_property 9 is not found. \n"), std::string::npos)
       << run.check;
   EXPECT_NE(run.child.err.find("***** mat_property 9 is not found. \n"), std::string::npos);
}

// ---- the unit-current tables

// T along the rim from node a to node b: the edge joining them, or the two
// edges through the mid-node between them; each with the sign of its run.
double rim_integral(const _V_ELEMENT_TYPE *kind, const double *T, int a, int b, int corners) {
   auto along = [&](int from, int to, double *value) {
      for (int e = 0; e < kind->no_edges; e++) {
         const int p = kind->edge_nodes[e][0], q = kind->edge_nodes[e][1];
         if (p == from && q == to) return *value = T[e], true;
         if (p == to && q == from) return *value = -T[e], true;
      }
      return false;
   };
   double direct = 0.0;
   if (along(a, b, &direct)) return direct;
   for (int m = corners + 1; m <= kind->no_nodes; m++) {
      double first = 0.0, second = 0.0;
      if (along(a, m, &first) && along(m, b, &second)) return first + second;
   }
   ADD_FAILURE() << "no rim path from " << a << " to " << b;
   return 0.0;
}

// The circulation of T round the boundary of each face, with the face's
// outward normal: the net current out through the face.
std::vector<double> face_circulations(const _V_ELEMENT_TYPE *kind, const double *T, int corners) {
   std::vector<double> out;
   for (int f = 0; f < kind->no_faces; f++) {
      const int face_nodes = kind->s_element_types[f]->no_nodes;
      const int n = face_nodes == 3 || face_nodes == 6 ? 3 : 4;
      const short *cycle = kind->outward_surface_nodes[f];
      double sum = 0.0;
      for (int j = 0; j < n; j++) sum += rim_integral(kind, T, cycle[j], cycle[(j + 1) % n], corners);
      out.push_back(sum);
   }
   return out;
}

TEST(ConductorSources, UnitCurrentTablesEnterAndLeaveThroughTheirFaces) {
   prepare_element_kinds();
   const struct {
      const _V_ELEMENT_TYPE *kind;
      int                    corners;
   } kinds[] = {{HEXA_N8E12, 8}, {HEXA_N20E12, 8}, {HEXA_N20E36, 8}, {PRISM_N6E9, 6},
                {PRISM_N15E9, 6}, {TETRA_N4E6, 4}, {PYRAMID_N5E8, 5}, {PYRAMID_N13E8, 5}};
   for (const auto &k : kinds) {
      SCOPED_TRACE(k.kind->name);
      ASSERT_NE(k.kind->ELMCUR_T_potential, nullptr);
      for (int in = 1; in <= 6; in++)
         for (int out = 1; out <= 6; out++) {
            double T[54];
            k.kind->ELMCUR_T_potential(in, out, T);
            const std::vector<double> c = face_circulations(k.kind, T, k.corners);
            // A face the kind lacks stands for face 1.
            const int a = in > k.kind->no_faces ? 1 : in, b = out > k.kind->no_faces ? 1 : out;
            for (int f = 1; f <= k.kind->no_faces; f++) {
               const double expected = (f == b) - (f == a);
               EXPECT_NEAR(c[f - 1], expected, 1e-12) << "in " << in << " out " << out << " face " << f;
            }
         }
   }
   EXPECT_EQ(HEXA_N27E54->ELMCUR_T_potential, nullptr);
   EXPECT_EQ(TETRA_N10E18->ELMCUR_T_potential, nullptr);
}

// A brick 2 x 3 x 4 m in the kind's node order.
struct BRICK {
   _NODE       nodes[8] = {};
   _NODE      *pointers[8];
   _V_ELEMENT  element = {};
   BRICK() {
      const double c[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0},
                              {0, 0, 4}, {2, 0, 4}, {2, 3, 4}, {0, 3, 4}};
      for (int i = 0; i < 8; i++) {
         nodes[i].x = c[i][0], nodes[i].y = c[i][1], nodes[i].z = c[i][2];
         pointers[i] = &nodes[i];
      }
      element.type = HEXA_N8E12;
      element.nodes = pointers;
      element.number = 17;
   }
};

// OPTION 0: CURRENT per element; OPTION 1: a density over the entry face.
TEST(ConductorSources, ThroughCurrentOfAnElement) {
   prepare_element_kinds();
   BRICK brick;
   const _INTERNAL_CURRENT_REGION per_element = {1, 2, 3.0, 0.0, 0};
   const _INTERNAL_CURRENT_REGION per_area = {1, 2, 3.0, 0.0, 1};
   const _INTERNAL_CURRENT_REGION from_side = {3, 2, 3.0, 0.0, 1};   // the y = 0 face, 2 x 4
   EXPECT_DOUBLE_EQ(get_through_current(&per_element, &brick.element, 2.0), 6.0);
   EXPECT_NEAR(get_through_current(&per_area, &brick.element, 1.0), 18.0, 1e-12);
   EXPECT_NEAR(get_through_current(&from_side, &brick.element, 1.0), 24.0, 1e-12);
   double T[12];
   T_potential_of_internal_current(&per_area, &brick.element, 1.0, T);
   double unit[12];
   HEXA_N8E12->ELMCUR_T_potential(1, 2, unit);
   for (int k = 0; k < 12; k++) EXPECT_NEAR(T[k], 18.0 * unit[k], 1e-12);
}

// A kind without a table, and an entry face the kind lacks under OPTION 1,
// stop the run before T is formed.
TEST(ConductorSources, AnElementThatCannotCarryTheCurrentStopsTheRun) {
   prepare_element_kinds();
   const struct {
      _V_ELEMENT_TYPE *kind;
      _INTERNAL_CURRENT_REGION region;
   } cases[] = {{HEXA_N27E54, {1, 2, 1.0, 0.0, 0}}, {TETRA_N4E6, {5, 2, 1.0, 0.0, 1}}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.kind->name);
      const ChildResult child = run_in_child([&] {
         static _VOLUME_DOMAIN domain = {};
         static _VOLUME_DOMAINS domains = {1, &domain};
         domain.data = const_cast<_INTERNAL_CURRENT_REGION *>(&c.region);
         _FIELD_SOURCE *source = allocate_field_source();
         source->source_type = ELMCUR_SOURCE, source->series_no = 4, source->field = &domains;
         _V_ELEMENT element = {};
         element.type = c.kind;
         element.number = 23;
         double T[54];
         T_potential_of_internal_current(&c.region, &element, 1.0, T);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err.rfind(" *** Error in ELMCUR( 4-th series): element 23 cannot carry the current\n", 0),
                0u)
          << child.err;
   }
   // The same face numbers under OPTION 0 carry the current from face 1.
   double T[6], unit[6];
   const _INTERNAL_CURRENT_REGION region = {5, 2, 1.0, 0.0, 0};
   _V_ELEMENT element = {};
   element.type = TETRA_N4E6;
   T_potential_of_internal_current(&region, &element, 1.0, T);
   TETRA_N4E6->ELMCUR_T_potential(1, 2, unit);
   for (int k = 0; k < 6; k++) EXPECT_EQ(T[k], unit[k]);
}

// ---- the losses

// ELMCUR sources on one 2 x 3 x 4 m brick, its current along z from face 1
// to face 2 or back: the density is uniform, so each source loses
// I^2 L / (sigma A), L = 4 m, A = 6 m^2, I its through current times its
// amplitude; the element's loss is their sum. Three share a flow (one of
// OPTION 1, one of SIGMA 0), one runs the other way. Over an AC cycle
// whose amplitudes are 3 and 4 at the two instants each loses the mean of
// the two squares, 12.5, times its unit loss.
TEST(ConductorSources, LossesOfSourcesSharingAFlowScaleWithTheirCurrents) {
   prepare_element_kinds();
   const ChildResult child = run_in_child([] {
      static BRICK            brick;
      static _MAT_PROPERTY    material = {};
      static _CG_ITERATION    control = {};
      brick.element.material = &material;
      v_elements = &brick.element, no_v_elements = 1;
      cg_iteration = &control;
      fill_source_operations();
      static const _INTERNAL_CURRENT_REGION regions[4] = {
          {1, 2, 3.0, 2.0, 0}, {1, 2, 1.5, 5.0, 1}, {1, 2, 7.0, 0.0, 0}, {2, 1, 2.0, 4.0, 0}};
      const double amplitudes[4] = {2.0, -1.0, 1.0, 1.5};
      const double through[4] = {3.0, 1.5 * 6.0, 7.0, 2.0};   // OPTION 1: CURRENT x area of face 1
      static _VOLUME_DOMAIN  domains[4] = {};
      static _VOLUME_DOMAINS sets[4] = {};
      for (int k = 0; k < 4; k++) {
         domains[k].material = &material;
         domains[k].data = const_cast<_INTERNAL_CURRENT_REGION *>(&regions[k]);
         sets[k] = _VOLUME_DOMAINS{1, &domains[k]};
         _FIELD_SOURCE *source = allocate_field_source();
         source->series_no = k + 1, source->index = k, source->source_type = ELMCUR_SOURCE;
         source->operations = &ELMCUR_FUNC, source->field = &sets[k];
         source->amplitude = amplitudes[k];
      }
      const auto unit_loss = [&](int k) {
         const double I = through[k];
         return regions[k].sigma != 0.0 ? I * I * 4.0 / (regions[k].sigma * 6.0) : 0.0;
      };
      double Q = 0.0, expected = 0.0;
      cal_source_Q_in_elements(&Q);
      for (int k = 0; k < 4; k++) {
         const double loss = amplitudes[k] * amplitudes[k] * unit_loss(k);
         expected += loss;
         printf("step %d %.17g %.17g\n", k, field_sources.data[k].joule_loss, loss);
      }
      printf("element %.17g %.17g\n", Q, expected);
      // 3 cos(wt) - 4 sin(wt): 3 at t = 0 and 4 a quarter period earlier.
      static _WAVE_FORM wave = {};
      wave.C[3] = -4.0, wave.C[4] = 3.0, wave.TCYCLE = 0.02;
      static _TIME_EVOLUTION variation = {};
      variation.id = 1, variation.option = OPTION_WAVE_FORM, variation.form = &wave;
      static OMEGA_CONTROL omega = {};
      omega.omega = 2.0 * M_PI / wave.TCYCLE;
      omega_control = &omega;
      static double solution_values[1];
      solution = solution_values, total_no_unknowns = 1;
      for (int k = 0; k < 4; k++) {
         field_sources.data[k].time_evolution = &variation;
         field_sources.data[k].joule_loss = 0.0;
      }
      const double x[2] = {0.0, 0.0};
      double Q_AC = 0.0;
      cal_source_Q_average_in_AC(&Q_AC, x);
      for (int k = 0; k < 4; k++)
         printf("cycle %d %.17g %.17g\n", k, field_sources.data[k].joule_loss, 12.5 * unit_loss(k));
      printf("cycle_element %.17g %.17g\n", Q_AC, 12.5 * (unit_loss(0) + unit_loss(1) + unit_loss(3)));
   });
   ASSERT_EQ(child.status, 0) << child.err;
   std::istringstream rows(child.out);
   std::string        name;
   int                lines = 0;
   while (rows >> name) {
      int index = -1;
      if (name == "step" || name == "cycle") rows >> index;
      double got = 0.0, expected = 0.0;
      rows >> got >> expected;
      EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << name << " " << index;
      lines++;
   }
   EXPECT_EQ(lines, 10) << child.out;
}

}   // namespace
