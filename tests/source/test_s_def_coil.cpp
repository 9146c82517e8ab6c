// SDEFCOIL sources and the current regularization. The distance to a
// triangle against hand-worked points, and the surface tree against
// measuring every triangle. Through the real program on KORVA bricks: a
// bar bounded by four surfaces on its long faces, whose potentials, J and
// printed resistance have closed forms; its inverted surface and faulty
// cards; and an ELMCUR square frame whose corner elements turn the current
// so that their densities do not join, until REGULARIZATION takes the
// gradient part out. The reading process evaluates at amplitudes the test
// sets (a circuit's role in a real run).
#include <filesystem>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/mesh_test_support.h"
#include "model/mesh.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/solve_state.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "source/program_run_support.h"
#include "source/source_current_density.h"
#include "source/source_load_vectors.h"
#include "source/surface_distance.h"
#include "source/time_function.h"
#include "support/korva_bricks.h"
#include "utility/files.h"

namespace {

// ---- distances -------------------------------------------------------------------

TEST(SDefCoilDistance, PointsAroundTheUnitTriangle) {
   const double saved = distance_for_judgement;
   distance_for_judgement = 1e-4;
   const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
   const struct {
      double p[3], expected;
   } cases[] = {
       {{0.25, 0.25, 0.5}, 0.5},          {{0.5, -1, 0}, 1.0},
       {{2, -1, 0}, std::sqrt(2.0)},      {{-1, -1, 0}, std::sqrt(2.0)},
       {{0.25, 0.25, -0.5}, -999999.0},   {{0.25, 0.25, -5e-5}, -5e-5},
       {{0.25, 0.25, 0}, 0.0},            {{-1, 2, 1}, std::sqrt(3.0)},
       {{0.5, 0.5, 1}, 1.0},
   };
   for (const auto &k : cases)
      EXPECT_NEAR(distance_s_element_point(a, b, c, k.p), k.expected, 1e-12)
          << k.p[0] << " " << k.p[1] << " " << k.p[2];
   distance_for_judgement = saved;
}

// A wavy sheet of quadrilaterals and triangles, normals up, and points on
// both sides: the tree finds what measuring every triangle finds, bit for bit.
TEST(SDefCoilDistance, TheTreeFindsWhatEveryTriangleGives) {
   prepare_element_kinds();
   const int       n = 24;
   std::vector<_NODE> grid((size_t)(n + 1) * (n + 1));
   for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++) {
         _NODE &g = grid[(size_t)(j * (n + 1) + i)];
         g.x = i * 0.01, g.y = j * 0.01, g.z = 0.003 * std::sin(i * 0.7) * std::cos(j * 0.5);
      }
   std::vector<_S_ELEMENT>       elements;
   std::vector<std::vector<_NODE *>> node_lists;
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
         _NODE *q[4] = {&grid[(size_t)(j * (n + 1) + i)], &grid[(size_t)(j * (n + 1) + i + 1)],
                        &grid[(size_t)((j + 1) * (n + 1) + i + 1)],
                        &grid[(size_t)((j + 1) * (n + 1) + i)]};
         if ((i + j) % 3 == 0) {   // two triangles
            node_lists.push_back({q[0], q[1], q[2]});
            node_lists.push_back({q[0], q[2], q[3]});
         } else {
            node_lists.push_back({q[0], q[1], q[2], q[3]});
         }
      }
   elements.resize(node_lists.size());
   std::vector<_S_ELEMENT *> pointers;
   for (size_t k = 0; k < node_lists.size(); k++) {
      elements[k].type = node_lists[k].size() == 3 ? TRIANGLE_N3E3 : QUAD_N4E4;
      elements[k].nodes = node_lists[k].data();
      pointers.push_back(&elements[k]);
   }
   // The tolerance widens every triangle within its plane; at 4 mm it is
   // a tenth of the sheet's cells and loosens the bounds the tree keeps.
   const double saved = distance_for_judgement;
   for (const double tolerance : {saved, 0.004}) {
      distance_for_judgement = tolerance;
      _SURFACE_TREE *tree = build_surface_tree(pointers.data(), (int)pointers.size());
      std::mt19937                           random(7);
      std::uniform_real_distribution<double> across(-0.05, 0.29), height(-0.05, 0.2);
      int                                    found = 0, none = 0;
      std::vector<double>                    points, by_tree;
      for (int k = 0; k < 2000; k++) {
         const double p[3] = {across(random), across(random), height(random)};
         by_tree.push_back(distance_to_surface(tree, p));
         const double by_all = distance_to_surface_by_every_triangle(pointers.data(),
                                                                     (int)pointers.size(), p);
         ASSERT_EQ(by_tree.back(), by_all) << tolerance << ": " << p[0] << " " << p[1] << " " << p[2];
         (by_all == NO_DISTANCE ? none : found)++;
         points.insert(points.end(), p, p + 3);
      }
      EXPECT_GT(found, 1000);
      // Points under the sheet that no tilted triangle faces (at the wide
      // tolerance every point sees some widened triangle).
      EXPECT_TRUE(tolerance != saved || none > 0);
      // All at once, as the set-up asks them: each the lone query's value.
      std::vector<double> batch(by_tree.size());
      distances_to_surface(tree, (int)batch.size(), points.data(), batch.data());
      EXPECT_EQ(batch, by_tree);
      free_surface_tree(&tree);
   }
   distance_for_judgement = saved;
   _SURFACE_TREE *empty = build_surface_tree(nullptr, 0);
   const double   p[3] = {0, 0, 1};
   EXPECT_EQ(distance_to_surface(empty, p), NO_DISTANCE);
   free_surface_tree(&empty);
}

