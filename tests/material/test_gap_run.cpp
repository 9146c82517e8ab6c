// Thin air gaps through the real program. An iron column (mu_r 1000, total
// potential) stands in reduced-potential air in the uniform field of a UNIF
// source; a 1 mm layer of cells crosses it at z = 0. The layer is either
// iron cut by gap elements (THICK 1 mm) on its lower face, or meshed air.
// Truth: the meshed air layer is the gap the gap element stands for; the
// normal flux through the gap is that of the elements on both its sides;
// the gap's energy is B_n^2 t A / (2 mu) of its own flux density; a gap
// next to a non-magnetic element adds nothing at all. An iron frame with a
// 1 mm gap round a winding has the gap flux density of its magnetic
// circuit, and the gap pulls its pole face with B^2 A / (2 mu0). A gap
// surface of no thickness across a conducting ring in an axial AC field
// opens the ring: its Joule loss all but vanishes, while the closed ring
// loses what its induced field E = omega B0 r / 2 drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "material/material.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material_constants.h"
#include "matrix/gap_element.h"
#include "mesh/gap_processing.h"
#include "output/element_force.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6, THICK = 0.001, SOURCE_B = 0.5;

enum LAYER { IRON_LAYER, AIR_LAYER };

// A NASTRAN mesh of the fixtures, with or without its quadrilaterals.
std::string fixture_mesh(const std::string &name, bool quadrilaterals) {
   const std::string mesh = read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + name);
   if (quadrilaterals) return mesh;
   std::istringstream in(mesh);
   std::string        line, kept;
   while (std::getline(in, line))
      if (line.rfind("CQUAD4", 0) != 0) kept += line + "\n";
   return kept;
}

// The column's mesh, "gmsh/gap_column.nas": a tensor grid of bricks,
// materials 1 iron, 2 reduced air, 3 the layer; the gap quadrilaterals
// (SMAT 21, normal +z) lie on z = 0 under the column's layer cells.
std::string column_mesh(bool gap) { return fixture_mesh("gap_column.nas", gap); }

// The leading cards, with the "magnetic" post file of the elements' B.
std::string leading_cards() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   cards.iccg_conv = "1.e-12";
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   return replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                   "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
}

std::string control_input(LAYER layer, bool gap, double gap_mu_r) {
   std::ostringstream s;
   s.precision(17);
   s << leading_cards()
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 "
     << (gap ? 1 : 0) << "\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 0 1000 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "3 0 0 0 " << (layer == IRON_LAYER ? 1000 : 1) << " 0 0 0 0 0\n";
   if (gap) s << "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n21 2 0 " << gap_mu_r << " " << THICK << "\n";
   s << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0 0 " + std::to_string(SOURCE_B) + " 0\n");
   return s.str();
}

struct GAP_B {
   std::array<double, 3> centre, B, below, above;   // gap B; n.B of the side elements at the face
   double                energy, closed_form;        // 1/2 a^T G a; B_n^2 t A / (2 mu)
   std::array<double, 3> force;                      // on the nodes of the gap's upper face
   double                area;
};

struct COLUMN_RUN {
   std::string            failure;
   std::string            magnetic;   // the post file
   std::vector<ELEMENT_B> field;   // total-region elements
   std::vector<GAP_B>     gaps;
};

// B at the local point of a face centre of the side element.
void face_centre_B(const _V_ELEMENT *side, _NODE *const *face_nodes, int n, double B[3]) {
   double local[3] = {0, 0, 0};
   for (int a = 0; a < n; a++) {
      int i = 0;
      while (side->nodes[i] != face_nodes[a]) i++;
      for (int c = 0; c < 3; c++) local[c] += side->type->node_local_coordinates[i][c] / n;
   }
   B_in_a_v_element(side, local[0], local[1], local[2], B);
}

void write_gap_values(const std::string &directory, double gap_mu_r) {
   FILE *out = fopen((directory + "gap_B").c_str(), "w");
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT *gap = &gap_elements[g];
      const _S_ELEMENT   *s = gap->s_element;
      const double       *c = s->type->center;
      double              B[3], below[3] = {0, 0, 0}, above[3] = {0, 0, 0};
      B_in_a_gap_element(gap, c[0], c[1], B);
      if (gap->v_element2 != nullptr) face_centre_B(gap->v_element2, gap->nodes2, 4, below);
      if (gap->v_element1 != nullptr) face_centre_B(gap->v_element1, gap->nodes1, 4, above);
      double G[78];
      int    n = 0;
      gap_element_h_matrix(gap, G, &n);
      std::vector<double> a(s->type->no_edges);
      for (int j = 0; j < s->type->no_edges; j++)
         a[j] = (edge_direction(s, j) ? 1 : -1) * A_on_an_edge(0, s->edges[j]);
      double energy = 0.0;
      for (int j = 0, m = 0; j < s->type->no_edges; j++)
         for (int k = 0; k <= j; k++, m++) energy += (j == k ? 0.5 : 1.0) * G[m] * a[j] * a[k];
      const double dx = s->nodes[1]->x - s->nodes[0]->x, dy = s->nodes[2]->y - s->nodes[1]->y;
      const double closed = B[2] * B[2] * THICK * std::fabs(dx * dy) / (2 * gap_mu_r * MU0);
      double       f[MAX_ELEMENT_FORCE_NODES][3], force[3] = {0, 0, 0};
      gap_element_force_matrix(gap, f);
      for (int j = 0; j < s->type->no_nodes; j++)
         for (int c = 0; c < 3; c++) force[c] += f[j][c];
      fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                   "%.17g %.17g %.17g %.17g\n",
              s->nodes[0]->x + dx / 2, s->nodes[0]->y + dy / 2, s->nodes[0]->z, B[0], B[1], B[2],
              below[0], below[1], below[2], above[0], above[1], above[2], energy, closed, force[0],
              force[1], force[2], std::fabs(dx * dy));
   }
   fclose(out);
}

