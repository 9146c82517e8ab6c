// Thin elements through the real program: a plate one hexahedron thick in
// a uniform field. Its long edge pairs across each side face form one
// group apiece, each with one unknown after all others, and the field
// stays B0; a criterion no element meets gives the run without, bit for
// bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

// The plate |x|, |y| <= 0.05 m, |z| <= 0.001 m in 4 x 4 x 1 hexahedra
// (material 1, total potential) in air to 0.2 m (material 2, reduced).
KORVA_BRICKS plate() {
   KORVA_BRICKS m;
   m.x = m.y = {-0.2, -0.05, -0.025, 0.0, 0.025, 0.05, 0.2};
   m.z = {-0.2, -0.001, 0.001, 0.2};
   m.material = [](int i, int j, int k) { return i >= 1 && i <= 4 && j >= 1 && j <= 4 && k == 1 ? 1 : 2; };
   return m;
}

// THIN_ELEM 0, or 1 with the criterion.
std::string control_input(double criterion) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.input_mesh_file = 2;
   std::ostringstream s;
   s << static_run_leading_cards(cards)
     << NO_PERIODIC_CARDS << material_cards(2, "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n");
   if (criterion > 0) s << "* THIN_CRITERION * NO_MAT_IDS *\n" << criterion << " 1\n* MAT_IDS *\n1\n";
   s << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0.3 -0.2 1.0 0\n");
   std::string text = s.str();
   // Without renumbering (RENUMBERING -1) the numbers stay in numbering order.
   const std::string gauge = "\n-1 1 1 0 0 0\n";
   text.replace(text.find(gauge), gauge.size(), "\n-1 1 -1 0 0 0\n");
   if (criterion > 0) {
      const std::string order = "\n1 1 0 0 0 0 1 0\n";
      text.replace(text.find(order), order.size(), "\n1 1 0 0 0 1 1 0\n");
   }
   return text;
}

struct THIN_RUN {
   std::vector<ELEMENT_B> field;
   int unknowns = -1;
   int edges_with_two_terms = -1;     // two edge unknowns: its own and its group's
   int smallest_second_unknown = -1;
};

THIN_RUN run(double criterion, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(criterion));
   write_whole_file(dir.file("pre_geom"), plate().text());
   THIN_RUN r;
   *failure = run_program(dir.path());
   if (!failure->empty()) return r;
   r.field = total_region_B(dir.path(), failure);
   const ChildResult child = run_in_child([&] {
      read_back_model(dir.path());
      int two = 0, smallest = -1;
      for (int k = 0; k < no_edges; k++) {
         const _POTENTIAL *p = edges[k].potential;
         int edge_terms = 0;
         for (int v = 0; p != nullptr && v < p->no_variables; v++) {
            if (p->variables[v].type != A_EDGE || ++edge_terms < 2) continue;
            two++;
            const int u = p->variables[v].unknown;
            if (smallest < 0 || u < smallest) smallest = u;
         }
      }
      FILE *out = fopen((dir.path() + "counts").c_str(), "w");
      fprintf(out, "%d %d %d\n", no_unknowns, two, smallest);
      fclose(out);
   });
   if (child.status != 0) *failure += "counts: " + child.err;
   std::istringstream in(read_whole_file(dir.path() + "counts"));
   in >> r.unknowns >> r.edges_with_two_terms >> r.smallest_second_unknown;
   return r;
}

TEST(ThinElementsRun, SideFacesOfAPlateShareOneUnknownEach) {
   std::string failure;
   const THIN_RUN plain = run(0, &failure);
   ASSERT_EQ(failure, "");
   const THIN_RUN thin = run(5.0, &failure);   // 25 mm against 2 mm
   ASSERT_EQ(failure, "");
   const THIN_RUN none = run(20.0, &failure);   // no element is that thin
   ASSERT_EQ(failure, "");
   // Vertical faces of the 4 x 4 plate: 5 x 4 across x and 4 x 5 across y.
   EXPECT_EQ(thin.unknowns - plain.unknowns, 40);
   EXPECT_EQ(thin.edges_with_two_terms, 80);   // top and bottom edge of each face
   EXPECT_EQ(thin.smallest_second_unknown, plain.unknowns + 1);
   ASSERT_FALSE(thin.field.empty());
   for (const ELEMENT_B &e : thin.field)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(e.B[c], B0[c], 1e-6);
   EXPECT_EQ(none.unknowns, plain.unknowns);
   ASSERT_EQ(none.field.size(), plain.field.size());
   for (size_t k = 0; k < plain.field.size(); k++) EXPECT_EQ(none.field[k].B, plain.field[k].B);
}

