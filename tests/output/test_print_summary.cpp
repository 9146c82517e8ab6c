// The mesh summary of the listing on a block of 3 x 3 x 3 unit cells whose
// middle cell conducts: totals and boundary counts the lattice gives in
// closed form, flags and periodic links placed by hand, the region counts of
// each material kind and of a scalar-potential run, and the lines that only
// rotor and non-conformal runs print.
#include <gtest/gtest.h>

#include <string>

#include "material/magnetic_property.h"
#include "mesh/dump_test_support.h"
#include "mesh/periodic_test_support.h"
#include "output/print_summary.h"
#include "settings/run_settings.h"
#include "utility/processor_load.h"

namespace {

// The block: (3 + 1)^3 nodes, 27 elements, 3 * 3 * 4^2 edges. All but the
// 2^3 inner nodes and the 3 * 3 * 2^2 inner edges lie on the outer
// boundary; the middle cell gives 8 conductor nodes and 12 conductor edges;
// the gauge tree spans all 64 nodes with 63 edges.
const char *const head =
    "      No. of Parallel = 4\n\n\n\n"
    "*************************************** Global Mesh ***************************************** \n\n"
    "                      *****************  Summary of mesh  ***************** \n\n"
    "                         total number of nodes                   =     64\n"
    "                         total number of volume elements         =     27\n"
    "                         total number of surface elements        =      0\n"
    "                         total number of edges                   =    144\n\n\n";

std::string line(const char *what, int count) {
   char text[128];
   snprintf(text, sizeof text, "                         %-40s= %6d\n", what, count);
   return text;
}

class Summary : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      far_boundary_condition = 1;
      no_parallel_calculation = 4;
   }
   void TearDown() override {
      far_boundary_condition = 0;
      no_parallel_calculation = 1;
      DumpRun::TearDown();
   }
   // The block as "mesh_data" gives it back; link runs on the built mesh
   // before the dump, as periodic links are made.
   template <typename F>
   _MESHED_MODEL *block(F link, int cells = 3) {
      unit_cell_block(cells, cells, cells);
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials.bind(m);
      define_mesh(m);
      link(m);
      write_and_read_back(m);
      return global_model;
   }
   _MESHED_MODEL *block() {
      return block([](_MESHED_MODEL *) {});
   }
   _MESHED_MODEL *block_of(int cells) {
      return block([](_MESHED_MODEL *) {}, cells);
   }
   // An empty listing for the next case: reopening alone only rewinds.
   static void restart_listing() {
      ffile_close(ffile_print_out);
      ffile_open(ffile_print_out, "w");
   }
   std::string summary() {
      print_summary(global_model);
      return listing();
   }
   TestMaterials materials{{true, false}};
};

TEST_F(Summary, CountsOfTheBlockWithFlagsAndLinksPlacedByHand) {
   _CYCLIC conditions[2] = {};
   conditions[1].index = 1;
   _MESHED_MODEL *m = block([&](_MESHED_MODEL *built) {
      // node 1 has two partners, node 6 one; one edge has a partner
      add_cyclic_node(&built->nodes[0], &built->nodes[3], &conditions[0], 1);
      add_cyclic_node(&built->nodes[0], &built->nodes[12], &conditions[1], 1);
      add_cyclic_node(&built->nodes[5], &built->nodes[6], &conditions[0], 1);
      add_cyclic_edge(built->edges, built->edges->next, &conditions[0]);
   });
   for (int k : {1, 2}) m->nodes[k].Bn0 = 1;
   for (int k : {3, 4, 5}) m->nodes[k].Ht0 = 1;
   for (int k : {0, 1, 2, 3}) m->edges[k].Bn0 = 1;
   for (int k : {10, 11, 12, 13, 14}) m->edges[k].int_code = (unsigned char)(1 + k % 3);
   for (int k : {3, 4}) m->v_elements[k].rgn = 1;
   EXPECT_EQ(summary(),
             std::string(head) +
                 "                      **********************  Nodes  ********************** \n\n"
                 "                         on Bn = 0 planes                        =      2\n"
                 "                         on Ht = 0 planes                        =      3\n"
                 "                         on far boundaries                       =     56\n"
                 "                         on periodic face                        =      3\n"
                 "                         on conductors                           =      8\n\n\n"
                 "                      *****************  Volume elements  ***************** \n\n"
                 "                         HEXA_N8E12                              =     27\n"
                 "                         in conductors                           =      1\n"
                 "                         in magnetic regions                     =      0\n"
                 "                         in non_linear magnetic regions          =      0\n"
                 "                         in air regions                          =     26\n"
                 "                         in total potential regions              =     25\n"
                 "                         in reduced potential regions            =      2\n\n\n"
                 "                      *****************  Surface elements ***************** \n\n"
                 "\n\n"
                 "                      **********************  Edges  ********************** \n\n"
                 "                         on Bn = 0 planes                        =      4\n"
                 "                         on far boundaries                       =    108\n"
                 "                         on periodic face                        =      1\n"
                 "                         on conductors                           =     12\n"
                 "                         on interface of potential regions       =      5\n"
                 "                         number of tree edges                    =     63\n\n\n");
}