// In a child: the run's model read back with its linear materials (their
// relative permeabilities by MAT_ID from 1; above 1 is magnetic) and its
// gap material, the solution of its one
// step, then B at the centre of every total-region element and the values
// of every gap.
void read_back_fields(const std::string &directory, const std::vector<double> &mu_r,
                      double gap_mu_r) {
   static GapProperty                property = {};
   static _SMAT_PROPERTY             smat = {};
   static std::vector<_MAT_PROPERTY>   table;
   static std::vector<_LinearProperty> mu;
   property = {gap_mu_r * MU0, THICK};
   smat.id = 21, smat.type = 3, smat.prop.gap_prop = &property;
   table.assign(mu_r.size(), _MAT_PROPERTY{});
   mu.assign(mu_r.size(), _LinearProperty{});
   for (size_t k = 0; k < mu_r.size(); k++) {
      mu[k].kind = 1, mu[k].value.real = mu_r[k] * MU0;
      table[k].id = (int)k + 1;
      table[k].flags = mu_r[k] != 1.0 ? MAT_MAGNETIC : 0;
      table[k].magnetic_property = create_Magnetic_Property(MAGNETIC_LINEAR);
      table[k].magnetic_property->parameter = &mu[k];
   }
   reset_mesh_settings();
   run_directory = directory.c_str();
   ffile_set();
   prepare_element_kinds();
   mat_properties = table.data(), no_mat_properties = (int)table.size();
   smat_properties = &smat, no_smat_properties = 1;
   static _CIRCUIT_PARM parm = {};
   _FIELD_SOURCE *coil = allocate_field_source();
   coil->series_no = 1;
   coil->source_type = COIL_SOURCE;
   coil->circuit_parm = &parm;
   // The frame's winding runs on a current-driven supply, PS_ID 1.
   static _POWER_SUPPLY supply = {};
   supply.id = 1;
   circuit.no_power_supplies = 1;
   circuit.power_supplies = &supply;
   circuit.on = 1;
   global_model = set_meshed_model();
   input_mesh_file(global_model);
   ffile_open(ffile_potentials, "r");
   input_potentials(ffile_potentials);
   ffile_close(ffile_potentials);
   _FFILE *file = ffile_create("solutions", BINARY_FILE);
   ffile_open(file, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
   int moving = 0, count = 0;
   read_moving_source_words(file, &moving, &count);
   std::vector<double> x((size_t)header.total_no_unknowns);
   int32_t step = 0;
   double  time = 0;
   blocked_read(&step, sizeof step, 1, file);
   blocked_read(&time, sizeof time, 1, file);
   blocked_read(x.data(), sizeof(double), x.size(), file);
   solution = x.data();
   FILE *out = fopen((directory + "total_region_B").c_str(), "w");
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->rgn != 0) continue;
      double        B[3];
      const double *c = e->type->center;
      B_in_a_v_element(e, c[0], c[1], c[2], B);
      fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g\n", e->center[0], e->center[1],
              e->center[2], B[0], B[1], B[2]);
   }
   fclose(out);
   write_gap_values(directory, gap_mu_r);
}

// The element numbers of a NASTRAN mesh's quadrilaterals, in file order.
std::vector<int> quadrilateral_numbers(const std::string &mesh) {
   std::istringstream in(mesh);
   std::string        line, card;
   std::vector<int>   numbers;
   while (std::getline(in, line)) {
      std::istringstream fields(line);
      int                number = 0;
      if (fields >> card >> number && card == "CQUAD4") numbers.push_back(number);
   }
   return numbers;
}