// ---- runs --------------------------------------------------------------------------

const double W = 0.01, L = 0.1, SIGMA = 1e6, CURRENT = 2.0;

// A bar of material 1 on x, y in [0, W] (2 x 2 cells), z in [0, L] (4
// cells), in air (material 2). Surfaces 1 (x = 0) and 3 (x = W), 4 (y = W)
// and 2 (y = 0), each turned into the bar; `inverted` turns surface k out.
KORVA_BRICKS bounded_bar(int inverted) {
   KORVA_BRICKS m;
   m.x = {-0.01, 0.0, 0.005, 0.01, 0.02};
   m.y = m.x;
   m.z = {0.0, 0.025, 0.05, 0.075, 0.1};
   m.material = [](int i, int j, int) { return i >= 1 && i <= 2 && j >= 1 && j <= 2 ? 1 : 2; };
   auto quad = [&](int id, int a, int b, int c, int d) {
      if (id == inverted) m.quads.push_back({id, d, c, b, a});
      else m.quads.push_back({id, a, b, c, d});
   };
   for (int k = 0; k < 4; k++)
      for (int s = 1; s <= 2; s++) {
         // x = const faces: (j, k), (j+1, k), (j+1, k+1), (j, k+1) turns to +x.
         quad(1, m.node(1, s, k), m.node(1, s + 1, k), m.node(1, s + 1, k + 1), m.node(1, s, k + 1));
         quad(3, m.node(3, s, k + 1), m.node(3, s + 1, k + 1), m.node(3, s + 1, k), m.node(3, s, k));
         // y = const faces: (i, k), (i, k+1), (i+1, k+1), (i+1, k) turns to +y.
         quad(2, m.node(s, 1, k), m.node(s, 1, k + 1), m.node(s + 1, 1, k + 1), m.node(s + 1, 1, k));
         quad(4, m.node(s + 1, 3, k), m.node(s + 1, 3, k + 1), m.node(s, 3, k + 1), m.node(s, 3, k));
      }
   return m;
}

std::string control_input(int no_materials, const std::string &material_lines,
                          const std::string &sources, int regularization = 0) {
   return conductor_run_input(no_materials, material_lines, sources, regularization);
}

const char *const bar_materials = "1 0 0 5e7 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n";

std::map<std::string, double> parse(const std::string &text) {
   std::map<std::string, double> found;
   std::istringstream            in(text);
   std::string                   name;
   double                        value;
   while (in >> name >> value) found[name] = value;
   return found;
}

void bind_materials(int count) {
   static _MAT_PROPERTY table[16] = {};
   for (int k = 0; k < count; k++) table[k] = _MAT_PROPERTY{}, table[k].id = k + 1;
   mat_properties = table;
   no_mat_properties = count;
}

void read_model(const std::string &directory) {
   run_directory = directory.c_str();
   ffile_set();
   global_model = set_meshed_model();
   input_mesh_file(global_model);
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
}