// ---- a strip in an AC field along it, periodic along the field ------------------

// The strip |y| <= W, |z| <= d/2, one period 0.05 m long in x (two cells),
// its y divisions drawn together at its edges where the currents turn, one
// hexahedron thick; material 1 (total potential, sigma) in air (material
// 2, reduced) to 0.2 m.
const double W = 0.05, d = 0.002, period = 0.05, sigma = 1.0e6, B_peak = 1.0e-3, f = 50.0;

KORVA_BRICKS strip(int no_y_cells) {
   KORVA_BRICKS m;
   m.x = {-period / 2, 0.0, period / 2};
   m.y = {-0.2, -0.1};
   for (int j = 0; j <= no_y_cells; j++)
      m.y.push_back(j == no_y_cells / 2 ? 0.0 : -W * std::cos(M_PI * j / no_y_cells));
   m.y.insert(m.y.end(), {0.1, 0.2});
   m.z = {-0.2, -0.05, -0.01, -d / 2, d / 2, 0.01, 0.05, 0.2};
   const int last_plate_cell = no_y_cells + 1;
   m.material = [last_plate_cell](int, int j, int k) {
      return j >= 2 && j <= last_plate_cell && k == 3 ? 1 : 2;
   };
   return m;
}

// The first periodic condition: the translation and whether the far side
// takes the opposite sign.
struct PERIOD {
   double dx, dz;
   int anti;
};
const PERIOD along_x = {period, 0.0, 0};

// AC at f with the one-cycle Joule loss filed; the periodic condition;
// THIN_ELEM with the criterion when it is above 0.
std::string strip_input(double criterion, const PERIOD &cyclic = along_x) {
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n"
        "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
        "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 1 0 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 0 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * "
        "PARALLEL_OPTION *\n1 1 0 0 0 "
     << (criterion > 0 ? 1 : 0) << " 1 0\n"
     << "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * "
        "THETA_MOTION * MAX_ITERATIONS *\n1.e-12 1.1 10.0 100 0 0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * "
        "DELTA_A * NON_LINEAR_METHOD *\n1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* FREQUENCY *\n" << f << " 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n"
        "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * "
        "POST_COORDINATE * COIL_OPTION * POST_FFT *\n0 1 1 0 1 0 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * "
        "IRON_LOSS * E * COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * "
        "SLIDE_OPTION *\n1 "
     << cyclic.anti << " 0 0 0 0 0 0\n*   DX(m) *   DY(m) *   DZ(m) *\n"
     << cyclic.dx << " 0 " << cyclic.dz << "\n"
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * "
        "SIGMA_DEPEND_ID * EPS *\n1 0 0 "
     << sigma << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n";
   if (criterion > 0)
      s << "* THIN_CRITERION * NO_MAT_IDS *\n" << criterion << " 1\n* MAT_IDS *\n1\n";
   s << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nUNIF " << B_peak << " 0 0 0\nEND\n* END *\nEND\n"
        "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
        "*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1.0 " << 1.0 / f << " 0\n"
        "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
        "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n";
   return s.str();
}

struct STRIP_RUN {
   double loss = NAN;   // W, one-cycle average
   int unknowns = -1;   // as the listing prints them
};

STRIP_RUN run_files(const std::string &input, const std::string &mesh, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), mesh);
   STRIP_RUN r;
   *failure = run_program(dir.path());
   if (!failure->empty()) return r;
   const std::vector<double> loss =
       json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "TOTAL");
   if (loss.size() == 1) r.loss = loss[0];
   const std::string listing = read_whole_file(dir.file("output"));
   const size_t at = listing.find("Number of unknowns");
   if (at != std::string::npos)
      sscanf(listing.c_str() + listing.find('=', at) + 1, "%d", &r.unknowns);
   return r;
}