COLUMN_RUN run_model(const std::string &input, const std::string &mesh,
                     const std::vector<double> &mu_r, double gap_mu_r) {
   COLUMN_RUN       r;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom.nas"), mesh);
   r.failure = run_program(dir.path());
   if (!r.failure.empty()) {
      r.failure += read_whole_file(dir.file("check")).substr(0, 3000);
      return r;
   }
   const std::string directory = dir.path();
   r.magnetic = read_whole_file(dir.file("magnetic"));
   const ChildResult child = run_in_child([&] { read_back_fields(directory, mu_r, gap_mu_r); });
   if (child.status != 0) {
      r.failure = "read back: " + child.err;
      return r;
   }
   std::istringstream field(read_whole_file(directory + "total_region_B"));
   ELEMENT_B e = {};
   while (field >> e.centre[0] >> e.centre[1] >> e.centre[2] >> e.B[0] >> e.B[1] >> e.B[2])
      r.field.push_back(e);
   std::istringstream in(read_whole_file(directory + "gap_B"));
   GAP_B g;
   while (in >> g.centre[0] >> g.centre[1] >> g.centre[2] >> g.B[0] >> g.B[1] >> g.B[2] >>
          g.below[0] >> g.below[1] >> g.below[2] >> g.above[0] >> g.above[1] >> g.above[2] >>
          g.energy >> g.closed_form >> g.force[0] >> g.force[1] >> g.force[2] >> g.area)
      r.gaps.push_back(g);
   return r;
}

COLUMN_RUN run_column(LAYER layer, bool gap, double gap_mu_r = 1.0) {
   return run_model(control_input(layer, gap, gap_mu_r), column_mesh(gap),
                    {1000.0, 1.0, layer == IRON_LAYER ? 1000.0 : 1.0}, gap_mu_r);
}

// Mean B_z of the iron elements next to the axis.
double column_B(const COLUMN_RUN &r, double z_low, double z_high) {
   double sum = 0.0;
   int    count = 0;
   for (const ELEMENT_B &e : r.field)
      if (std::fabs(e.centre[0]) < 0.005 && std::fabs(e.centre[1]) < 0.005 &&
          e.centre[2] > z_low && e.centre[2] < z_high)
         sum += e.B[2], count++;
   return count > 0 ? sum / count : 0.0;
}


// The frame: an iron ring (mu_r 5000) of 20 x 20 mm section in the x-z
// plane, legs at x = 0 and x = 80 mm, yokes at z = -40 and 40 mm (mean
// path 0.32 m), in reduced-potential air. A winding of NI goes round the
// left leg; the right leg is cut at z = 0 by the 1 mm layer. Cells of
// 10 mm in the core, graded air to walls 0.3 m out.
const double FRAME_MU_R = 5000.0, FRAME_NI = 1000.0, POLE_AREA = 0.02 * 0.02;

// The frame's mesh, "gmsh/gap_frame.nas": materials 1 iron, 2 air
// (reduced potential), 3 the layer; the gap quadrilaterals (SMAT 21,
// normal +z) lie on z = 0 under the layer. Without the gap they are left
// out.
std::string frame_mesh(bool gap) { return fixture_mesh("gap_frame.nas", gap); }

// The winding: one loop of NI, radius 17.5 mm, round the left leg at z = 0;
// the gap elements THICK thick unless a test says otherwise.
std::string frame_input(LAYER layer, bool gap, double thick = THICK) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   cards.iccg_conv = "1.e-10";
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "\n1.e-10 1.1 10.0 100 0 0 0 0 0\n", "\n1.e-10 1.1 1000.0 100000 0 0 0 0 0\n");
   std::ostringstream m;
   m.precision(17);
   m << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 "
     << (gap ? 1 : 0) << "\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 0 " << FRAME_MU_R << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "3 0 0 0 " << (layer == IRON_LAYER ? FRAME_MU_R : 1.0) << " 0 0 0 0 0\n";
   if (gap) m << "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n21 2 0 1 " << thick << "\n";
   return s + m.str() + static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.0175 0 0 0\n");
}

COLUMN_RUN run_frame(LAYER layer, bool gap) {
   return run_model(frame_input(layer, gap), frame_mesh(gap),
                    {FRAME_MU_R, 1.0, layer == IRON_LAYER ? FRAME_MU_R : 1.0}, 1.0);
}

// The mean |B_z| of the layer's elements round the right leg's axis
// (within one cell of it), at the middle of the layer.
double gap_centre_B(const COLUMN_RUN &r, double cell) {
   double sum = 0.0;
   int    count = 0;
   for (const ELEMENT_B &e : r.field)
      if (std::fabs(e.centre[2] - THICK / 2) < 1e-9 && std::fabs(e.centre[0] - 0.08) < cell &&
          std::fabs(e.centre[1]) < cell)
         sum += std::fabs(e.B[2]), count++;
   return count > 0 ? sum / count : 0.0;
}

}  // namespace

