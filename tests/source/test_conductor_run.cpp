// Conductor sources through the real program on a KORVA mesh of bricks: a
// bar of two halves (conductivities s and 2s) driven by a DCCURR source and
// a second bar driven by a PHICOIL source, both with their terminal
// surface on z = 0 and their far end on the outer boundary, and a third
// bar of ELMCUR elements carrying their current from face 1 to face 2, in
// air. One
// static run makes the matrices; the printed resistances are set against
// the closed form, and the node potentials read back from "mesh_data" and
// "potentials" give J by finite differences, the terminal potentials and
// the current through every cross-section. The loss tables are then
// printed in the reading process at amplitudes the test sets (the role of
// a circuit, which drives such sources in a real run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "material/linear_property.h"
#include "material/material.h"
#include "mesh/mesh_test_support.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "settings/solver_settings.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "source/program_run_support.h"
#include "source/source_current_density.h"
#include "source/source_load_vectors.h"
#include "support/korva_bricks.h"
#include "utility/files.h"

namespace {

const double L = 0.1, SIGMA = 1e6, CURRENT = 2.0, AREA = 1e-4;

// Bar 1 (materials 1 below z = L/2, 4 above) on x, y in [0, 0.01]; bar 2
// (material 3) on x in [0.02, 0.03]; bar 3 (material 5) on x in [0.02,
// 0.03], y in [-0.01, 0], one cell of 5 x 10 mm across; air (material 2)
// around them.
KORVA_BRICKS two_bars() {
   KORVA_BRICKS m;
   m.x = {-0.01, 0.0, 0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.04};
   m.y = {-0.01, 0.0, 0.005, 0.01, 0.02};
   m.z = {0.0, 0.025, 0.05, 0.075, 0.1};
   m.material = [](int i, int j, int k) {
      if (j == 1 || j == 2) {
         if (i == 1 || i == 2) return k < 2 ? 1 : 4;
         if (i == 5 || i == 6) return 3;
      }
      return j == 0 && (i == 5 || i == 6) ? 5 : 2;
   };
   m.bottom_surface = [](int i, int j) {
      if (j != 1 && j != 2) return 0;
      if (i == 1 || i == 2) return 7;
      return i == 5 || i == 6 ? 8 : 0;
   };
   return m;
}

std::string control_input(const std::string &sources) {
   return conductor_run_input(5,
                              "1 0 0 0 1 0 0 0 0 0\n"
                              "2 0 0 0 1 0 0 0 0 0\n"
                              "3 0 0 5e7 1 0 0 0 0 0\n"
                              "4 0 0 0 1 0 0 0 0 0\n"
                              "5 0 0 0 1 0 0 0 0 0\n",
                              sources);
}

// What the reading process found, one "name value" per line.
std::map<std::string, double> read_back(const std::string &directory, std::string *listing,
                                        std::string *failure) {
   const ChildResult child = run_in_child([&] {
      reset_mesh_settings();
      static _CG_ITERATION control = {};   // REGULARIZATION off
      cg_iteration = &control;
      run_directory = directory.c_str();
      ffile_set();
      prepare_element_kinds();
      static _MAT_PROPERTY table[5] = {};
      for (int k = 0; k < 5; k++) table[k].id = k + 1;
      mat_properties = table;
      no_mat_properties = 5;
      fill_source_operations();
      static _CIRCUIT_PARM parms[3] = {};
      allocate_field_source();
      allocate_field_source();
      allocate_field_source();
      _FIELD_SOURCE *dc = &field_sources.data[0], *phi = &field_sources.data[1];
      _FIELD_SOURCE *elm = &field_sources.data[2];
      *dc = _FIELD_SOURCE{};
      dc->series_no = 1, dc->source_type = DCCURR_SOURCE, dc->circuit_parm = &parms[0];
      dc->operations = &DCCURR_FUNC;
      *phi = _FIELD_SOURCE{};
      phi->series_no = 2, phi->index = 1, phi->source_type = PHICOIL_SOURCE;
      phi->circuit_parm = &parms[1], phi->operations = &PHICOIL_FUNC;
      static _LinearProperty sigmas[2] = {};
      read_anisotropy(&sigmas[0], SIGMA);
      read_anisotropy(&sigmas[1], 2 * SIGMA);
      static _DC_CURRENT_PART dc_parts[2] = {{1, &table[0], 7, CURRENT, &sigmas[0], 0.0, nullptr},
                                             {2, &table[3], 0, CURRENT, &sigmas[1], 0.0, nullptr}};
      static _VOLUME_DOMAIN_PART dc_materials[2] = {{&table[0]}, {&table[3]}};
      static _VOLUME_DOMAIN dc_domain = {};
      dc_domain.parts = dc_materials, dc_domain.no_parts = 2, dc_domain.data = dc_parts;
      dc_domain.series_no = 1;
      static _VOLUME_DOMAINS dc_domains = {1, &dc_domain};
      dc->field = &dc_domains;
      static _PHICOIL_PART phi_part = {1, 8, CURRENT, SIGMA};
      static _VOLUME_DOMAIN phi_domain = {};
      phi_domain.material = &table[2], phi_domain.data = &phi_part;
      static _VOLUME_DOMAINS phi_domains = {1, &phi_domain};
      phi->field = &phi_domains;
      static _INTERNAL_CURRENT_REGION region = {1, 2, CURRENT, SIGMA, 0};
      static _VOLUME_DOMAIN elm_domain = {};
      elm_domain.material = &table[4], elm_domain.data = &region;
      static _VOLUME_DOMAINS elm_domains = {1, &elm_domain};
      *elm = _FIELD_SOURCE{};
      elm->series_no = 3, elm->index = 2, elm->source_type = ELMCUR_SOURCE;
      elm->circuit_parm = &parms[2], elm->operations = &ELMCUR_FUNC, elm->field = &elm_domains;

      global_model = set_meshed_model();
      input_mesh_file(global_model);
      ffile_open(ffile_potentials, "r");
      input_potentials(ffile_potentials);
      ffile_close(ffile_potentials);

      // Finite differences over each brick: d/dz from its four z-edges.
      double dc_J_error = 0.0, phi_J_error = 0.0, density_error = 0.0;
      std::map<long, double> section_current;   // bar 1, by layer
      for (int e = 0; e < no_v_elements; e++) {
         _V_ELEMENT *element = &v_elements[e];
         const int id = element->material->id;
         if (id == 2 || id == 5) continue;
         const _VARIABLE_TYPE kind = id == 3 ? PHICOIL_NODE + 1 : DC_CURRENT_NODE + 1;
         double phi_at[8];
         for (int i = 0; i < 8; i++)
            phi_at[i] = node_potential_of_kind(element->nodes[i]->potential, kind);
         const _NODE *const *n = element->nodes;
         const double dx = n[1]->x - n[0]->x, dy = n[3]->y - n[0]->y, dz = n[4]->z - n[0]->z;
         double g[3] = {0, 0, 0};
         for (int i = 0; i < 4; i++) g[2] += (phi_at[i + 4] - phi_at[i]) / (4 * dz);
         const int xs[4][2] = {{0, 1}, {3, 2}, {4, 5}, {7, 6}}, ys[4][2] = {{0, 3}, {1, 2}, {4, 7}, {5, 6}};
         for (int i = 0; i < 4; i++) {
            g[0] += (phi_at[xs[i][1]] - phi_at[xs[i][0]]) / (4 * dx);
            g[1] += (phi_at[ys[i][1]] - phi_at[ys[i][0]]) / (4 * dy);
         }
         const double s = id == 3 ? 1.0 : id == 1 ? SIGMA : 2 * SIGMA;
         const double J[3] = {-s * g[0], -s * g[1], -s * g[2]};
         const double error = std::hypot(J[0], J[1], J[2] - CURRENT / AREA) / (CURRENT / AREA);
         if (id == 3) phi_J_error = std::max(phi_J_error, error);
         else {
            dc_J_error = std::max(dc_J_error, error);
            section_current[std::lround(n[0]->z * 1e4)] += J[2] * dx * dy;
         }
      }
      double worst_section = 0.0;
      for (const auto &[layer, I] : section_current)
         worst_section = std::max(worst_section, std::fabs(I - CURRENT));
      // The kinds' own operations at the element centres, amplitude 1: bar 3
      // carries CURRENT through each element's 5 x 10 mm section.
      set_DC_current_sigma();
      for (int k = 0; k < 3; k++) field_sources.data[k].amplitude = 1.0;
      double elmcur_error = 0.0;
      for (int e = 0; e < no_v_elements; e++) {
         _V_ELEMENT *element = &v_elements[e];
         double J[3], q = 0.0;
         const int code = current_density_of_distributed_type(element, 0, 0, 0, 0.0, J, &q);
         if (code == NO_CURRENT) continue;
         const double Jz = code == ELMCUR_CURRENT ? CURRENT / (AREA / 2) : CURRENT / AREA;
         double &worst = code == ELMCUR_CURRENT ? elmcur_error : density_error;
         worst = std::max(worst, std::hypot(J[0], J[1], J[2] - Jz) / Jz);
      }
      // div J: the edge integrals q of N_e . J summed with the node-edge
      // incidence vanish at every node between the terminal planes.
      std::vector<double> q(no_edges, 0.0);
      for (int k = 0; k < 3; k++) {
         _FIELD_SOURCE *source = &field_sources.data[k];
         _VOLUME_DOMAIN *domain = &static_cast<_VOLUME_DOMAINS *>(source->field)->domains[0];
         for (int e = 0; e < no_v_elements; e++) {
            _V_ELEMENT *element = &v_elements[e];
            const bool covered = source->source_type == DCCURR_SOURCE
                                     ? DC_current_part_of(domain, element->material) != nullptr
                                     : domain->material == element->material;
            if (!covered) continue;
            double local[12], loss = 0.0;
            element_load_vector_by_current_type(source, domain, element, local, &loss);
            for (int j = 0; j < 12; j++)
               q[element->edges[j] - edges] += (edge_direction(element, j) ? 1.0 : -1.0) * local[j];
         }
      }
      std::vector<double> divergence(no_nodes, 0.0);
      double largest_q = 0.0;
      for (int g = 0; g < no_edges; g++) {
         divergence[edges[g].start - nodes] -= q[g];
         divergence[edges[g].end - nodes] += q[g];
         largest_q = std::max(largest_q, std::fabs(q[g]));
      }
      double worst_divergence = 0.0;
      for (int k = 0; k < no_nodes; k++)
         if (nodes[k].z > 1e-9 && nodes[k].z < L - 1e-9)
            worst_divergence = std::max(worst_divergence, std::fabs(divergence[k]) / largest_q);
      double terminal_dc = 0.0, terminal_phi = 0.0;
      for (int k = 0; k < no_nodes; k++) {
         if (nodes[k].z != 0.0) continue;
         terminal_dc = std::max(terminal_dc, node_potential_of_kind(nodes[k].potential, DC_CURRENT_NODE + 1));
         terminal_phi = std::max(terminal_phi, node_potential_of_kind(nodes[k].potential, PHICOIL_NODE + 1));
      }
      field_sources.data[0].amplitude = 3.0;
      field_sources.data[1].amplitude = 0.5;
      field_sources.data[2].amplitude = 1.0;
      ffile_open(ffile_print_out, "w");
      print_source_Q_data();
      const double dc_loss = field_sources.data[0].joule_loss;
      const double part1 = dc_parts[0].joule_loss, part2 = dc_parts[1].joule_loss;
      ffile_close(ffile_print_out);
      printf("dc_J_error %.17g\nphi_J_error %.17g\ndensity_error %.17g\nworst_section %.17g\n"
             "layers %zu\nterminal_dc %.17g\nterminal_phi %.17g\ndc_loss %.17g\npart1 %.17g\n"
             "part2 %.17g\nelmcur_error %.17g\ndivergence %.17g\n",
             dc_J_error, phi_J_error, density_error, worst_section, section_current.size(),
             terminal_dc, terminal_phi, dc_loss, part1, part2, elmcur_error, worst_divergence);
   });
   std::map<std::string, double> found;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return found;
   }
   std::istringstream in(child.out);
   std::string name;
   double value;
   while (in >> name >> value) found[name] = value;
   *listing = read_whole_file(directory + "output");
   return found;
}