// The edge integrals of N_e . J over the covered elements, by global edge,
// and the largest |D^T q| at the nodes strictly inside z over max |q|.
template <typename ELEMENT_Q>
double divergence_ratio(ELEMENT_Q &&element_q, double z_low, double z_high) {
   std::vector<double> q((size_t)no_edges, 0.0);
   for (int e = 0; e < no_v_elements; e++) {
      double local[12];
      if (!element_q(&v_elements[e], local)) continue;
      for (int j = 0; j < 12; j++)
         q[(size_t)(v_elements[e].edges[j] - edges)] +=
             (edge_direction(&v_elements[e], j) ? 1.0 : -1.0) * local[j];
   }
   std::vector<double> divergence((size_t)no_nodes, 0.0);
   double              largest = 0.0;
   for (int g = 0; g < no_edges; g++) {
      divergence[(size_t)(edges[g].start - nodes)] -= q[(size_t)g];
      divergence[(size_t)(edges[g].end - nodes)] += q[(size_t)g];
      largest = std::max(largest, std::fabs(q[(size_t)g]));
   }
   double worst = 0.0;
   for (int k = 0; k < no_nodes; k++)
      if (nodes[k].z > z_low + 1e-9 && nodes[k].z < z_high - 1e-9)
         worst = std::max(worst, std::fabs(divergence[(size_t)k]));
   return worst / largest;
}

// The thread-private form against the shared one at a point of every
// covered element: the largest difference of J over the largest |J|.
double struct_form_difference(double u, double v, double w) {
   double worst = 0.0, largest = 0.0;
   for (int k = 0; k < no_v_elements; k++) {
      double J[3], q = 0.0, Js[3], qs = 0.0, losses[4] = {};
      if (current_density_of_field_sources(&v_elements[k], u, v, w, 0.0, J, &q) == NO_CURRENT)
         continue;
      V_ELEMENT_SHAPE_FUNCTION geometry = {};
      current_density_of_field_sources_struct(&v_elements[k], u, v, w, 0.0, Js, &qs, &geometry,
                                              losses);
      worst = std::max(worst, std::hypot(J[0] - Js[0], J[1] - Js[1], J[2] - Js[2]));
      largest = std::max(largest, std::hypot(J[0], J[1], J[2]));
   }
   return worst / largest;
}