// Material 2 fills the 26 outer cells; material 1 (the middle cell) conducts.
TEST_F(Summary, RegionsByMaterialKind) {
   _MagneticProperty linear = {}, non_linear = {};
   non_linear.type = MAGNETIC_ISOTROPIC_NONLINEAR;
   static const struct {
      const char *name;
      bool        magnetic_flag, non_linear_property;
      int         magnetic, non_linear, air;
   } cases[] = {
      {"plain", false, false, 0, 0, 26},
      {"linear magnetic", true, false, 26, 0, 0},
      {"non-linear magnetic", true, true, 26, 26, 0},
      // a non-linear law counts as magnetic even without the flag
      {"non-linear law, no flag", false, true, 26, 26, 26},
   };
   block();
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      restart_listing();
      _MAT_PROPERTY &outer = materials.records[1];
      outer.flags = c.magnetic_flag ? MAT_MAGNETIC : 0;
      outer.magnetic_property = c.non_linear_property ? &non_linear : &linear;
      const std::string text = summary();
      const std::string expected = line("in conductors", 1) + line("in magnetic regions", c.magnetic) +
                                   line("in non_linear magnetic regions", c.non_linear) +
                                   line("in air regions", c.air);
      EXPECT_NE(text.find(expected), std::string::npos) << text;
   }
   materials.records[1].magnetic_property = nullptr;
}

TEST_F(Summary, ScalarPotentialRunsCountNoRegions) {
   block();
   for (int static_type : {1, 2}) {
      restart_listing();
      calculation.static_type = static_type;
      const std::string text = summary();
      EXPECT_NE(text.find(line("HEXA_N8E12", 27) + line("in conductors", 0) +
                          line("in magnetic regions", 0) +
                          line("in non_linear magnetic regions", 0) + line("in air regions", 0) +
                          line("in total potential regions", 0) +
                          line("in reduced potential regions", 27)),
                std::string::npos)
          << text;
   }
   calculation.static_type = 0;
   calculation.heat_conduction = 1;
   restart_listing();
   EXPECT_NE(summary().find(line("in reduced potential regions", 27)), std::string::npos);
}

// Sliding lines follow the conductor line of nodes and the interface line
// of edges, and only in rotor runs; the non-conformal edge line appears with
// any non-conformal setting, the node line only with setting 2.
TEST_F(Summary, SlidingAndNonconformalLinesOnlyWhereTheyApply) {
   _MESHED_MODEL *m = block();
   for (int k : {7, 8}) m->nodes[k].slide = 1;
   for (int k : {20, 21, 22}) m->edges[k].slide = 2;
   for (int k : {9, 10, 11, 12}) m->nodes[k].nonconformal = 1;
   m->edges[30].nonconformal_edge = 1;
   m->edges[31].nonconformal = 3;
   m->edges[32].nonconformal_edge = 1, m->edges[32].nonconformal = 1;
   const std::string node_end = line("on conductors", 8) + "\n\n";
   const std::string edge_interface = line("on interface of potential regions", 0);
   const std::string tree = line("number of tree edges", 63);
   static const struct {
      const char *name;
      int         rotor_motion, nonconformal;
      std::string node_lines, edge_lines;
   } cases[] = {
      {"neither", 0, 0, "", ""},
      {"rotor run", 1, 0, line("on sliding_face", 2), line("on sliding_face", 3)},
      {"non-conformal 1", 0, 1, "", line("on nonconformal_face", 3)},
      {"non-conformal 2", 0, 2, line("on nonconformal_face", 4), line("on nonconformal_face", 3)},
      {"rotor run, non-conformal 2", 1, 2,
       line("on sliding_face", 2) + line("on nonconformal_face", 4),
       line("on sliding_face", 3) + line("on nonconformal_face", 3)},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      restart_listing();
      calculation.rotor_motion = c.rotor_motion;
      apply_nonconformal_mesh = c.nonconformal;
      const std::string text = summary();
      EXPECT_NE(text.find(line("on conductors", 8) + c.node_lines + "\n\n"), std::string::npos)
          << text;
      EXPECT_NE(text.find(edge_interface + c.edge_lines + tree), std::string::npos) << text;
      EXPECT_EQ(text.find("sliding_face") != std::string::npos, c.rotor_motion != 0);
   }
   calculation.rotor_motion = 0;
   apply_nonconformal_mesh = 0;
}

TEST_F(Summary, KindCountersHoldTheLastMeshPrinted) {
   block();
   print_summary(global_model);
   EXPECT_EQ(HEXA_N8E12->count, 27);
   for (int k = 0; k < NO_OF_V_ELEMENT_TYPES; k++)
      if (V_ELEMENT_TYPE_SET[k] != HEXA_N8E12) {
         EXPECT_EQ(V_ELEMENT_TYPE_SET[k]->count, 0) << V_ELEMENT_TYPE_SET[k]->name;
      }
}

}   // namespace

// A mesh large enough to be counted on a team: the listing is the one
// thread's, flags spread over every share, and the far boundary of the
// lattice in closed form.
TEST_F(Summary, ALargeMeshCountsTheSameOnATeam) {
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   _MESHED_MODEL *m = block_of(47);
   ASSERT_GE(m->no_nodes, 100000);
   ASSERT_GE(m->no_v_elements, 100000);
   for (int k = 0; k < m->no_nodes; k += 5) m->nodes[k].Bn0 = 1;
   for (int k = 0; k < m->no_edges; k += 7) m->edges[k].int_code = (unsigned char)(1 + k % 3);
   for (int k = 0; k < m->no_v_elements; k += 3) m->v_elements[k].rgn = 1;
   std::string one;
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      numthreads = threads;
      restart_listing();
      const std::string text = summary();
      if (threads == 1) one = text;
      else EXPECT_EQ(text, one);
   }
   EXPECT_NE(one.find(line("on far boundaries", 48 * 48 * 48 - 46 * 46 * 46)), std::string::npos);
   EXPECT_NE(one.find(line("on Bn = 0 planes", (m->no_nodes + 4) / 5)), std::string::npos);
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
}