// A DCCURR part on a material that keeps its own conductivity (CAL_Je 1):
// the conduction solve borrows the material for the part's conductivity and
// gives its own back (the run's leak check finds a conductivity dropped on
// the way), and the resistance is the part's.
TEST(ConductorRun, DCCURRGivesAKeptConductivityBack) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input("DCCURR 1 1 0\n3 8 2.0 1e6 1\n"));
   write_whole_file(dir.file("pre_geom"), two_bars().text());
   ASSERT_EQ(run_program(dir.path()), "");
   EXPECT_NE(read_whole_file(dir.file("output"))
                 .find("of source series ID 1 is  4.00000e-03 ******\n"),
             std::string::npos);
}

// Material 3 keeps its own conductivity (CAL_Je 1), so the field problem
// is the same with and without the sources.
const char *const three_sources = "DCCURR 1 2 0\n1 7 2.0 1e6 0\n4 2e6\nPHICOIL 2 1 0\n"
                                  "3 8 2.0 1e6 1\nELMCUR 3 1 0 0\n5 1 2 2.0 1e6 0\n";

TEST(ConductorRun, DCCURRAndPHICOILBarsCarryTheirCurrent) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(three_sources));
   write_whole_file(dir.file("pre_geom"), two_bars().text());
   std::string failure = run_program(dir.path());
   ASSERT_EQ(failure, "");
   const std::string output = read_whole_file(dir.file("output"));
   // At unit amplitude the printed value is the loss at CURRENT: I^2 L/(s A)
   // over the two halves, and I^2 L/(s A) for the PHICOIL bar.
   EXPECT_NE(output.find("\n**** DC_current resistance (calculated from conductance ) of source "
                         "series ID 1 is  3.00000e-03 ******\n"),
             std::string::npos)
       << output;
   EXPECT_NE(output.find("\n**** Phi_coil resistance (calculated from conductance ) of source "
                         "series ID 2 is  4.00000e-03 ******\n"),
             std::string::npos);
   // Eight elements of 5 x 10 x 25 mm, each carrying CURRENT.
   EXPECT_NE(output.find("\n**** Internal resistance (calculated from conductance ) of source "
                         "series ID 3 is  1.60000e-02 ******\n"),
             std::string::npos);
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_NE(check.find("* MAT_ID * S_MAT_ID_IN * CURRENT *  SIGMA  * CAL_Je *\n1 7 2.0 1e6 0\n"
                        "* MAT_ID * SIGMA  *\n4 2e6\n"),
             std::string::npos)
       << check;
   // The conduction potentials never reach the field problem.
   ScratchDirectory without;
   write_whole_file(without.file("input"), control_input(""));
   write_whole_file(without.file("pre_geom"), two_bars().text());
   ASSERT_EQ(run_program(without.path()), "");
   EXPECT_EQ(read_whole_file(without.file("system_matrices")),
             read_whole_file(dir.file("system_matrices")));

   std::string listing;
   const auto r = read_back(dir.path(), &listing, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(r.at("dc_J_error"), 1e-6);
   EXPECT_LT(r.at("phi_J_error"), 1e-6);
   EXPECT_LT(r.at("density_error"), 1e-6);
   EXPECT_LT(r.at("elmcur_error"), 1e-9);
   EXPECT_LT(r.at("divergence"), 1e-6);
   EXPECT_EQ(r.at("layers"), 4.0);
   EXPECT_LT(r.at("worst_section"), 1e-6 * CURRENT);
   // I R over the halves; the PHICOIL potential is that of unit conductivity.
   EXPECT_NEAR(r.at("terminal_dc"), CURRENT * 0.75 * L / (SIGMA * AREA), 1e-9);
   EXPECT_NEAR(r.at("terminal_phi"), CURRENT * L / AREA, 1e-3);
   // Loss at amplitude a: a^2 I^2 R, the halves 2:1.
   const double loss = 9.0 * CURRENT * CURRENT * 0.75 * L / (SIGMA * AREA);
   EXPECT_NEAR(r.at("dc_loss"), loss, 1e-9 * loss);
   EXPECT_NEAR(r.at("part1"), 2.0 * r.at("part2"), 1e-9 * loss);
   EXPECT_NE(listing.find("*** Joule loss in sources  **********************\n"
                          "        ID No.       Q (W)\n"
                          "            1       2.7000e-02\n"
                          "       (    1 )     1.8000e-02\n"
                          "       (    2 )     9.0000e-03\n"
                          "            2       1.0000e-03\n"
                          "            3       1.6000e-02\n\n\n"),
             std::string::npos)
       << listing;
}

