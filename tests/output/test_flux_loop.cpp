// Flux loops and flux surfaces on a 2 x 2 x 2 grid of 0.1 m cubes with the
// exact edge values of a uniform B0: a loop's flux is B0 . n times the area
// it encloses, whatever the loop is made of (node lists, line elements of
// the mesh file, surface elements), and the listing, the JSON summary and
// the "flux" file say so in their layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/flux_loop.h"
#include "output/quantity_run_support.h"
#include "utility/files.h"

namespace {

const double B0[3] = {0.3, -0.2, 0.5};

class FluxLoops : public QuantityRun {
 protected:
   GRID g;

   // The records live until the end of a run; a test gives them back.
   void TearDown() override {
      for (int l = 0; l < flux_loops.no_loops; l++) {
         if (flux_loops.loops != nullptr) {
            FLUX_LOOP &loop = flux_loops.loops[l];
            FREE(&loop.node_numbers, "");
            FREE(&loop.edges, "");
            FREE(&loop.directions, "");
         }
         if (flux_loops.surfaces != nullptr) {
            FREE(&flux_loops.surfaces[l].s_elements, "");
            FREE(&flux_loops.surfaces[l].flux_on_s_elements, "");
         }
      }
      FREE(&flux_loops.loops, "");
      FREE(&flux_loops.surfaces, "");
      FREE(&flux_loops.fluxes, "");
      flux_loops = FLUX_LOOPS{};
      QuantityRun::TearDown();
   }

   // The boundary of the plane z = h, counter-clockwise seen from +z, closed.
   std::vector<int> square_ring() const {
      return {g.node(0, 0, 1), g.node(1, 0, 1), g.node(2, 0, 1), g.node(2, 1, 1), g.node(2, 2, 1),
              g.node(1, 2, 1), g.node(0, 2, 1), g.node(0, 1, 1), g.node(0, 0, 1)};
   }

   void build(const std::vector<GRID_QUAD> &quads = {},
              const std::vector<std::vector<int>> &lines = {}) {
      build_text(grid_text(g, 3, quads, lines));
      set_edge_integrals(x, B0);
   }