TEST(GapRun, GapElementsStandForTheMeshedAirLayer) {
   const COLUMN_RUN solid = run_column(IRON_LAYER, false);
   const COLUMN_RUN meshed = run_column(AIR_LAYER, false);
   const COLUMN_RUN gapped = run_column(IRON_LAYER, true);
   ASSERT_EQ(solid.failure, "");
   ASSERT_EQ(meshed.failure, "");
   ASSERT_EQ(gapped.failure, "");
   ASSERT_EQ(gapped.gaps.size(), 16u);
   const double b_solid = column_B(solid, -0.05, 0.05), b_meshed = column_B(meshed, -0.05, 0.05),
                b_gapped = column_B(gapped, -0.05, 0.05);
   std::printf("column B: solid %.6f, meshed air layer %.6f, gap elements %.6f T\n", b_solid,
               b_meshed, b_gapped);
   // The gap matters, and it is the meshed layer's gap.
   EXPECT_LT(b_meshed, 0.95 * b_solid);
   EXPECT_NEAR(b_gapped, b_meshed, 0.01 * (b_solid - b_meshed));
   // The post file holds the gaps beside the 704 volume elements, numbered
   // as their surface elements, with the gap's own B.
   const auto records = block_records(gapped.magnetic, "EVAL   3");
   ASSERT_EQ(records.size(), 704u + 16u);
   const std::vector<int> quads = quadrilateral_numbers(column_mesh(true));
   ASSERT_EQ(quads.size(), 16u);
   for (int k = 0; k < 16; k++) {
      const auto found = records.find(quads[k]);
      ASSERT_NE(found, records.end()) << k;
      ASSERT_GE(found->second.size(), 4u);
      EXPECT_NEAR(found->second[2], gapped.gaps[k].B[2], 1e-5 * std::fabs(gapped.gaps[k].B[2]));
   }
   for (const GAP_B &g : gapped.gaps) {
      // The flux crosses normally and is that of both sides.
      EXPECT_EQ(g.B[0], 0.0);
      EXPECT_EQ(g.B[1], 0.0);
      EXPECT_NEAR(g.below[2], g.B[2], 1e-10 * std::fabs(g.B[2]));
      EXPECT_NEAR(g.above[2], g.B[2], 1e-10 * std::fabs(g.B[2]));
      EXPECT_NEAR(g.energy, g.closed_form, 1e-9 * g.closed_form);
   }
}

// MU 4 divides the gap's energy at a given flux by four.
TEST(GapRun, GapPermeabilityDividesItsEnergy) {
   const COLUMN_RUN gapped = run_column(IRON_LAYER, true, 4.0);
   ASSERT_EQ(gapped.failure, "");
   ASSERT_EQ(gapped.gaps.size(), 16u);
   for (const GAP_B &g : gapped.gaps) EXPECT_NEAR(g.energy, g.closed_form, 1e-9 * g.closed_form);
}

// A gap between iron and a non-magnetic element is no gap: the solution is
// that of the same mesh without it.
TEST(GapRun, AGapNextToAirAddsNothing) {
   const COLUMN_RUN meshed = run_column(AIR_LAYER, false);
   const COLUMN_RUN gapped = run_column(AIR_LAYER, true, 1.0);
   ASSERT_EQ(meshed.failure, "");
   ASSERT_EQ(gapped.failure, "");
   ASSERT_EQ(meshed.field.size(), gapped.field.size());
   for (size_t k = 0; k < meshed.field.size(); k++)
      for (int c = 0; c < 3; c++)
         EXPECT_NEAR(gapped.field[k].B[c], meshed.field[k].B[c], 1e-12 * SOURCE_B) << k;
}

// Pre-processing and matrices in one job, the solve in a second: the same
// solution, bit for bit, as one job doing all.
TEST(GapRun, TwoJobsSolveAsOne) {
   const std::string input = control_input(IRON_LAYER, true, 1.0);
   const std::string mesh = column_mesh(true);
   ScratchDirectory  one, two;
   for (const ScratchDirectory *dir : {&one, &two}) {
      write_whole_file(dir->file("pre_geom.nas"), mesh);
      write_whole_file(dir->file("input"), input);
   }
   ASSERT_EQ(run_program(one.path()), "");
   const std::string first =
       replaced(input, "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n0 0\n");
   const std::string second =
       replaced(input, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n",
                "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n");
   write_whole_file(two.file("input"), first);
   ASSERT_EQ(run_program(two.path()), "");
   write_whole_file(two.file("input"), second);
   ASSERT_EQ(run_program(two.path()), "");
   const std::string solutions = read_whole_file(one.file("solutions"));
   ASSERT_GT(solutions.size(), 100u);
   EXPECT_TRUE(solutions == read_whole_file(two.file("solutions")));
}