// A solved and post-processed run whose sources are fed by current-driven
// supplies of 3 A each (IN_CON 1): the listing of its loss table.
std::string loss_table_on_supplies_of_three_amperes(const std::string &sources, int no_series) {
   ScratchDirectory dir;
   std::ostringstream circuit;
   circuit << "CIRCUIT\n" << no_series << " " << no_series << " 0 2 2 1 0\n";
   for (int k = 1; k <= no_series; k++) circuit << k << (k < no_series ? " " : "\n");
   for (int k = 1; k <= no_series; k++) circuit << k << " 0 1 0\n";
   std::string input = control_input(sources + circuit.str() + "END\n");
   const auto replace = [&input](const std::string &from, const std::string &to) {
      input.replace(input.find(from), from.size(), to);
   };
   replace("* SOLVE_EQUATION * POST_PROCESSING *\n1 0", "* SOLVE_EQUATION * POST_PROCESSING *\n1 1");
   replace("\n1.0 0 0 0 0 0 0\n", "\n3.0 0 0 0 0 0 0\n");
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), two_bars().text());
   const std::string failure = run_program(dir.path());
   if (!failure.empty()) return failure;
   const std::string listing = read_whole_file(dir.file("output"));
   const size_t at = listing.find("*** Joule loss in sources  **********************\n");
   return at == std::string::npos ? listing : listing.substr(at, listing.find("\n\n\n", at) + 3 - at);
}