   // Loops of node lists, as the card reader leaves them.
   void set_node_loops(const std::vector<std::vector<int>> &lists) {
      flux_loops.output = 1;
      flux_loops.read_option = 0;
      flux_loops.no_loops = (int)lists.size();
      flux_loops.loops = (FLUX_LOOP *)CALLOC(lists.size(), sizeof(FLUX_LOOP), "flux_loops.loops");
      flux_loops.fluxes = real_allocate(lists.size(), "flux_loops.fluxes");
      for (size_t l = 0; l < lists.size(); l++) {
         FLUX_LOOP &loop = flux_loops.loops[l];
         const int  n = (int)lists[l].size();
         loop.no_loop_nodes = n;
         loop.node_numbers = int_allocate((unsigned long)n, "loop->node_numbers");
         for (int k = 0; k < n; k++) loop.node_numbers[k] = lists[l][(size_t)k];
         loop.edges = (_EDGE **)CALLOC((unsigned long)(n - 1), sizeof(_EDGE *), "loop->edges");
         loop.directions = int_allocate((unsigned long)(n - 1), "loop->directions");
      }
   }
};

const double enclosed = 0.2 * 0.2;

TEST_F(FluxLoops, LoopOfNodesEnclosesTheFluxOfItsSquare) {
   build();
   std::vector<int> ring = square_ring(), reversed(ring.rbegin(), ring.rend());
   // A face diagonal has no edge: reported, dropped, the rest still counts.
   const std::vector<int> with_diagonal = {g.node(0, 0, 1), g.node(1, 1, 1), g.node(1, 2, 1)};
   set_node_loops({ring, reversed, {g.node(0, 0, 0), g.node(1, 0, 0)}, with_diagonal});
   set_edges_to_flux_loops();
   EXPECT_EQ(flux_loops.loops[0].no_loop_nodes, 9);
   EXPECT_EQ(flux_loops.loops[3].no_loop_nodes, 2);
   magnetic_fluxes(0.5);
   EXPECT_NEAR(flux_loops.fluxes[0], B0[2] * enclosed, 1e-15);
   EXPECT_NEAR(flux_loops.fluxes[1], -B0[2] * enclosed, 1e-15);
   // A one-edge open chain: the edge's own value, B0 x r / 2 along it.
   EXPECT_NEAR(flux_loops.fluxes[2], 0.0, 1e-15);   // (B0 x 0) . dx at z = 0, y = 0
   const double mid[3] = {0.1, 0.15, 0.1};
   const double A_mid_x = (B0[1] * mid[2] - B0[2] * mid[1]) / 2;
   const double A_mid_y = (B0[2] * mid[0] - B0[0] * mid[2]) / 2;
   EXPECT_NEAR(flux_loops.fluxes[3], A_mid_x * 0.0 + A_mid_y * 0.1, 1e-15);
   char expected[200];
   snprintf(expected, sizeof expected, "             %2d  :        %12.5e\n", 1, flux_loops.fluxes[0]);
   const std::string out = listing();
   const std::string stars(97, '*'), frame = "*" + std::string(95, ' ') + "*\n";
   EXPECT_EQ(out.substr(0, 5 * 98 + 1), stars + "\n" + frame + "*            Magnetic fluxes of flux loops" +
                                            std::string(54, ' ') + "*\n" + frame + stars + "\n\n");
   EXPECT_NE(out.find("          Loop No         Magnetic flux (Wb)            \n" + std::string(expected)),
             std::string::npos)
       << out;
   EXPECT_NE(check().find("**** Edge for flux_loop No.4 with " + std::to_string(g.node(0, 0, 1)) +
                          " and " + std::to_string(g.node(1, 1, 1)) +
                          " nodes is not found and omotted. ****\n"),
             std::string::npos);
   EXPECT_NE(json().find("\"FLUX\""), std::string::npos) << json();
}

TEST_F(FluxLoops, WideNumbersAndTheOffOption) {
   build();
   set_node_loops({square_ring()});
   flux_loops.read_option = 3;   // no edges tied: every loop prints 0
   flux_loops.loops[0].no_loop_nodes = 0;
   set_edges_to_flux_loops();
   post_file_out.WIDE = 1;
   magnetic_fluxes(0.0);
   EXPECT_EQ(flux_loops.fluxes[0], 0.0);
   EXPECT_NE(listing().find("              1  :          0.00000000e+00\n"), std::string::npos)
       << listing();
}

TEST_F(FluxLoops, LineElementsOfTheMeshFileGiveTheSameLoop) {
   std::vector<int> ring = square_ring();
   ring.insert(ring.begin() + 2, g.node(2, 2, 2));   // a line across a cube: no edge
   build({}, {ring});
   flux_loops.output = 1;
   flux_loops.read_option = 1;
   flux_loops.no_loops = 1;
   flux_loops.loops = (FLUX_LOOP *)CALLOC(1, sizeof(FLUX_LOOP), "flux_loops.loops");
   flux_loops.fluxes = real_allocate(1, "flux_loops.fluxes");
   flux_loops.loops[0].line_mat_id = 5;
   set_edges_to_flux_loops();
   // Ten lines, two of them without an edge, leave empty slots.
   EXPECT_EQ(flux_loops.loops[0].no_loop_nodes, 10);
   EXPECT_EQ(flux_loops.loops[0].edges[1], nullptr);
   EXPECT_EQ(flux_loops.loops[0].edges[2], nullptr);
   EXPECT_NE(check().find("**** Line in flux loops with " + std::to_string(g.node(1, 0, 1)) + " and " +
                          std::to_string(g.node(2, 2, 2)) + " nodes is omotted. ****\n"),
             std::string::npos)
       << check();
   magnetic_fluxes(0.0);
   // The two missing lines stand for the ring's edge from (0.1, 0, 0.1) to
   // (0.2, 0, 0.1): A_x at its midpoint (y = 0) times its length.
   const double missing = B0[1] * 0.1 / 2 * 0.1;
   EXPECT_NEAR(flux_loops.fluxes[0], B0[2] * enclosed - missing, 1e-15);
}

TEST_F(FluxLoops, IndexFindsTheEdgeThePlainScanFinds) {
   build();
   std::vector<int> all;
   for (int i = 0; i < no_nodes; i++) all.push_back(nodes[i].number);
   _EDGE_PAIR_INDEX *index = create_edge_pair_index((int)all.size(), all.data());
   int               checked = 0;
   for (int a : all)
      for (int b : all) {
         int    d1 = 7, d2 = 7;
         _EDGE *scanned = get_edge_with_node_nos(a, b, &d1);
         _EDGE *indexed = find_edge_in_index(index, a, b, &d2);
         ASSERT_EQ(scanned, indexed) << a << " " << b;
         ASSERT_EQ(d1, d2);
         checked += scanned != nullptr;
      }
   free_edge_pair_index(&index);
   EXPECT_EQ(checked, 2 * no_edges);
}

TEST_F(FluxLoops, SurfacesOfQuadrilateralsInBothOrientations) {
   std::vector<GRID_QUAD> quads;
   for (int j = 0; j < 2; j++)
      for (int i = 0; i < 2; i++) quads.push_back({i, j, 1, 7, false});
   quads.push_back({1, 1, 2, 8, true});
   build(quads);
   flux_loops.output = 1;
   flux_loops.read_option = 2;
   flux_loops.no_loops = 3;
   flux_loops.surfaces = (FLUX_SURFACE *)CALLOC(3, sizeof(FLUX_SURFACE), "flux_loops.surfaces");
   flux_loops.fluxes = real_allocate(3, "flux_loops.fluxes");
   flux_loops.surfaces[0].mat_id = 7;
   flux_loops.surfaces[1].mat_id = 8;
   flux_loops.surfaces[2].mat_id = 7;   // every element went to the first: no area
   set_edges_to_flux_loops();
   EXPECT_EQ(flux_loops.surfaces[0].no_s_elements, 4);
   magnetic_fluxes(2.5);
   EXPECT_NEAR(flux_loops.fluxes[0], B0[2] * enclosed, 1e-15);
   EXPECT_NEAR(flux_loops.fluxes[1], -B0[2] * 0.01, 1e-15);
   char line[200];
   snprintf(line, sizeof line, "             %2d  :        %12.5e        %12.5e\n", 8,
            flux_loops.fluxes[1], -B0[2]);
   EXPECT_NE(listing().find(line), std::string::npos) << listing();
   EXPECT_NE(listing().find("              7  :         0.00000e+00         0.00000e+00\n\n\n"),
             std::string::npos);
   free_flux_surfaces();
   const std::string flux = read_whole_file(dir.file("flux"));
   EXPECT_EQ(flux.rfind("Time= 2.50000e+00\n   No.Loop  No    X(m)         Y(m)        Z(m)        "
                        "B_normal(T)\n",
                        0),
             0u)
       << flux;
   snprintf(line, sizeof line, "%8d %8d%13.5e%13.5e%13.5e%13.5e\n", 8,
            flux_loops.surfaces[1].s_elements[0]->number, 0.15, 0.15, 0.2, -B0[2]);
   EXPECT_NE(flux.find(line), std::string::npos) << flux;
   EXPECT_EQ(flux.back(), '\n');
}

TEST_F(FluxLoops, SurfaceWithoutElementsStops) {
   build({{0, 0, 1, 7, false}});
   const ChildResult child = run_in_child([&] {
      flux_loops.output = 1;
      flux_loops.read_option = 2;
      flux_loops.no_loops = 2;
      flux_loops.surfaces = (FLUX_SURFACE *)CALLOC(2, sizeof(FLUX_SURFACE), "flux_loops.surfaces");
      flux_loops.fluxes = real_allocate(2, "flux_loops.fluxes");
      flux_loops.surfaces[0].mat_id = 7;
      flux_loops.surfaces[1].mat_id = 11;
      set_edges_to_flux_loops();
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("**** Surface Element for flux_loop No.2 is not found. ****\n"),
             std::string::npos)
       << child.err;
}

}  // namespace