namespace {

// ---- the gaps in the spectrum of a period

// The column in the field of the UNIF source B0 cos(2 pi t / 4 s + phase),
// at the static steps t = 1 .. 4 (one period, four samples), with the
// post card's AVERAGE and POST_FFT (and the period's frequency after it).
std::string sampled_column_input(double phase, int average, int post_fft) {
   std::string s = control_input(IRON_LAYER, true, 1.0);
   s = replaced(s, "* CYCLE_OPTION *\n1 0.0 1.0 ", "* CYCLE_OPTION *\n4 0.0 1.0 ");
   // The spectrum takes the four steps as one interval.
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                std::string("* CONT *\n1 4 ") + (post_fft != 0 ? "4" : "1") + " 0 0 0 0\n");
   std::string post = "COIL_OPTION * POST_FFT *\n2 1 0 0 " + std::to_string(average) + " 1 0 0 0 " +
                      std::to_string(post_fft) + "\n";
   if (post_fft != 0) post += "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n0.25 0\n";
   s = replaced(s, "COIL_OPTION * POST_FFT *\n2 1 0 0 0 0 0 0 0 0\n", post);
   std::ostringstream cosine;
   cosine.precision(17);
   cosine << "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1 4 "
          << phase << "\n";
   return replaced(s,
                   "* TIME_ID * OPTION *\n1 0\n"
                   "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                   "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
                   cosine.str());
}

// The records of every element block ("EVAL   3") of a post file, in order.
std::vector<std::map<int, std::vector<double>>> element_blocks(const std::string &text) {
   std::vector<std::map<int, std::vector<double>>> blocks;
   for (size_t at = text.find("EVAL   3"); at != std::string::npos;
        at = text.find("EVAL   3", at + 8))
      blocks.push_back(block_records(text.substr(at), "EVAL   3"));
   return blocks;
}

}  // namespace

// The spectrum of a period holds each gap's |B| beside the volume
// elements': order 1 of a field that follows the source's cosine is
// sqrt(|B(t1)|^2 + |B(t2)|^2) of two steps a quarter period apart, as the
// magnetic post file of the same steps gives them, and order 0 is 0.
TEST(GapRun, SpectrumOfAPeriodCarriesTheGapFluxDensity) {
   const std::vector<int> quads = quadrilateral_numbers(column_mesh(true));
   ASSERT_EQ(quads.size(), 16u);
   for (double phase : {0.0, -90.0, 30.0}) {
      SCOPED_TRACE(phase);
      ScratchDirectory dir;
      write_whole_file(dir.file("pre_geom.nas"), column_mesh(true));
      write_whole_file(dir.file("input"), sampled_column_input(phase, 0, 0));
      ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
      const auto steps = element_blocks(read_whole_file(dir.file("magnetic")));
      ASSERT_EQ(steps.size(), 4u);
      const std::string spectrum_job = replaced(
          replaced(sampled_column_input(phase, 1, 1), "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n",
                   "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n"),
          "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n", "* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n");
      write_whole_file(dir.file("input"), spectrum_job);
      ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
      const auto orders = element_blocks(read_whole_file(dir.file("magnetic")));
      ASSERT_EQ(orders.size(), 2u);
      for (const auto &order : orders) EXPECT_EQ(order.size(), 704u + 16u);
      double largest = 0.0;
      for (int q : quads) {
         SCOPED_TRACE(q);
         const auto at_t1 = steps[0].find(q), at_t2 = steps[1].find(q);
         const auto zero = orders[0].find(q), one = orders[1].find(q);
         ASSERT_TRUE(at_t1 != steps[0].end() && at_t2 != steps[1].end());
         ASSERT_TRUE(zero != orders[0].end() && one != orders[1].end());
         ASSERT_EQ(at_t1->second.size(), 4u);
         ASSERT_EQ(one->second.size(), 1u);
         const double expected = std::hypot(at_t1->second[3], at_t2->second[3]);
         EXPECT_NEAR(one->second[0], expected, 1e-7 * expected);
         EXPECT_LE(zero->second[0], 1e-9 * expected);
         largest = std::fmax(largest, expected);
      }
      EXPECT_GT(largest, 0.5 * SOURCE_B);
   }
}

// The frame driven by its winding: the gap's flux density is that of the
// magnetic circuit, the gap elements give the meshed gap's, and the force
// the gap passes to its pole face is B^2 A / (2 mu0) of its own B.
TEST(GapRun, FrameGapOfTheMagneticCircuit) {
   // Cells of 10 mm keep the test quick; 5 mm cells give 1.158 T with
   // the gap elements and 1.159 T with the meshed gap: the leakage across
   // the window and the fringing round the gap, resolved better, take
   // flux from it.
   const double cell = 0.01;
   const COLUMN_RUN meshed = run_frame(AIR_LAYER, false);
   const COLUMN_RUN gapped = run_frame(IRON_LAYER, true);
   ASSERT_EQ(meshed.failure, "");
   ASSERT_EQ(gapped.failure, "");
   ASSERT_FALSE(gapped.gaps.empty());
   const double circuit = MU0 * FRAME_NI / (THICK + 0.32 / FRAME_MU_R);
   double centre = 0.0, flux = 0.0, force = 0.0, area = 0.0;
   for (const GAP_B &g : gapped.gaps) {
      if (std::fabs(g.centre[0] - 0.08) < cell && std::fabs(g.centre[1]) < cell)
         centre += std::fabs(g.B[2]) / 4;
      flux += g.B[2] * g.area, area += g.area, force += g.force[2];
   }
   const double mean = std::fabs(flux) / area, meshed_centre = gap_centre_B(meshed, cell);
   const double pull = centre * centre * POLE_AREA / (2 * MU0);
   std::printf("frame gap B: circuit %.4f, gap elements centre %.4f mean %.4f, meshed gap centre %.4f T;"
               " pole face force %.2f N, B^2 A/(2 mu0) %.2f N\n",
               circuit, centre, mean, meshed_centre, force, pull);
   EXPECT_NEAR(area, POLE_AREA, 1e-12);
   EXPECT_NEAR(centre, circuit, 0.05 * circuit);
   EXPECT_NEAR(centre, meshed_centre, 0.02 * meshed_centre);
   EXPECT_NEAR(std::fabs(force), pull, 0.03 * pull);
}