// The supply sets the series amplitude: each source's loss is 3^2 times
// its printed loss at CURRENT (the "resistance" lines), 4e-3 W for the bar
// of CAL_Je 1, and for the three bars 3e-3 W (parts 2:1), 4e-3 W and
// 1.6e-2 W.
TEST(ConductorRun, CurrentDrivenSuppliesOfThreeAmperesSetTheLosses) {
   EXPECT_EQ(loss_table_on_supplies_of_three_amperes("DCCURR 1 1 0\n3 8 2.0 1e6 1\n", 1),
             "*** Joule loss in sources  **********************\n"
             "        ID No.       Q (W)\n"
             "            1       3.6000e-02\n"
             "       (    1 )     3.6000e-02\n\n\n");
   EXPECT_EQ(loss_table_on_supplies_of_three_amperes(three_sources, 3),
             "*** Joule loss in sources  **********************\n"
             "        ID No.       Q (W)\n"
             "            1       2.7000e-02\n"
             "       (    1 )     1.8000e-02\n"
             "       (    2 )     9.0000e-03\n"
             "            2       3.6000e-02\n"
             "            3       1.4400e-01\n\n\n");
}

// A terminal id that names no surface leaves the conductor without a drive.
TEST(ConductorRun, ATerminalThatNamesNothingStopsTheRun) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input("DCCURR 1 2 0\n1 9 2.0 1e6 0\n4 2e6\n"));
   write_whole_file(dir.file("pre_geom"), two_bars().text());
   const std::string failure = run_program(dir.path());
   const std::string message =
       " *** Error in DCCURR( 1-th series, 1-th part): no conducting path from surface 9\n";
   EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
   EXPECT_NE(failure.find(message), std::string::npos) << failure;
   EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos);
}

}   // namespace