std::map<std::string, double> read_back_bar(const std::string &directory, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      reset_mesh_settings();
      static _CG_ITERATION control = {};
      cg_iteration = &control;
      prepare_element_kinds();
      bind_materials(2);
      fill_source_operations();
      static _CIRCUIT_PARM   parm = {};
      static _S_DEF_COIL_PART part = {1, {1, 2, 3, 4}, {}, CURRENT, SIGMA};
      static _VOLUME_DOMAIN  domain = {};
      domain.material = &mat_properties[0], domain.data = &part;
      static _VOLUME_DOMAINS domains = {1, &domain};
      _FIELD_SOURCE         *source = allocate_field_source();
      source->series_no = 1, source->source_type = SDEFCOIL_SOURCE, source->circuit_parm = &parm;
      source->operations = &SDEFCOIL_FUNC, source->field = &domains;
      read_model(directory);

      const double e = std::sqrt(CURRENT), d = CURRENT / e;
      double       potential_error = 0.0;
      for (int k = 0; k < no_nodes; k++) {
         const _NODE &n = nodes[k];
         if (n.x < -1e-9 || n.x > W + 1e-9 || n.y < -1e-9 || n.y > W + 1e-9) continue;
         const double phi1 = node_potential_of_kind(n.potential, SDEFCOIL_NODE + 2);
         const double phi2 = node_potential_of_kind(n.potential, SDEFCOIL_NODE + 3);
         potential_error = std::max({potential_error, std::fabs(phi1 - e * n.x / W),
                                     std::fabs(phi2 - d * (W - n.y) / W)});
      }
      source->amplitude = 1.0;
      double J_error = 0.0;
      int    covered = 0;
      for (int k = 0; k < no_v_elements; k++) {
         double     J[3], q = 0.0;
         const double *centre = v_elements[k].type->center;
         if (current_density_of_distributed_type(&v_elements[k], centre[0], centre[1], centre[2],
                                                 0.0, J, &q) == NO_CURRENT)
            continue;
         covered++;
         J_error = std::max(J_error, std::hypot(J[0], J[1], J[2] - CURRENT / (W * W)));
      }
      const double divergence = divergence_ratio(
          [&](_V_ELEMENT *element, double *local) {
             if (element->material != domain.material) return false;
             double loss = 0.0;
             element_load_vector_by_current_type(source, &domain, element, local, &loss);
             return true;
          },
          0.0, L);
      source->amplitude = 3.0;
      const double struct_form = struct_form_difference(0.3, -0.6, 0.2);
      ffile_open(ffile_print_out, "w");
      print_source_Q_data();
      const double step_loss = source->joule_loss;
      // The one-cycle average of an AC solution whose two amplitude sets
      // are 3 (t = 0) and 4 (t = -T/4): a time variation stands in for the
      // circuit. 3 cos(wt) - 4 sin(wt) gives them.
      static _WAVE_FORM wave = {};
      wave.C[3] = -4.0, wave.C[4] = 3.0, wave.TCYCLE = 0.02;
      static _TIME_EVOLUTION variation = {};
      variation.id = 1, variation.option = OPTION_WAVE_FORM, variation.form = &wave;
      source->time_evolution = &variation;
      static OMEGA_CONTROL omega = {};
      omega.omega = 2.0 * M_PI / wave.TCYCLE;
      omega_control = &omega;
      static double solution_values[1];
      solution = solution_values, total_no_unknowns = 1;
      const double x[2] = {0.0, 0.0};
      std::vector<double> Q_el((size_t)no_v_elements, 0.0);
      print_source_Q_average_in_AC(Q_el.data(), x);
      double Q_total = 0.0;
      for (double v : Q_el) Q_total += v;
      const double end_amplitude = source->amplitude;
      double J_AC[3] = {1, 1, 1}, q_AC = 0.0;
      _V_ELEMENT *in_bar = nullptr;
      for (int k = 0; k < no_v_elements && in_bar == nullptr; k++)
         if (v_elements[k].material == domain.material) in_bar = &v_elements[k];
      const double q_point = Q_average_in_AC_of_field_sources(in_bar, x, 0, 0, 0, 0.0, J_AC, &q_AC);
      ffile_close(ffile_print_out);
      printf("AC_total %.17g\nAC_end_amplitude %.17g\nAC_J %.17g\nAC_q %.17g\n", Q_total,
             end_amplitude, std::fabs(J_AC[0]) + std::fabs(J_AC[1]) + std::fabs(J_AC[2]),
             q_point / (12.5 * CURRENT * CURRENT / (SIGMA * W * W * W * W)));
      printf("potential_error %.17g\nJ_error %.17g\ncovered %d\ndivergence %.17g\nloss %.17g\n"
             "struct_form %.17g\n",
             potential_error, J_error / (CURRENT / (W * W)), covered, divergence,
             step_loss, struct_form);
   });
   if (child.status != 0) *failure = "read back: " + child.err;
   return parse(child.out);
}

