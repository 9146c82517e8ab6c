// J x B and the current through a section of a DCCURR bar. The real program
// solves the bar's conduction problem (a 10 x 10 mm bar of length L along
// z in air, terminal surface on z = 0, far end on the outer boundary) and
// stores its potentials; a second process reads the run back through the
// program's own phases, sets the source's amplitude to 1 (what a circuit
// does in a run that drives it) and a uniform B0 = (Bx, By, 0) as exact
// edge values of A = (0, 0, Bx y - By x) (zero on the bar's end faces,
// where the outer boundary holds A), and prints the J x B table and the
// current through the terminal surface. Truth: F = I L z x B0 on the bar's
// MAT row and the Total row, the torque about the origin c x F with c the
// bar's centre, no row for the air, and the current I through the section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_control_input.h"
#include "main/phases.h"
#include "material/material.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/current_surface.h"
#include "output/force_J_B.h"
#include "output/timed_run_support.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "source/conductor_sources.h"
#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "utility/files.h"

namespace {

const double L = 0.1, CURRENT = 2.0, SIDE = 0.01;
const double B0[2] = {0.3, -0.2};   // T, along x and y

// The bar (material 1) on x, y in [0, SIDE] through the whole height, air
// (material 2) around it; the terminal quadrilaterals (id 7) under the bar.
KORVA_BRICKS bar_in_air() {
   KORVA_BRICKS m;
   m.x = m.y = {-0.01, 0.0, 0.005, 0.01, 0.02};
   m.z = {0.0, 0.025, 0.05, 0.075, 0.1};
   m.material = [](int i, int j, int) { return i >= 1 && i <= 2 && j >= 1 && j <= 2 ? 1 : 2; };
   m.bottom_surface = [](int i, int j) { return i >= 1 && i <= 2 && j >= 1 && j <= 2 ? 7 : 0; };
   return m;
}

std::string control_input() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = -1;   // every edge an unknown
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 1\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n1 0 0 0\n"
                "* NO_SURFACES *\n1\n* MAT_ID_NOS *\n7\n");
   return s + materials_and_sources(2, "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n",
                                    "DCCURR 1 1 0\n1 7 2.0 1e6 0\n");
}

// In the reading process: the run's model and potentials through the
// program's phases, the source at amplitude 1 in the uniform field, and the
// two tables into the listing "output".
void print_tables(const std::string &directory) {
   run_directory = directory.c_str();
   name_control_input = "input";
   open_files();
   initiallize_global_quantities();
   read_control_input();
   job_task.PRE_PROCESSING = 0;
   pre_processing();
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
   set_mat_properties_of_current_and_magnet();
   set_DC_current_sigma();
   int largest = total_no_unknowns;
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
      if (v != nullptr && v->unknown > largest) largest = v->unknown;
   }
   static std::vector<double> x;
   x.assign((size_t)largest + 1, 0.0);
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *v = find_variable(edges[k].potential, A_EDGE);
      if (v == nullptr) continue;
      const _NODE *a = edges[k].start, *b = edges[k].end;
      const double Az = B0[0] * (a->y + b->y) / 2 - B0[1] * (a->x + b->x) / 2;
      x[(size_t)v->unknown - 1] = Az * (b->z - a->z);
   }
   solution = x.data();
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == DCCURR_SOURCE) field_sources.data[k].amplitude = 1.0;
   std::vector<double> element_forces(3 * (size_t)no_v_elements + 3, 0.0);
   std::vector<double> nodal_forces(3 * (size_t)no_nodes + 3, 0.0);
   force_J_B(element_forces.data(), nullptr, nodal_forces.data());
   set_v_elements_to_current_surfaces();
   current_fluxes();
   fflush(ffile_print_out->stream);
}

// The six numbers after `key` in the first line of the listing that holds it.
std::vector<double> row_after(const std::string &listing, const std::string &key) {
   std::vector<double> values;
   const size_t at = listing.find(key);
   if (at == std::string::npos) return values;
   std::istringstream line(listing.substr(at + key.size(), listing.find('\n', at) - at - key.size()));
   for (double v; line >> v;) values.push_back(v);
   return values;
}

TEST(ConductorForceRun, DCCURRBarInAUniformField) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input());
   write_whole_file(dir.file("pre_geom"), bar_in_air().text());
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
   const ChildResult child = run_in_child([&] { print_tables(dir.path()); });
   ASSERT_EQ(child.status, 0) << child.err;
   const std::string listing = read_whole_file(dir.file("output"));

   const double F[3] = {-CURRENT * L * B0[1], CURRENT * L * B0[0], 0.0};
   const double c[3] = {SIDE / 2, SIDE / 2, L / 2};
   const double T[3] = {c[1] * F[2] - c[2] * F[1], c[2] * F[0] - c[0] * F[2], c[0] * F[1] - c[1] * F[0]};
   const std::vector<double> bar = row_after(listing, "   MAT       1");
   const std::vector<double> total = row_after(listing, " Total        ");
   ASSERT_EQ(bar.size(), 6u) << listing;
   ASSERT_EQ(total.size(), 6u) << listing;
   EXPECT_EQ(listing.find("   MAT       2"), std::string::npos) << listing;
   const double scale = CURRENT * L * 0.5;
   for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(bar[(size_t)k], F[k], 1e-5 * scale) << k;
      EXPECT_NEAR(bar[(size_t)k + 3], T[k], 1e-5 * scale * L) << k;
      EXPECT_EQ(total[(size_t)k], bar[(size_t)k]);
   }
   // The terminal quadrilaterals face out of the bar (-z), against the
   // current.
   EXPECT_NE(listing.find("Current flux (A)            \n"
                          "              7  :           -2.00000e+00\n"),
             std::string::npos)
       << listing;
   printf("[ DCCURR bar ] force (%.5e, %.5e, %.5e) N\n", bar[0], bar[1], bar[2]);
}

}  // namespace