namespace {

// The ring of "gmsh/gap_ring.nas": section 0.048 <= r <= 0.052 m by 4 mm,
// conductivity 1e6 S/m, in a uniform axial field of 0.01 T at 50 Hz. The
// skin depth (71 mm) and the ring's own reactance (about 3e-3 of its
// resistance) are far from mattering.
const double RING_SIGMA = 1.0e6, RING_B0 = 0.01, RING_FREQUENCY = 50.0;

// The one-cycle mean loss of the closed ring: J = sigma omega B0 r / 2 in
// amplitude, so P = sigma omega^2 B0^2 / 8 * h 2 pi (b^4 - a^4) / 4.
double closed_ring_loss() {
   const double omega = 2 * M_PI * RING_FREQUENCY, a = 0.048, b = 0.052, h = 0.004;
   return RING_SIGMA * omega * omega * RING_B0 * RING_B0 / 8 * h * 2 * M_PI *
          (std::pow(b, 4) - std::pow(a, 4)) / 4;
}

// An AC job on the ring: the conductor in total potential, the air
// reduced, the UNIF field on a sinusoid of the run's frequency, the
// one-cycle Joule loss filed in "output.json". With the cut, SMAT 21 is a
// gap of no thickness.
std::string ring_input(bool cut) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n1 0 0 0",
                "MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n0 0 1 0");
   const size_t steps = s.find("* NO_STEPS *");
   const size_t mesh = s.find("* INPUT_MESH_FILE *");
   s.replace(steps, mesh - steps,
             "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n0 1 1 0 1 0 0 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n");
   std::ostringstream m;
   m << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 "
     << (cut ? 1 : 0) << "\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << RING_SIGMA << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";
   if (cut) m << "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n21 2 0 1 0\n";
   std::string closing = static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0 0 " +
                                                  std::to_string(RING_B0) + " 0\n");
   const size_t option = closing.find("* TIME_ID * OPTION *");
   const size_t curves = closing.find("* NO_CURVES *");
   closing.replace(option, curves - option,
                   "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n"
                   "1.0 0.02 0\n");
   return s + m.str() + closing;
}

// The ring's one-cycle loss, or NaN with the failure reported.
double ring_loss(bool cut) {
   std::string mesh = read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/gap_ring.nas");
   if (!cut) {
      std::istringstream in(mesh);
      std::string        line, kept;
      while (std::getline(in, line))
         if (line.rfind("CTRIA3", 0) != 0) kept += line + "\n";
      mesh = kept;
   }
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), ring_input(cut));
   write_whole_file(dir.file("pre_geom.nas"), mesh);
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 3000);
   const std::vector<double> loss =
       json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   return failure.empty() && loss.size() == 1 ? loss[0] : NAN;
}

}  // namespace

// The closed ring loses what its induced field drives; cut by a gap
// surface of no thickness, it is open and carries next to no current. The
// run keeps the tree gauge and the potential card's default, which leaves
// the electric potential out: the cut must still insulate (it carried
// forty times the closed ring's loss when the gap gave a potential only to
// its own nodes beside the tree).
TEST(GapRun, ARadialCutOpensAConductingRingInAnAcField) {
   const double closed = ring_loss(false), cut = ring_loss(true), exact = closed_ring_loss();
   std::printf("ring one-cycle loss: closed %.6e W (closed form %.6e W), cut %.3e W\n", closed,
               exact, cut);
   EXPECT_NEAR(closed, exact, 0.05 * exact);
   EXPECT_GE(cut, 0.0);
   EXPECT_LE(cut, 0.01 * closed);
}