TEST(SDefCoilRun, ABarBetweenFourSurfacesCarriesItsCurrent) {
   ScratchDirectory dir;
   // CAL_Je 0 on a conducting material: warned and made non-conducting.
   write_whole_file(dir.file("input"),
                    control_input(2, bar_materials, "SDEFCOIL 1 1 0\n1 1 2 3 4 2.0 1e6 0\n"));
   write_whole_file(dir.file("pre_geom"), bounded_bar(0).text());
   std::string failure = run_program(dir.path());
   ASSERT_EQ(failure, "");
   const std::string output = read_whole_file(dir.file("output"));
   EXPECT_NE(output.find("\n**** S_def_coil resistance (calculated from conductance ) of source "
                         "series ID 1 is  4.00000e-03 ******\n"),
             std::string::npos)
       << output;
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_NE(check.find("* MAT_ID * S_MAT_ID1 * S_MAT_ID2 * S_MAT_ID3 * S_MAT_ID4 * CURRENT *  "
                        "SIGMA  * CAL_Je *\n1 1 2 3 4 2.0 1e6 0\n"),
             std::string::npos)
       << check;
   EXPECT_NE(check.find(" *** warning *** SIGMA of SDEFCOIL MAT_ID=1 should be zero! set to be "
                        "zero to continue.\n"),
             std::string::npos);
   // The geometric potentials never reach the field problem, whose bar
   // conducts no more.
   ScratchDirectory without;
   write_whole_file(without.file("input"),
                    control_input(2, "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n", ""));
   write_whole_file(without.file("pre_geom"), bounded_bar(0).text());
   ASSERT_EQ(run_program(without.path()), "");
   EXPECT_EQ(read_whole_file(without.file("system_matrices")),
             read_whole_file(dir.file("system_matrices")));
   const auto r = read_back_bar(dir.path(), &failure);
   ASSERT_EQ(failure, "");
   EXPECT_LT(r.at("potential_error"), 1e-12);
   EXPECT_LT(r.at("J_error"), 1e-9);
   EXPECT_EQ(r.at("covered"), 16.0);
   EXPECT_LT(r.at("divergence"), 1e-9);
   // a^2 I^2 L / (sigma A) at a = 3.
   EXPECT_NEAR(r.at("loss"), 9.0 * CURRENT * CURRENT * L / (SIGMA * W * W), 1e-9);
   EXPECT_LT(r.at("struct_form"), 1e-14);
   const std::string listing = read_whole_file(dir.file("output"));
   EXPECT_NE(listing.find("            1       3.6000e-02\n"), std::string::npos) << listing;
   // One-cycle average: 0.5 (3^2 + 4^2) I^2 R, R = L / (sigma A).
   EXPECT_NE(listing.find("*** Joule loss in sources ( 1 cycle average ) **********************\n"
                          "        ID No.       Q (W)\n"
                          "            1       5.0000e-02\n\n\n"),
             std::string::npos)
       << listing;
   EXPECT_NEAR(r.at("AC_total"), 12.5 * CURRENT * CURRENT * L / (SIGMA * W * W), 1e-12);
   EXPECT_NEAR(r.at("AC_end_amplitude"), 4.0, 1e-12);
   EXPECT_EQ(r.at("AC_J"), 0.0);
   EXPECT_NEAR(r.at("AC_q"), 1.0, 1e-9);   // 12.5 (I/A)^2 / sigma
}

TEST(SDefCoilRun, AnInvertedSurfaceStopsTheRun) {
   for (int face = 1; face <= 4; face++) {
      ScratchDirectory dir;
      write_whole_file(dir.file("input"),
                       control_input(2, bar_materials, "SDEFCOIL 7 1 0\n1 1 2 3 4 2.0 1e6 1\n"));
      write_whole_file(dir.file("pre_geom"), bounded_bar(face).text());
      const std::string failure = run_program(dir.path());
      const std::string message = " *** Error in SDEFCOIL( 7-th series, 1-th part, " +
                                  std::to_string(face) +
                                  "-th face)\n      Posibbly, the face is inverted.\n";
      EXPECT_EQ(failure.rfind("status " + std::to_string(231 << 8) + ": ", 0), 0u) << failure;
      EXPECT_NE(failure.find(message), std::string::npos) << failure;
      EXPECT_NE(read_whole_file(dir.file("check")).find(message), std::string::npos);
   }
}

TEST(SDefCoilRun, FaultyCardsStopTheRun) {
   std::string too_many = "SDEFCOIL 1 5001 0\n";
   for (int k = 0; k < 5001; k++) too_many += "1 1 2 3 4 2.0 1e6 1\n";
   const struct {
      std::string sources, expected;
   } cases[] = {
       {"SDEFCOIL 1 1 0\n0 1 2 3 4 2.0 1e6 1\n", "card"},
       {"SDEFCOIL 1 1 0\n1 1 2 0 4 2.0 1e6 1\n", "card"},
       {"SDEFCOIL 1 1 0\n1 1 2 3 4 2.0 -1 1\n", "card"},
       {"SDEFCOIL 1 1 0\n1 1 2 3 4 2.0 1e6 2\n", "card"},
       {"SDEFCOIL 1 1 0\n1 1 2 3 4 nan 1e6 1\n", "card"},
       {"SDEFCOIL 1 1 0\n1 1 2 3 4 inf 1e6 1\n", "card"},
       {too_many, "card"},
       {"SDEFCOIL 1 1 0\n9 1 2 3 4 2.0 1e6 1\n", "***** mat_property 9 is not found. \n"},
   };
   for (const auto &k : cases) {
      ScratchDirectory  dir;
      const std::string input = control_input(2, bar_materials, k.sources);
      write_whole_file(dir.file("input"), input);
      write_whole_file(dir.file("pre_geom"), bounded_bar(0).text());
      const std::string failure = run_program(dir.path());
      EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << k.sources.substr(0, 60) << failure;
      // The faulty card is the last of the source cards.
      const size_t last = input.find(k.sources) + k.sources.size();
      const long   card = std::count(input.begin(), input.begin() + (long)last, '\n');
      const std::string expected =
          k.expected == "card" ? "Error in card No." + std::to_string(card) + " in file " : k.expected;
      EXPECT_NE(read_whole_file(dir.file("check")).find(expected), std::string::npos)
          << k.sources.substr(0, 60) << expected;
   }
}

