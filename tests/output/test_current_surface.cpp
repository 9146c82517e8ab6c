// Current surfaces on a 2 x 2 x 2 grid of conducting 0.1 m cubes carrying
// a uniform J = sigma E0 (dA/dt = -E0): the current through the middle
// plane is J0z times its area for a positive entry, minus that for a
// negative one (the elements on the other side, current against the
// normal), and 0 for a surface that touches no conductor. On the
// conductor's outer boundary the one side present answers for both
// entries: the side not asked for counts with its sign turned.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/current_surface.h"
#include "output/quantity_run_support.h"

namespace {

const double E0[3] = {1.0e-3, 2.0e-3, -4.0e-3};

class CurrentSurfaces : public QuantityRun {
 protected:
   GRID g;
   void TearDown() override {
      for (int k = 0; k < current_surfaces.no_surfaces; k++) {
         FREE(&current_surfaces.surfaces[k].v_elements, "");
         FREE(&current_surfaces.surfaces[k].surface_nos, "");
         FREE(&current_surfaces.surfaces[k].signs, "");
      }
      FREE(&current_surfaces.surfaces, "");
      FREE(&current_surfaces.current_fluxes, "");
      current_surfaces = CURRENT_SURFACES{};
      QuantityRun::TearDown();
   }
   void set_surfaces(const std::vector<int> &entries) {
      const size_t n = entries.size();
      current_surfaces.output = 1;
      current_surfaces.no_surfaces = (int)n;
      current_surfaces.surfaces =
          (CURRENT_SURFACE *)CALLOC(n, sizeof(CURRENT_SURFACE), "current_surfaces.surfaces");
      current_surfaces.current_fluxes = real_allocate(n, "current_surface.current_fluxes");
      for (size_t k = 0; k < n; k++) {
         current_surfaces.surfaces[k].mat_id = std::abs(entries[k]);
         current_surfaces.surfaces[k].direction = entries[k] > 0 ? 1 : 0;
      }
   }
};

TEST_F(CurrentSurfaces, UniformCurrentThroughTheMiddlePlane) {
   std::vector<GRID_QUAD> quads;
   for (int j = 0; j < 2; j++)
      for (int i = 0; i < 2; i++) quads.push_back({i, j, 1, 7, false});
   quads.push_back({0, 0, 1, 8, true});   // one cell, normal down
   quads.push_back({0, 0, 2, 9, false});   // the top: no conductor above it
   quads.push_back({1, 1, 0, 10, false});  // the bottom, normal up into the conductor
   quads.push_back({1, 0, 0, 11, false});
   quads.push_back({1, 0, 2, 11, false});  // a surface of faces on both ends
   build_text(grid_text(g, 1, quads, {}));
   const double minus_E0[3] = {-E0[0], -E0[1], -E0[2]};
   set_uniform_edge_values(x_dot, minus_E0);
   set_surfaces({7, -7, 8, -9, 12, 10, 11});
   set_v_elements_to_current_surfaces();
   EXPECT_EQ(current_surfaces.surfaces[0].no_v_elements, 4);
   EXPECT_EQ(current_surfaces.surfaces[1].no_v_elements, 0);   // every element went to the first
   current_fluxes();
   const double I = SIGMA_1 * E0[2] * 0.04;
   EXPECT_NEAR(current_surfaces.current_fluxes[0], I, 1e-12 * std::fabs(I));
   EXPECT_EQ(current_surfaces.current_fluxes[1], 0.0);
   EXPECT_NEAR(current_surfaces.current_fluxes[2], -I / 4, 1e-12 * std::fabs(I));
   EXPECT_EQ(current_surfaces.current_fluxes[4], 0.0);
   // Entry -9 asks for the side above the top face, where no element is:
   // the element below answers, negated.
   EXPECT_NEAR(current_surfaces.current_fluxes[3], -I / 4, 1e-12 * std::fabs(I));
   EXPECT_EQ(current_surfaces.surfaces[3].no_v_elements, 1);
   // Entry 10 asks for the side below the bottom: the element above
   // answers, negated, giving the current along the normal.
   EXPECT_NEAR(current_surfaces.current_fluxes[5], I / 4, 1e-12 * std::fabs(I));
   // Bottom in (+I/4 along the normal) and top out (the element below, +I/4).
   EXPECT_EQ(current_surfaces.surfaces[6].no_v_elements, 2);
   EXPECT_NEAR(current_surfaces.current_fluxes[6], I / 2, 1e-12 * std::fabs(I));
   char line[80];
   snprintf(line, sizeof line, "           %4d  :           %12.5e\n", 7, current_surfaces.current_fluxes[0]);
   const std::string out = listing();
   EXPECT_NE(out.find("******  Current fluxes Through surfaces  "
                      "********************************************************\n"
                      "       Surface Mat_id         Current flux (A)            \n" +
                      std::string(line)),
             std::string::npos)
       << out;
   EXPECT_NE(out.find("             12  :            0.00000e+00\n"), std::string::npos) << out;
   snprintf(line, sizeof line, "           %4d  :           %12.5e\n\n\n", 11, current_surfaces.current_fluxes[6]);
   EXPECT_NE(out.find(line), std::string::npos) << out;
   EXPECT_NE(json().find("CUR_FLUX"), std::string::npos);
}

TEST_F(CurrentSurfaces, TheOtherSideCountsAgainstTheNormal) {
   std::vector<GRID_QUAD> quads;
   for (int j = 0; j < 2; j++)
      for (int i = 0; i < 2; i++) quads.push_back({i, j, 1, 7, false});
   build_text(grid_text(g, 1, quads, {}));
   const double minus_E0[3] = {-E0[0], -E0[1], -E0[2]};
   set_uniform_edge_values(x_dot, minus_E0);
   set_surfaces({-7});
   set_v_elements_to_current_surfaces();
   EXPECT_EQ(current_surfaces.surfaces[0].no_v_elements, 4);
   post_file_out.WIDE = 1;
   current_fluxes();
   const double I = SIGMA_1 * E0[2] * 0.04;
   EXPECT_NEAR(current_surfaces.current_fluxes[0], -I, 1e-12 * std::fabs(I));
   char line[80];
   snprintf(line, sizeof line, "           %4d  :           %16.8e\n", 7, -I);
   EXPECT_NE(listing().find(line), std::string::npos) << listing();
}

}  // namespace