namespace {

// The frame with its gap elements THICK thick, the whole mesh's nodal
// forces printed by material and for the regions of the layer (1) and the
// frame (2) ("output", "output.json"), and B of every element and gap in
// the "magnetic" post file.
struct FRAME_FORCE_RUN {
   std::string                        failure;
   std::array<double, 3>              layer_force = {}, frame_force = {};   // MAT 3, MAT 1
   std::map<int, std::vector<double>> B;   // by element; the gaps are 1..4
   std::string                        json;   // "output.json"
};

std::array<double, 3> region_force(const std::string &listing, const char *row) {
   const size_t table = listing.find("***   Total NODAL Forces and Torques");
   std::array<double, 3> F = {NAN, NAN, NAN};
   if (table == std::string::npos) return F;
   const std::vector<double> v = row_after(listing.substr(table), row, 3);
   for (size_t c = 0; c < v.size() && c < 3; c++) F[c] = v[c];
   return F;
}

FRAME_FORCE_RUN run_frame_forces(double thick) {
   std::string input = frame_input(IRON_LAYER, true, thick);
   input = replaced(input, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                    "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 2 0 0\n"
                    "* NO_FORCE_REGIONS *\n2\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n3\n"
                    "* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n");
   input = replaced(input, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                    "COIL_OPTION * POST_FFT *\n2 1 0 0 0 0 0 0 0 0\n");
   input = replaced(input, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                    "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   FRAME_FORCE_RUN  r;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom.nas"), frame_mesh(true));
   r.failure = run_program(dir.path());
   if (!r.failure.empty()) return r;
   const std::string listing = read_whole_file(dir.file("output"));
   r.layer_force = region_force(listing, "   MAT       3");
   r.frame_force = region_force(listing, "   MAT       1");
   r.B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   r.json = read_whole_file(dir.file("output.json"));
   return r;
}

// The volumes and materials of the bricks of a NASTRAN mesh (GRID* and
// CHEXA cards as gmsh writes them), by element number.
struct BRICK {
   int    material;
   double volume;
};
std::map<int, BRICK> bricks_of(const std::string &mesh) {
   std::istringstream                  in(mesh);
   std::vector<std::string>            lines;
   for (std::string line; std::getline(in, line);) lines.push_back(line);
   std::map<int, std::array<double, 3>> nodes;
   std::map<int, BRICK>                bricks;
   auto field = [](const std::string &line, size_t at, size_t width) {
      return line.size() > at ? line.substr(at, width) : std::string();
   };
   for (size_t k = 0; k + 1 < lines.size(); k++) {
      const std::string &l = lines[k];
      if (l.rfind("GRID*", 0) == 0)
         nodes[std::stoi(field(l, 8, 16))] = {std::stod(field(l, 40, 16)), std::stod(field(l, 56, 16)),
                                             std::stod(field(lines[k + 1], 8, 16))};
      if (l.rfind("CHEXA", 0) != 0) continue;
      std::vector<int> n;
      for (size_t at = 24; at < 72; at += 8) n.push_back(std::stoi(field(l, at, 8)));
      for (size_t at = 8; at < 24; at += 8) n.push_back(std::stoi(field(lines[k + 1], at, 8)));
      double volume = 1.0;
      for (int c = 0; c < 3; c++) {
         double low = INFINITY, high = -INFINITY;
         for (int node : n) low = std::min(low, nodes.at(node)[c]), high = std::max(high, nodes.at(node)[c]);
         volume *= high - low;
      }
      bricks[std::stoi(field(l, 8, 8))] = {std::stoi(field(l, 16, 8)), volume};
   }
   return bricks;
}

// The field energy of a frame run: B^2 V / (2 mu) of every brick with the B
// at its centre, and B^2 t A / (2 mu0) of every gap element (its B is
// uniform). The coil's own field, badly sampled near its filament, is the
// same in every run and drops out of a difference.
double field_energy(const FRAME_FORCE_RUN &r, const std::map<int, BRICK> &bricks, double thick) {
   const double mu_r[] = {0.0, FRAME_MU_R, 1.0, FRAME_MU_R};
   double       W = 0.0;
   for (const auto &[number, b] : r.B) {
      const double B2 = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
      const auto   brick = bricks.find(number);
      if (brick != bricks.end()) W += B2 * brick->second.volume / (2 * MU0 * mu_r[brick->second.material]);
      else W += B2 * thick * POLE_AREA / 4 / (2 * MU0);   // one of the four gap elements
   }
   return W;
}

double mean_gap_B2(const FRAME_FORCE_RUN &r) {
   double sum = 0.0;
   for (int g = 1; g <= 4; g++) {
      const auto found = r.B.find(g);
      EXPECT_NE(found, r.B.end()) << "gap " << g << " of " << r.B.size() << " records";
      if (found == r.B.end() || found->second.size() < 3) return NAN;
      sum += found->second[2] * found->second[2] / 4;
   }
   return sum;
}

}  // namespace