// Kinds numbered from a base would overflow or run into the next base.
TEST(SDefCoilRun, CountsWhoseKindsWouldMeetAreCardErrors) {
   std::string phicoil = "PHICOIL 1 10001 0\n";
   for (int k = 0; k < 10001; k++) phicoil += "1 7 2.0 1e6 1\n";
   const std::string cases[] = {"DCCURR 2147453648 1 0\n", phicoil};
   for (const std::string &sources : cases) {
      ScratchDirectory  dir;
      const std::string input = control_input(2, bar_materials, sources);
      write_whole_file(dir.file("input"), input);
      write_whole_file(dir.file("pre_geom"), bounded_bar(0).text());
      const std::string failure = run_program(dir.path());
      EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
      const size_t last = input.find(sources) + sources.size();
      const long   card = std::count(input.begin(), input.begin() + (long)last, '\n');
      EXPECT_NE(read_whole_file(dir.file("check"))
                    .find("Error in card No." + std::to_string(card) + " in file "),
                std::string::npos)
          << sources.substr(0, 40);
   }
}

// ---- regularization ---------------------------------------------------------------

const double A = 0.005;   // the cell side

// A square frame 6 x 6 cells across with a 2 x 2-cell hole, arms 2 cells
// wide, in a border of air (material 9) one cell wide, spanning z over two
// cells (its z faces on the outer boundary). The current circulates
// counter-clockwise seen from +z: arms 1..4 (bottom, right, top, left),
// corners 5..8 (bottom-left, bottom-right, top-right, top-left).
KORVA_BRICKS square_frame() {
   KORVA_BRICKS m;
   for (int k = -1; k <= 7; k++) m.x.push_back(k * A);
   m.y = m.x;
   m.z = {0.0, A, 2 * A};
   m.material = [](int i, int j, int) {
      const int x = i - 1, y = j - 1;
      if (x < 0 || y < 0 || x > 5 || y > 5) return 9;
      const int column = x < 2 ? 0 : x < 4 ? 1 : 2, row = y < 2 ? 0 : y < 4 ? 1 : 2;
      const int codes[3][3] = {{5, 1, 6}, {4, 9, 2}, {8, 3, 7}};   // [row][column]
      return codes[row][column];
   };
   return m;
}

// Faces of the hexahedron: 3 y-, 4 x+, 5 y+, 6 x-.
const char *const frame_source =
    "ELMCUR 1 8 0 0\n"
    "1 6 4 0.5 1e6 1\n2 3 5 0.5 1e6 1\n3 4 6 0.5 1e6 1\n4 5 3 0.5 1e6 1\n"
    "5 5 4 0.5 1e6 1\n6 6 5 0.5 1e6 1\n7 3 6 0.5 1e6 1\n8 4 3 0.5 1e6 1\n";

std::string frame_materials() {
   std::string s;
   for (int k = 1; k <= 9; k++) s += std::to_string(k) + " 0 0 0 1 0 0 0 0 0\n";
   return s;
}

// The regularization removes the divergence of a source's edge integrals,
// not a current that has nowhere to go: the frame's turned corner blocks
// hand current to faces the next brick does not take (half an ampere of the
// unit current at element 10), and the run stops on them with or without it.
TEST(CurrentRegularizationRun, TurnedCornerBlocksAreRefusedEvenWhenRegularized) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(9, frame_materials(), frame_source, 1));
   write_whole_file(dir.file("pre_geom"), square_frame().text());
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure.rfind("status 256: ", 0), 0u) << failure;
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_NE(check.find("*** Error in ELMCUR( 1-th series)"), std::string::npos) << check;
   EXPECT_NE(check.find("does not go on into the element beyond it"), std::string::npos) << check;
   EXPECT_FALSE(std::filesystem::exists(dir.file("solutions")));
}

}   // namespace