STRIP_RUN run_strip(int no_y_cells, double criterion, std::string *failure) {
   return run_files(strip_input(criterion), strip(no_y_cells).text(), failure);
}

// The currents of a long strip in a field along it circle its cross
// section; below the skin depth the loss is sigma omega^2 B^2 times the
// torsion integral of the rectangle 2W x d:
// P = sigma omega^2 B^2 d^2 V / 24 (1 - 192 d / (pi^5 2W) sum tanh(n pi W / d) / n^5, n odd).
double strip_loss() {
   const double omega = 2 * M_PI * f, V = period * 2 * W * d;
   double sum = 0.0;
   for (int n = 1; n < 100; n += 2) sum += std::tanh(n * M_PI * W / d) / std::pow(n, 5);
   return sigma * omega * omega * B_peak * B_peak * d * d * V / 24.0 *
          (1.0 - 192.0 / std::pow(M_PI, 5) * d / (2 * W) * sum);
}

// The thin groups of the faces the period joins are one group each: the
// two sides keep the periodic relation, and the extra unknowns leave the
// field as it was. The loss meets the closed form, closer as the strip's
// edges are resolved.
TEST(ThinElementsRun, PeriodicStripMeetsTheThinStripLoss) {
   std::string failure;
   const STRIP_RUN coarse = run_strip(8, 0, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN fine = run_strip(16, 0, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN thin = run_strip(4, 2.0, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN thin_fine = run_strip(16, 2.0, &failure);
   ASSERT_EQ(failure, "");
   const double exact = strip_loss();
   const double coarse_error = std::fabs(coarse.loss / exact - 1);
   const double fine_error = std::fabs(fine.loss / exact - 1);
   printf("[ thin strip ] loss against the closed form: 8 cells %.3f%%, 16 cells %.3f%%, "
          "thin %.3f%%\n",
          100 * coarse_error, 100 * fine_error, 100 * std::fabs(thin_fine.loss / exact - 1));
   EXPECT_LT(coarse_error, 0.01);
   EXPECT_LT(fine_error, 0.004);
   EXPECT_LT(fine_error, 0.5 * coarse_error);
   EXPECT_NEAR(thin_fine.loss, fine.loss, 1e-6 * exact);
   // Four y cells: of the plate's vertical faces, 2 x 5 across y and 3 x 4
   // across x, of which the period makes the outer two lines one.
   const STRIP_RUN plain = run_strip(4, 0, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(thin.unknowns - plain.unknowns, 10 + 8);
   EXPECT_NEAR(thin.loss, plain.loss, 1e-6 * exact);
}

// ---- a stack of plates: one plate layer repeated along z -------------------------

// The plate layer alone, |z| <= d/2, with the strip's cells in x and y:
// periodic along z, each long edge on top is the image of the one below
// it, so every thin group holds an edge and its image.
KORVA_BRICKS stacked_layer() {
   KORVA_BRICKS m = strip(4);
   m.z = {-d / 2, d / 2};
   m.material = [](int, int j, int) { return j >= 2 && j <= 5 ? 1 : 2; };
   return m;
}

// Repeated with the same sign, the groups keep their edge and its image
// and take their unknowns; with the opposite sign no group could keep
// both, so all of them dissolve and the run is the run without thin
// elements, bit for bit.
TEST(ThinElementsRun, GroupsHoldingAnEdgeAndItsAntiPeriodicImageDissolve) {
   const std::string mesh = stacked_layer().text();
   const PERIOD same = {0.0, d, 0}, opposite = {0.0, d, 1};
   std::string failure;
   const STRIP_RUN periodic_plain = run_files(strip_input(0, same), mesh, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN periodic_thin = run_files(strip_input(2.0, same), mesh, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN anti_plain = run_files(strip_input(0, opposite), mesh, &failure);
   ASSERT_EQ(failure, "");
   const STRIP_RUN anti_thin = run_files(strip_input(2.0, opposite), mesh, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_GT(periodic_thin.unknowns, periodic_plain.unknowns);
   ASSERT_GT(anti_plain.unknowns, 0);
   EXPECT_EQ(anti_thin.unknowns, anti_plain.unknowns);
   ASSERT_FALSE(std::isnan(anti_plain.loss));
   EXPECT_EQ(anti_thin.loss, anti_plain.loss);
}

}  // namespace