// The whole mesh's nodal forces: the layer above the gap (the side its
// normal points into) is pulled down onto the gap and the frame below it
// up, each by B^2 A / (2 mu0) of the gap's flux density; the pole face's
// rim, on the interface with the reduced-potential air, keeps its share
// (it was dropped there, and the layer felt a quarter of the pull). The
// same pull follows by virtual work: at constant current it is the rate of
// change of the field energy with the gap's width.
TEST(GapRun, FrameGapPullsItsPoleFacesTogetherAsVirtualWorkSays) {
   const double          narrow = 0.9 * THICK, wide = 1.1 * THICK;
   const FRAME_FORCE_RUN r = run_frame_forces(THICK);
   ASSERT_EQ(r.failure, "");
   const double pull = mean_gap_B2(r) * POLE_AREA / (2 * MU0);
   std::printf("frame gap pull: layer %.3f N, frame %.3f N, B^2 A/(2 mu0) %.3f N\n",
               r.layer_force[2], r.frame_force[2], pull);
   EXPECT_LT(r.layer_force[2], 0.0);
   EXPECT_NEAR(r.layer_force[2], -pull, 0.03 * pull);
   EXPECT_NEAR(r.frame_force[2], pull, 0.03 * pull);

   const FRAME_FORCE_RUN n = run_frame_forces(narrow), w = run_frame_forces(wide);
   ASSERT_EQ(n.failure, "");
   ASSERT_EQ(w.failure, "");
   const std::map<int, BRICK> bricks = bricks_of(frame_mesh(true));
   ASSERT_EQ(bricks.size(), 5320u);
   // dW'/dt at constant current, and W' = W in linear materials: negative,
   // the gap pulls itself shut.
   const double virtual_work =
       (field_energy(w, bricks, wide) - field_energy(n, bricks, narrow)) / (wide - narrow);
   std::printf("virtual work: dW/dt %.3f N\n", virtual_work);
   EXPECT_NEAR(virtual_work, -pull, 0.03 * pull);
   EXPECT_NEAR(r.layer_force[2], virtual_work, 0.03 * pull);
}

namespace {

// count numbers of "output.json" after the first key after start, brackets
// and commas skipped; fewer when the document ends or holds no such key.
std::vector<double> json_numbers(const std::string &json, const std::string &start,
                                 const std::string &key, size_t count) {
   std::vector<double> v;
   const size_t        from = json.find(start);
   size_t              p = from == std::string::npos ? from : json.find(key, from);
   if (p == std::string::npos) return v;
   for (p += key.size(); p < json.size() && v.size() < count;) {
      if (std::string("[], ").find(json[p]) != std::string::npos) {
         p++;
         continue;
      }
      char        *end = nullptr;
      const double x = std::strtod(json.c_str() + p, &end);
      if (end == json.c_str() + p) break;
      v.push_back(x);
      p = (size_t)(end - json.c_str());
   }
   return v;
}

}  // namespace

// The nodal-force regions of the layer and of the frame are pulled onto
// the gap as the whole mesh's forces pull those materials: B^2 A / (2 mu0)
// of the gap's flux density, the rim nodes' share included (the region sum
// lost it where the two faces share their rim, and the layer felt a quarter
// of the pull). The region sums the whole nodal force at the nodes the
// layer shares with the frame, where the whole mesh shares it out by
// volume: the two agree to the small force those iron-to-iron nodes carry.
TEST(GapRun, FrameGapPullsTheLayerAndFrameRegionsAsTheWholeMeshPullsTheirMaterials) {
   const FRAME_FORCE_RUN r = run_frame_forces(THICK);
   ASSERT_EQ(r.failure, "");
   const double              pull = mean_gap_B2(r) * POLE_AREA / (2 * MU0);
   const std::vector<double> regions = json_numbers(r.json, "\"FORCE_NODAL\"", "\"REGION\":", 12);
   const std::vector<double> layer = json_numbers(r.json, "\"FORCE_NODAL\"", "\"3\":", 6);
   const std::vector<double> frame = json_numbers(r.json, "\"FORCE_NODAL\"", "\"1\":", 6);
   ASSERT_EQ(regions.size(), 12u) << r.json;
   ASSERT_EQ(layer.size(), 6u) << r.json;
   ASSERT_EQ(frame.size(), 6u) << r.json;
   std::printf("frame gap region pull: layer %.6f N (material %.6f N), frame %.6f N (material "
               "%.6f N), B^2 A/(2 mu0) %.6f N\n",
               regions[2], layer[2], regions[8], frame[2], pull);
   EXPECT_NEAR(regions[2], -pull, 0.03 * pull);
   EXPECT_NEAR(regions[8], pull, 0.03 * pull);
   EXPECT_NEAR(regions[2], layer[2], 0.002 * pull);
   EXPECT_NEAR(regions[8], frame[2], 0.002 * pull);
   // The pull is along the leg: no sideways force worth the name.
   for (int c : {0, 1}) {
      EXPECT_LT(std::fabs(regions[c]), 0.005 * pull) << c;
      EXPECT_LT(std::fabs(regions[6 + c]), 0.005 * pull) << c;
   }
}
