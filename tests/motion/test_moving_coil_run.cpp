// Moving coils and a moving mesh through the real program, on the block
// mesh of the coil runs: the block |x|, |y|, |z| <= 0.04 m (material 1,
// total potential, mu_r 1) in reduced air to +-0.3 m, a filament loop of
// 0.1 m carrying 1000 A. A loop moving along z is checked at every static
// step against the closed-form field of a loop at that height, and every
// step's solution against a run with the loop declared there; a turned
// loop and a moved mesh likewise against their fixed equivalents; a flux
// loop and a disk at z = 0 against the loop's closed-form A and mutual
// inductance. The stored moving-coil records of "solutions" and
// "coil_inductances" are read back by their layout, and by the program's
// readers and written again bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "matrix/sparse_vector.h"
#include "output/loop_field_support.h"
#include "settings/run_settings.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "system/load_vectors.h"
#include "utility/checked_read.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const int    NO_STEPS = 5;

// z of the moving loop at step k (t = k s): -0.1 + 0.04 t.
double loop_height(int step) { return -0.1 + 0.04 * step; }

struct RUN {
   int         motion = 0;        // MOTION switch
   int         no_steps = 1;
   int         transient = 0;
   std::string coordinates;       // systems of the COORDINATE block, each three cards
   int         no_coordinates = 0;
   std::string coil_card = "COIL 1 1 1 0 0 1 0\n";
   std::string coil_lines = "LOOP 1000 0.1 0 0 0\n";
   std::string time_variations;   // beyond the constant TIME_ID 1
   int         no_time_variations = 1;
   std::string motion_block;      // after the time variations
   int         block_cells = 8;
   double      block_sigma = 0.0;   // S/m
   double      initial_time = 0.0, dt = 1.0;
   int         initial_step = -1;   // INITIAL_STEP: a restart from "old_solutions"
   double      block_mu = 1.0;
   int         potential = 0;       // POTENTIAL
   std::string output_steps;        // the INITIAL_STEP ... CONT card; every step when empty
   double      theta = 0.0;         // THETA; 0 the default
   int         calc_ind = 0;        // CALC_IND
   bool        post_files = false;  // KORVA "post_geom", "magnetic" (element B) and "disp", wide
   std::vector<std::array<double, 3>> B_points;   // printed B by integration, with the coil
   std::vector<int> flux_loop_nodes;   // one flux loop given by its closed chain of node numbers
};

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

std::string axis_cards(const char *axis) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   return s.str();
}

std::string time_variation(int id, double c0, double c1) {
   std::ostringstream s;
   s << "* TIME_ID * OPTION *\n" << id << " 0\n"
     << "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << c0 << " " << c1 << " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   return s.str();
}

std::string control_input(const RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.potential = r.potential;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n",
                "STEADY_CURRENT *\n" + std::string(r.transient ? "0 0 0 1 " : "1 0 0 0 ") +
                    std::to_string(r.motion) + " 0 0 0\n");
   // Every step solves from zero (INIT_OPTION 1), as a one-step run does,
   // so a moved step and its declared twin take the same iterations.
   s = replaced(s, "NON_LINEAR_METHOD *\n1.e-4 1.0 30 0 0 0 0 0\n",
                "NON_LINEAR_METHOD *\n1.e-4 1.0 30 1 0 0 0 0\n");
   std::ostringstream steps;
   steps << "CYCLE_OPTION *\n" << r.no_steps << " " << r.initial_time << " " << r.dt
         << " 0 0 0 0 0 0 0\n";
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   s = replaced(s, "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 0 0 0 0\n",
                "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 " + std::to_string(r.theta) + " 0 0 0\n");
   s = replaced(s, "PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n",
                "PARALLEL_OPTION *\n1 1 0 0 " + std::to_string(r.calc_ind) + " 0 1 0\n");
   if (r.post_files) {
      s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                   "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 1 0\n");
      s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                   "* COIL_FORCE *\n1 0 1 0 0 1 0 0 0 0 0 0\n");
   }
   std::ostringstream block;
   if (!r.flux_loop_nodes.empty()) {
      s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                   "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 1 0\n");
      block << "* NO_LOOPS * READ_OPTION *\n1 0\n* NO_NODES *\n" << r.flux_loop_nodes.size()
            << "\n* NODE_IDS *\n";
      for (size_t k = 0; k < r.flux_loop_nodes.size(); k++)
         block << r.flux_loop_nodes[k] << (k % 10 == 9 || k + 1 == r.flux_loop_nodes.size() ? "\n" : " ");
   }
   if (!r.B_points.empty()) {
      block << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
            << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
            << r.B_points.size() << " 0 1 0 0\n";
      for (const auto &p : r.B_points) block << p[0] << " " << p[1] << " " << p[2] << "\n";
      block << "* COIL_SERIES *\n1\n";
      s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                   "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   }
   const std::string energy = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   s = replaced(s, energy, energy + block.str());
   s = replaced(s, "* MULTI *\n-1 0 0 0\n", "* MULTI *\n" + std::to_string(r.initial_step) + " 0 0 0\n");
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                "* CONT *\n" + (r.output_steps.empty() ? "1 " + std::to_string(r.no_steps) + " 1 1 0 0 0"
                                                       : r.output_steps) + "\n");
   s = replaced(s, "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n",
                "* COORDINATE * NO_COORDINATES *\nCOORDINATE " + std::to_string(r.no_coordinates) +
                    "\n" + r.coordinates);
   std::ostringstream m;
   m << s
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis_cards("X") << axis_cards("Y") << axis_cards("Z");
   for (const char *axis : {"X", "Y", "Z"})
      m << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-5 " << r.block_cells << " -5\n";
   for (int k = 0; k < 3; k++)
      m << "* DIVISION_RATIO *\n6.5536 4.096 2.56 1.6 1\n* DIVISION_RATIO *\n1 1.6 2.56 4.096 6.5536\n";
   m << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << r.block_sigma << " " << r.block_mu << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\n" << r.coil_card << r.coil_lines << "END\n* END *\nEND\n"
     << "* NO_DATA *\n" << r.no_time_variations << " 0\n" << time_variation(1, 1.0, 0.0)
     << r.time_variations << r.motion_block
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return m.str();
}

// A cartesian system with origin o, x axis ex and z axis ez.
std::string coordinate_system(int id, const std::array<double, 3> &o,
                              const std::array<double, 3> &ex, const std::array<double, 3> &ez) {
   std::ostringstream s;
   s << "*  COORD_ID  *   TYPE      *    X0    *    Y0     *   Z0    *\n"
     << id << " 1 " << o[0] << " " << o[1] << " " << o[2] << "\n"
     << "*                           *    EX_X  *    EX_Y   *   EX_Z  *\n"
     << ex[0] << " " << ex[1] << " " << ex[2] << "\n"
     << "*                           *    EZ_X  *    EZ_Y   *   EZ_Z  *\n"
     << ez[0] << " " << ez[1] << " " << ez[2] << "\n";
   return s.str();
}

std::string motion_block(const std::string &motion_cards, int no_motions, int global_id) {
   return "* MOTION * NO_MOTIONS *\nMOTION " + std::to_string(no_motions) + "\n" + motion_cards +
          "* GLOBAL_MOTION_ID *\n" + std::to_string(global_id) + "\n";
}

std::string motion_card(int id, int x, int y, int z, int phi, int coord) {
   std::ostringstream s;
   s << "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n"
     << id << " " << x << " " << y << " " << z << " " << phi << " " << coord << "\n";
   return s.str();
}

// One stored step: its source potential (moving coils only), its solution
// and B at the centre of every block element.
struct STEP {
   int                                step = 0;
   double                             time = 0;
   std::vector<double>                source, x;
   std::vector<std::array<double, 3>> centre, B;
};

struct STORED_RUN {
   std::vector<STEP> steps;
   int               moving = -1;   // the F word of "solutions"
   long              bytes_left = -1;
};

// Every record of "solutions", read back in a child with the model of the run.
STORED_RUN read_solutions(const std::string &dir, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(dir);
      _FFILE *file = ffile_create("solutions", BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      FILE *out = fopen((dir + "stored_steps").c_str(), "w");
      fprintf(out, "%d %d %d\n", moving, header.no_source_variables, header.total_no_unknowns);
      const size_t n = (size_t)header.total_no_unknowns, s = moving ? header.no_source_variables : 0;
      std::vector<double> x(n), source(s);
      solution = x.data();
      for (;;) {
         if (bytes_left_in_file(file) < s * 8 + 12 + n * 8) break;
         int32_t step = 0;
         double  time = 0;
         blocked_read(source.data(), sizeof(double), s, file);
         blocked_read(&step, sizeof step, 1, file);
         blocked_read(&time, sizeof time, 1, file);
         blocked_read(x.data(), sizeof(double), n, file);
         fprintf(out, "step %d %.17g\n", step, time);
         for (double v : source) fprintf(out, "%.17g ", v);
         fprintf(out, "\n");
         for (double v : x) fprintf(out, "%.17g ", v);
         fprintf(out, "\n");
         for (int k = 0; k < no_v_elements; k++) {
            const _V_ELEMENT *e = &v_elements[k];
            if (e->rgn != 0) continue;
            double B[3];
            const double *c = e->type->center;
            B_in_a_v_element(e, c[0], c[1], c[2], B);
            fprintf(out, "%.17g %.17g %.17g %.17g %.17g %.17g\n", e->center[0], e->center[1],
                    e->center[2], B[0], B[1], B[2]);
         }
         fprintf(out, "end\n");
      }
      fprintf(out, "left %lu\n", bytes_left_in_file(file));
      fclose(out);
   });
   STORED_RUN run;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return run;
   }
   std::istringstream in(read_whole_file(dir + "stored_steps"));
   int nsv = 0, n = 0;
   in >> run.moving >> nsv >> n;
   std::string word;
   while (in >> word && word == "step") {
      STEP s;
      in >> s.step >> s.time;
      s.source.resize(run.moving ? (size_t)nsv : 0);
      s.x.resize((size_t)n);
      for (double &v : s.source) in >> v;
      for (double &v : s.x) in >> v;
      std::string token;
      while (in >> token && token != "end") {
         std::array<double, 3> c, B;
         c[0] = std::stod(token);
         in >> c[1] >> c[2] >> B[0] >> B[1] >> B[2];
         s.centre.push_back(c);
         s.B.push_back(B);
      }
      run.steps.push_back(s);
   }
   if (word == "left") in >> run.bytes_left;
   return run;
}

STORED_RUN run_and_read(const RUN &r, std::string *failure, ScratchDirectory *keep = nullptr) {
   ScratchDirectory local;
   ScratchDirectory &dir = keep != nullptr ? *keep : local;
   write_whole_file(dir.file("input"), control_input(r));
   *failure = run_program(dir.path());
   if (!failure->empty()) return {};
   return read_solutions(dir.path(), failure);
}

double relative_difference(const std::vector<double> &a, const std::vector<double> &b) {
   double d = 0, s = 0;
   for (size_t i = 0; i < a.size() && i < b.size(); i++) {
      d += (a[i] - b[i]) * (a[i] - b[i]);
      s += b[i] * b[i];
   }
   return a.size() == b.size() && s > 0 ? std::sqrt(d / s) : 1.0;
}

// The fixed loop at height z.
STEP fixed_loop_at(double z, std::string *failure, ScratchDirectory *keep = nullptr,
                   const RUN &fixed_run = RUN()) {
   RUN fixed = fixed_run;
   std::ostringstream line;
   line << "LOOP 1000 0.1 " << z << " 0 0\n";
   fixed.coil_lines = line.str();
   const STORED_RUN run = run_and_read(fixed, failure, keep);
   return run.steps.empty() ? STEP{} : run.steps.back();
}

RUN moving_loop() {
   RUN r;
   r.motion = 1;
   r.no_steps = NO_STEPS;
   r.coil_card = "COIL 1 1 1 1 0 1 0\n";
   r.time_variations = time_variation(2, -0.1, 0.04);
   r.no_time_variations = 2;
   r.motion_block = motion_block(motion_card(1, 0, 0, 2, 0, 0), 1, 0);
   return r;
}

// A stored sparse vector of "coil_inductances" or "load_vector".
struct SPARSE {
   std::vector<int32_t> at;
   std::vector<double>  values;
};

bool read_sparse(FILE *file, SPARSE *v) {
   int32_t count = 0;
   if (fread(&count, 4, 1, file) != 1 || count < 0) return false;
   v->at.resize((size_t)count);
   v->values.resize((size_t)count);
   return fread(v->at.data(), 4, v->at.size(), file) == v->at.size() &&
          fread(v->values.data(), 8, v->values.size(), file) == v->values.size();
}

std::vector<double> dense(const SPARSE &v, size_t n) {
   std::vector<double> q(n, 0.0);
   for (size_t k = 0; k < v.at.size(); k++) q[(size_t)v.at[k]] = v.values[k];
   return q;
}

// The loop moving along z: every step within 3 % of B(0) of the loop at its
// height, every solution that of the loop declared there; "coil_inductances"
// holds one load vector per step, that of the declared loop; "solutions" one
// source potential before each record and nothing after the last.
TEST(MovingCoilRun, ALoopMovingAlongZIsTheLoopDeclaredAtEachHeight) {
   const double B_centre = MU0 * 1000.0 / (2 * 0.1);
   ScratchDirectory dir;
   std::string failure;
   const STORED_RUN moving = run_and_read(moving_loop(), &failure, &dir);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(moving.steps.size(), (size_t)NO_STEPS);
   EXPECT_EQ(moving.moving, 1);
   EXPECT_EQ(moving.bytes_left, 0);
   FILE *vectors = fopen(dir.file("coil_inductances").c_str(), "rb");
   ASSERT_NE(vectors, nullptr);
   for (int k = 1; k <= NO_STEPS; k++) {
      SCOPED_TRACE("step " + std::to_string(k));
      const STEP &s = moving.steps[(size_t)k - 1];
      EXPECT_EQ(s.step, k);
      EXPECT_FALSE(s.source.empty());
      const double z = loop_height(k);
      double worst = 0;
      for (size_t e = 0; e < s.B.size(); e++) {
         double truth[3];
         loop_B(1000.0, 0.1, z, s.centre[e].data(), truth);
         worst = std::max(worst, std::hypot(s.B[e][0] - truth[0], s.B[e][1] - truth[1],
                                            s.B[e][2] - truth[2]));
      }
      EXPECT_LT(worst, 0.03 * B_centre);
      ScratchDirectory fixed_dir;
      const STEP fixed = fixed_loop_at(z, &failure, &fixed_dir);
      ASSERT_EQ(failure, "");
      EXPECT_LT(relative_difference(s.x, fixed.x), 1e-10);
      SPARSE stored;
      ASSERT_TRUE(read_sparse(vectors, &stored));
      for (size_t j = 1; j < stored.at.size(); j++) EXPECT_LT(stored.at[j - 1], stored.at[j]);
      ASSERT_FALSE(stored.at.empty());
      EXPECT_LT((size_t)stored.at.back(), s.x.size());
      const std::vector<double> declared = first_stored_load_vector(fixed_dir.path());
      EXPECT_LT(relative_difference(dense(stored, declared.size()), declared), 1e-12);
   }
   EXPECT_EQ(fgetc(vectors), EOF);
   fclose(vectors);
}

// A quarter turn about the x axis takes the loop's axis from z to -y: step
// 5 of PHI = 18 t degrees is the loop declared in a frame whose z is -y.
TEST(MovingCoilRun, ATurnedLoopIsTheLoopDeclaredAlongItsNewAxis) {
   RUN turning = moving_loop();
   turning.block_cells = 4;
   turning.no_coordinates = 1;
   turning.coordinates = coordinate_system(1, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
   turning.time_variations = time_variation(2, 0.0, 18.0);
   turning.motion_block = motion_block(motion_card(1, 0, 0, 0, 2, 1), 1, 0);
   std::string failure;
   const STORED_RUN turned = run_and_read(turning, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(turned.steps.size(), (size_t)NO_STEPS);
   RUN along_y;
   along_y.block_cells = 4;
   along_y.no_coordinates = 1;
   along_y.coordinates = coordinate_system(1, {0, 0, 0}, {1, 0, 0}, {0, -1, 0});
   along_y.coil_lines = "COORDID 1\nLOOP 1000 0.1 0 0 0\n";
   const STORED_RUN declared = run_and_read(along_y, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(declared.steps.empty());
   EXPECT_LT(relative_difference(turned.steps.back().x, declared.steps.back().x), 1e-10);
}

// The mesh moved by +0.03 m along x under a standing loop sees the loop at
// -0.03 m of the unmoved mesh.
TEST(MovingCoilRun, AMovedMeshSeesTheLoopMovedTheOtherWay) {
   RUN moved;
   moved.block_cells = 4;
   moved.motion = 1;
   moved.time_variations = time_variation(2, 0.03, 0.0);
   moved.no_time_variations = 2;
   moved.motion_block = motion_block(motion_card(1, 2, 0, 0, 0, 0), 1, 1);
   std::string failure;
   const STORED_RUN mesh_moved = run_and_read(moved, &failure);
   ASSERT_EQ(failure, "");
   RUN shifted;
   shifted.block_cells = 4;
   shifted.no_coordinates = 1;
   shifted.coordinates = coordinate_system(1, {-0.03, 0, 0}, {1, 0, 0}, {0, 0, 1});
   shifted.coil_lines = "COORDID 1\nLOOP 1000 0.1 0 0 0\n";
   const STORED_RUN coil_shifted = run_and_read(shifted, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(mesh_moved.steps.empty());
   ASSERT_FALSE(coil_shifted.steps.empty());
   EXPECT_LT(relative_difference(mesh_moved.steps.back().x, coil_shifted.steps.back().x), 1e-10);
}

// A transient run of 40 steps of a loop passing a conducting block,
// restarted at step 20 from its stored solution, ends where the whole run
// ends.
TEST(MovingCoilRun, ARestartedTransientRunEndsWhereTheWholeRunEnds) {
   RUN whole = moving_loop();
   whole.transient = 1;
   whole.block_cells = 2;
   whole.block_sigma = 1e9;
   whole.no_steps = 40;
   whole.dt = 0.0125;
   whole.time_variations = time_variation(2, -0.1, 0.4);
   ScratchDirectory first;
   std::string failure;
   const STORED_RUN uninterrupted = run_and_read(whole, &failure, &first);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(uninterrupted.steps.size(), 41u);   // the initial state, then every step
   EXPECT_EQ(uninterrupted.bytes_left, 0);
   RUN second_half = whole;
   second_half.initial_step = 20;
   second_half.initial_time = 20 * whole.dt;
   second_half.no_steps = 20;
   ScratchDirectory again;
   write_whole_file(again.file("old_solutions"), read_whole_file(first.file("solutions")));
   const STORED_RUN restarted = run_and_read(second_half, &failure, &again);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(restarted.steps.empty());
   EXPECT_DOUBLE_EQ(restarted.steps.back().time, uninterrupted.steps.back().time);
   EXPECT_LT(relative_difference(restarted.steps.back().x, uninterrupted.steps.back().x), 1e-10);
   // The block's currents carry history: a start from the stored step before
   // ends elsewhere.
   RUN wrong_start = second_half;
   wrong_start.initial_step = 19;
   ScratchDirectory wrong;
   write_whole_file(wrong.file("old_solutions"), read_whole_file(first.file("solutions")));
   const STORED_RUN off = run_and_read(wrong_start, &failure, &wrong);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(off.steps.empty());
   EXPECT_GT(relative_difference(off.steps.back().x, uninterrupted.steps.back().x), 1e-3);
}

// psi(z) = q . x of the loop declared at height z in iron of mu_r 1000: its
// stored load vector against its solution.
double linked_flux(const RUN &declared, double z, std::string *failure) {
   RUN r = declared;
   std::ostringstream line;
   line << "LOOP 1000 0.1 " << z << " 0 0\n";
   r.coil_lines = line.str();
   ScratchDirectory dir;
   const STORED_RUN run = run_and_read(r, failure, &dir);
   if (run.steps.empty()) return 0.0;
   const std::vector<double> q = first_stored_load_vector(dir.path());
   double psi = 0.0;
   for (size_t i = 0; i < q.size() && i < run.steps.back().x.size(); i++)
      psi += q[i] * run.steps.back().x[i];
   return psi;
}

// The motional voltage of each printed step, in step order.
std::vector<double> printed_voltages(const std::string &listing) {
   std::vector<double> U;
   const std::string heading = "       ID No.      Amplitude(Current)    Voltage              Flux \n";
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      int    id = 0;
      double amplitude = 0, voltage = 0;
      if (std::sscanf(listing.c_str() + at + heading.size(), "%d %lf %lf", &id, &amplitude,
                      &voltage) == 3)
         U.push_back(voltage);
   }
   return U;
}

// A loop passing an iron block at v = 0.04 m/s: the printed motional voltage
// of each step is v dpsi/dz across the step, psi taken from runs with the
// loop declared at the step's two heights. The first step starts from the
// unsolved initial state and is not compared.
TEST(MovingCoilRun, TheMotionalVoltageIsTheRateOfTheLinkedFlux) {
   const double dt = 0.1, v = 0.04;
   RUN passing = moving_loop();
   passing.transient = 1;
   passing.theta = 1.0;
   passing.calc_ind = 1;
   passing.block_cells = 4;
   passing.block_mu = 1000.0;
   passing.dt = dt;
   passing.time_variations = time_variation(2, -0.1, v);
   ScratchDirectory dir;
   std::string failure;
   run_and_read(passing, &failure, &dir);
   ASSERT_EQ(failure, "");
   const std::vector<double> U = printed_voltages(read_whole_file(dir.file("output")));
   ASSERT_EQ(U.size(), (size_t)NO_STEPS);
   RUN declared;
   declared.block_cells = 4;
   declared.block_mu = 1000.0;
   double previous = linked_flux(declared, -0.1 + v * dt, &failure);
   ASSERT_EQ(failure, "");
   for (int k = 2; k <= NO_STEPS; k++) {
      SCOPED_TRACE("step " + std::to_string(k));
      const double psi = linked_flux(declared, -0.1 + v * dt * k, &failure);
      ASSERT_EQ(failure, "");
      const double truth = v * (psi - previous) / (v * dt);
      EXPECT_NEAR(U[(size_t)k - 1], truth, 0.02 * std::fabs(truth));
      previous = psi;
   }
}

// The mesh turned by 30 degrees about z under a loop about z: the loop sees
// the same field in the mesh's frame, so the solution is the standing
// mesh's; the post files put the mesh where it turned to: every element's B
// is the standing mesh's turned by 30 degrees, every node moves from p to
// R p.
TEST(MovingCoilRun, PostFilesOfATurnedMeshAreInTheGlobalFrame) {
   const double a = 30.0 * M_PI / 180, c = std::cos(a), s = std::sin(a);
   RUN turned;
   turned.motion = 1;
   turned.block_cells = 4;
   turned.post_files = true;
   turned.time_variations = time_variation(2, 30.0, 0.0);
   turned.no_time_variations = 2;
   turned.motion_block = motion_block(motion_card(1, 0, 0, 0, 2, 0), 1, 1);
   RUN standing = turned;
   standing.motion = 0;
   standing.motion_block = "";
   ScratchDirectory turned_dir, standing_dir;
   std::string failure;
   const STORED_RUN t = run_and_read(turned, &failure, &turned_dir);
   ASSERT_EQ(failure, "");
   const STORED_RUN f = run_and_read(standing, &failure, &standing_dir);
   ASSERT_EQ(failure, "");
   ASSERT_FALSE(t.steps.empty());
   ASSERT_FALSE(f.steps.empty());
   EXPECT_LT(relative_difference(t.steps.back().x, f.steps.back().x), 1e-10);

   const auto B_turned = block_records(read_whole_file(turned_dir.file("magnetic")), "EVAL   3");
   const auto B_standing = block_records(read_whole_file(standing_dir.file("magnetic")), "EVAL   3");
   ASSERT_FALSE(B_standing.empty());
   ASSERT_EQ(B_turned.size(), B_standing.size());
   double largest = 0, worst = 0;
   for (const auto &[element, B] : B_standing) {
      const std::vector<double> &T = B_turned.at(element);
      const double want[3] = {c * B[0] - s * B[1], s * B[0] + c * B[1], B[2]};
      largest = std::max(largest, std::hypot(B[0], B[1], B[2]));
      worst = std::max(worst, std::hypot(T[0] - want[0], T[1] - want[1], T[2] - want[2]));
   }
   EXPECT_LT(worst, 1e-7 * largest);   // eight digits of the wide tables

   const auto geometry = block_records(read_whole_file(turned_dir.file("post_geom")), "GRID");
   const auto moves = block_records(read_whole_file(turned_dir.file("disp")), "DISP");
   size_t checked = 0;
   for (const auto &[id, x] : geometry) {
      const auto found = moves.find(id);
      if (found == moves.end()) continue;
      const double want[3] = {c * x[0] - s * x[1] - x[0], s * x[0] + c * x[1] - x[1], 0.0};
      for (int k = 0; k < 3; k++) EXPECT_NEAR(found->second[(size_t)k], want[k], 1e-8) << id;
      checked++;
   }
   EXPECT_GT(checked, 100u);
}

// With the reduced scalar potential in the air the moving loop is, again,
// the loop declared at its height.
TEST(MovingCoilRun, TheReducedScalarPotentialFollowsTheMovingLoop) {
   RUN moving = moving_loop();
   moving.potential = 1;
   moving.block_cells = 4;
   moving.no_steps = 2;
   std::string failure;
   const STORED_RUN run = run_and_read(moving, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(run.steps.size(), 2u);
   RUN fixed;
   fixed.potential = 1;
   fixed.block_cells = 4;
   const STEP declared = fixed_loop_at(loop_height(2), &failure, nullptr, fixed);
   ASSERT_EQ(failure, "");
   EXPECT_LT(relative_difference(run.steps.back().x, declared.x), 1e-10);
}

// The B-integration rows of every printed step of the listing: per step,
// per point, Bx, By, Bz.
std::vector<std::vector<std::array<double, 3>>> printed_B_integration(const std::string &listing,
                                                                       size_t no_points) {
   std::vector<std::vector<std::array<double, 3>>> steps;
   const std::string title = "B by v_element integration (T)";
   for (size_t at = listing.find(title); at != std::string::npos; at = listing.find(title, at + 1)) {
      const size_t rows = listing.find("|B| \n", at);
      if (rows == std::string::npos) break;
      std::istringstream in(listing.substr(rows + 5));
      std::vector<std::array<double, 3>> B(no_points);
      for (auto &b : B) {
         double number, x, y, z, magnitude;
         in >> number >> x >> y >> z >> b[0] >> b[1] >> b[2] >> magnitude;
      }
      steps.push_back(B);
   }
   return steps;
}

// The printed B by integration of a replayed step takes the coil where the
// step had it: at every step of the moving loop, and for the mesh moved
// under a standing loop, the loop's closed-form field at the points (the
// block, mu_r 1, adds nothing).
TEST(MovingCoilRun, StoredStepsArePrintedWithTheCoilWhereItWas) {
   const std::vector<std::array<double, 3>> points = {
       {0.0, 0.0, 0.0}, {0.05, 0.02, 0.03}, {0.2, -0.1, 0.15}, {0.12, 0.0, -0.05}};
   RUN moving = moving_loop();
   moving.block_cells = 4;
   moving.B_points = points;
   RUN moved_mesh;
   moved_mesh.block_cells = 4;
   moved_mesh.B_points = points;
   moved_mesh.motion = 1;
   moved_mesh.time_variations = time_variation(2, 0.03, 0.0);
   moved_mesh.no_time_variations = 2;
   moved_mesh.motion_block = motion_block(motion_card(1, 2, 0, 0, 0, 0), 1, 1);
   const struct {
      const char *name;
      RUN         run;
      bool        loop_moves;
   } cases[] = {{"moving loop", moving, true}, {"moved mesh", moved_mesh, false}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      std::string failure;
      run_and_read(c.run, &failure, &dir);
      ASSERT_EQ(failure, "");
      const auto steps = printed_B_integration(read_whole_file(dir.file("output")), points.size());
      ASSERT_EQ(steps.size(), (size_t)c.run.no_steps);
      for (size_t k = 0; k < steps.size(); k++) {
         const double z = c.loop_moves ? loop_height((int)k + 1) : 0.0;
         for (size_t p = 0; p < points.size(); p++) {
            double truth[3];
            loop_B(1000.0, 0.1, z, points[p].data(), truth);
            const double scale = std::hypot(truth[0], truth[1], truth[2]);
            for (int i = 0; i < 3; i++)
               EXPECT_NEAR(steps[k][p][(size_t)i], truth[i], 1e-9 * scale) << "step " << k + 1 << " point " << p;
         }
      }
   }
}

// The COIL vectors of "coil_inductances" in step sets of one vector each.
std::vector<std::vector<double>> stored_coil_vectors(const std::string &dir, size_t n) {
   std::vector<std::vector<double>> sets;
   FILE *file = fopen((dir + "coil_inductances").c_str(), "rb");
   if (file == nullptr) return sets;
   SPARSE v;
   while (read_sparse(file, &v)) sets.push_back(dense(v, n));
   fclose(file);
   return sets;
}

// Storing only the output steps (RESTART_FILE_OPTION 1) stores the coil's
// vectors of those steps only, so the replay pairs every stored step with
// its own vectors.
TEST(MovingCoilRun, OnlyTheStoredStepsKeepTheirCoilVectors) {
   RUN every = moving_loop();
   every.block_cells = 4;
   RUN output_only = every;
   output_only.output_steps = "2 4 2 0 1 0 0";
   ScratchDirectory all_dir, some_dir;
   std::string failure;
   const STORED_RUN all = run_and_read(every, &failure, &all_dir);
   ASSERT_EQ(failure, "");
   const STORED_RUN some = run_and_read(output_only, &failure, &some_dir);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(some.steps.size(), 2u);
   EXPECT_EQ(some.steps[0].step, 2);
   EXPECT_EQ(some.steps[1].step, 4);
   const size_t n = all.steps.back().x.size();
   const auto all_vectors = stored_coil_vectors(all_dir.path(), n);
   const auto some_vectors = stored_coil_vectors(some_dir.path(), n);
   ASSERT_EQ(all_vectors.size(), (size_t)NO_STEPS);
   ASSERT_EQ(some_vectors.size(), 2u);
   EXPECT_EQ(some_vectors[0], all_vectors[1]);
   EXPECT_EQ(some_vectors[1], all_vectors[3]);
}

// The harmonic pass of a run over one period of a sinusoidal current
// (8 samples, FREQUENCY 2.5 Hz), with the Joule loss of each order printed.
std::string harmonic_input(const RUN &r) {
   std::string s = control_input(r);
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 1\n"
                "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n2.5 0\n"
                "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 0 1\n");
   s = replaced(s, "* CONT *\n1 8 1 1 0 0 0\n", "* CONT *\n1 8 8 1 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   s = replaced(s, time_variation(1, 1.0, 0.0),
                "* TIME_ID * OPTION *\n1 0\n"
                "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
                "0 0 0 1 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0.4 0\n");
   return s;
}

std::vector<double> printed_losses(const std::string &listing) {
   std::vector<double> Q;
   const std::string key = "        Total       ";
   for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1))
      Q.push_back(std::strtod(listing.c_str() + at + key.size(), nullptr));
   return Q;
}

// A coil of a moving-coil run that stands still has the harmonics of the
// same coil in a run without motion: its stored source potentials, turned
// into spectra of their own, give every order's loss in the conducting
// block.
TEST(MovingCoilRun, HarmonicsOfAStandingMovingCoilAreThoseOfAFixedCoil) {
   RUN standing = moving_loop();
   standing.transient = 1;
   standing.block_cells = 2;
   standing.block_sigma = 1e6;
   standing.no_steps = 8;
   standing.dt = 0.05;
   standing.time_variations = time_variation(2, 0.0, 0.0);
   RUN fixed = standing;
   fixed.motion = 0;
   fixed.coil_card = "COIL 1 1 1 0 0 1 0\n";
   fixed.motion_block = "";
   std::vector<double> losses[2];
   int k = 0;
   for (const RUN *r : {&standing, &fixed}) {
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), harmonic_input(*r));
      ASSERT_EQ(run_program(dir.path()), "");
      losses[k++] = printed_losses(read_whole_file(dir.file("output")));
   }
   ASSERT_EQ(losses[0].size(), 4u);
   EXPECT_EQ(losses[0], losses[1]);
   EXPECT_GT(losses[0][1], 0.0);
}

}   // namespace

namespace {

// The mutual inductance of two coaxial filament loops of radii a and b a
// distance d apart: mu0 sqrt(ab) [(2/k - k) K(k) - (2/k) E(k)],
// k^2 = 4ab / ((a + b)^2 + d^2).
double mutual_inductance(double a, double b, double d) {
   const double k = std::sqrt(4 * a * b / ((a + b) * (a + b) + d * d));
   return MU0 * std::sqrt(a * b) *
          ((2 / k - k) * std::comp_ellint_1(k) - 2 / k * std::comp_ellint_2(k));
}

// The azimuthal vector potential of the 0.1 m, 1000 A loop at rho, a height
// z above its plane.
double loop_A_phi(double rho, double z) {
   const double a = 0.1, k2 = 4 * a * rho / ((a + rho) * (a + rho) + z * z), k = std::sqrt(k2);
   return MU0 * 1000.0 / (M_PI * k) * std::sqrt(a / rho) *
          ((1 - k2 / 2) * std::comp_ellint_1(k) - std::comp_ellint_2(k));
}

// Gauss-Legendre nodes and weights on [0, 1], eight points.
const double GAUSS_T[8] = {0.019855071751231856, 0.10166676129318664, 0.23723379504183550,
                           0.40828267875217510, 0.59171732124782490, 0.76276620495816450,
                           0.89833323870681336, 0.98014492824876814};
const double GAUSS_W[8] = {0.050614268145188130, 0.11119051722668724, 0.15685332293894364,
                           0.18134189168918100, 0.18134189168918100, 0.15685332293894364,
                           0.11119051722668724, 0.050614268145188130};

// The circulation of the loop's A along a closed polygon in the plane z = 0
// with the loop at height z_loop, eight Gauss points a side.
double polygon_circulation(const std::vector<std::array<double, 2>> &polygon, double z_loop) {
   double sum = 0.0;
   for (size_t s = 0; s + 1 < polygon.size(); s++) {
      const auto &p = polygon[s], &q = polygon[s + 1];
      const double d[2] = {q[0] - p[0], q[1] - p[1]};
      for (int g = 0; g < 8; g++) {
         const double x = p[0] + GAUSS_T[g] * d[0], y = p[1] + GAUSS_T[g] * d[1];
         const double rho = std::hypot(x, y);
         sum += GAUSS_W[g] * loop_A_phi(rho, -z_loop) * (-y / rho * d[0] + x / rho * d[1]);
      }
   }
   return sum;
}

// Node number by (x, y) of the nodes of the plane z = 0 of the block mesh,
// with the sorted grid coordinates, from a run's "mesh_data".
struct PLANE_NODES {
   std::map<std::pair<long, long>, int> number;   // by coordinates in micrometres
   std::vector<double>                  grid;
   static long key(double v) { return std::lround(v * 1e6); }
};

PLANE_NODES plane_nodes(const std::string &dir, std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(dir);
      FILE *out = fopen((dir + "plane_nodes").c_str(), "w");
      for (int i = 0; i < no_nodes; i++)
         if (std::fabs(nodes[i].z) < 1e-9)
            fprintf(out, "%.17g %.17g %d\n", nodes[i].x, nodes[i].y, nodes[i].number);
      fclose(out);
   });
   PLANE_NODES plane;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return plane;
   }
   std::istringstream in(read_whole_file(dir + "plane_nodes"));
   double x, y;
   int number;
   std::set<long> seen;
   while (in >> x >> y >> number) {
      plane.number[{PLANE_NODES::key(x), PLANE_NODES::key(y)}] = number;
      if (seen.insert(PLANE_NODES::key(x)).second) plane.grid.push_back(x);
   }
   std::sort(plane.grid.begin(), plane.grid.end());
   return plane;
}

// The printed flux of the first loop at every output step.
std::vector<double> printed_fluxes(const std::string &listing) {
   std::vector<double> fluxes;
   const std::string heading = "          Loop No         Magnetic flux (Wb)            \n";
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      int number = 0;
      double flux = 0;
      if (std::sscanf(listing.c_str() + at + heading.size(), "%d : %lf", &number, &flux) == 2)
         fluxes.push_back(flux);
   }
   return fluxes;
}

// The flux loop of a moving-loop run on the block of `cells` cells a side:
// the square of half-side a, the first grid line outside the block
// (0.04 + 0.26 / 15.8096 m), in the plane z = 0, in the reduced air; its
// node numbers from a run of the same mesh. The B integration points lie
// on a radius of the disk of 0.06 m at z = 0, at the radial Gauss points.
struct FLUX_LOOP_RUN {
   std::vector<std::array<double, 2>> polygon;
   std::vector<double>                fluxes;   // printed, per step
   std::vector<std::vector<std::array<double, 3>>> B;
};

FLUX_LOOP_RUN flux_loop_run(int cells, std::string *failure) {
   FLUX_LOOP_RUN result;
   RUN moving = moving_loop();
   moving.block_cells = cells;
   ScratchDirectory mesh_dir;
   fixed_loop_at(0.0, failure, &mesh_dir, moving);
   if (!failure->empty()) return result;
   const PLANE_NODES plane = plane_nodes(mesh_dir.path(), failure);
   if (!failure->empty()) return result;
   const auto outside = std::upper_bound(plane.grid.begin(), plane.grid.end(), 0.04 + 1e-9);
   if (outside == plane.grid.end()) {
      *failure = "no grid line outside the block";
      return result;
   }
   const double a = *outside;
   const std::vector<std::array<double, 2>> corners = {{a, 0.0}, {a, a}, {-a, a}, {-a, -a}, {a, -a}, {a, 0.0}};
   auto grid_index = [&](double v) {
      return std::lower_bound(plane.grid.begin(), plane.grid.end(), v - 1e-9) - plane.grid.begin();
   };
   result.polygon = {corners.front()};
   for (size_t c = 1; c < corners.size(); c++) {
      const size_t axis = corners[c][0] != corners[c - 1][0] ? 0 : 1;
      const long from = grid_index(corners[c - 1][axis]), to = grid_index(corners[c][axis]);
      for (long i = from; i != to;) {
         i += to > from ? 1 : -1;
         std::array<double, 2> p = corners[c];
         p[axis] = plane.grid[(size_t)i];
         result.polygon.push_back(p);
      }
   }
   for (const auto &p : result.polygon) {
      const auto found = plane.number.find({PLANE_NODES::key(p[0]), PLANE_NODES::key(p[1])});
      if (found == plane.number.end()) {
         *failure = "no node at a corner of the loop";
         return result;
      }
      moving.flux_loop_nodes.push_back(found->second);
   }
   for (double t : GAUSS_T) moving.B_points.push_back({0.06 * t, 0.0, 0.0});
   ScratchDirectory dir;
   run_and_read(moving, failure, &dir);
   if (!failure->empty()) return result;
   const std::string listing = read_whole_file(dir.file("output"));
   result.fluxes = printed_fluxes(listing);
   result.B = printed_B_integration(listing, moving.B_points.size());
   return result;
}

// A flux loop about the z axis in the plane z = 0, passed by the moving
// loop (mu_r 1 throughout): the flux printed at every step is the
// circulation of the loop's closed-form A along the loop's mesh edges, to
// 1e-3 on the block of 8 cells, the error falling as the block is refined.
// The disk of radius 0.06 m at z = 0, integrated over the printed B at its
// points, carries M(0.1, 0.06, z) I at every step.
TEST(MovingCoilRun, AFluxLoopFollowsTheMovingLoop) {
   std::string failure;
   double worst[2] = {0.0, 0.0};
   const int cells[2] = {4, 8};
   FLUX_LOOP_RUN run;
   for (int r = 0; r < 2; r++) {
      run = flux_loop_run(cells[r], &failure);
      ASSERT_EQ(failure, "");
      ASSERT_EQ(run.fluxes.size(), (size_t)NO_STEPS);
      for (int k = 1; k <= NO_STEPS; k++) {
         const double truth = polygon_circulation(run.polygon, loop_height(k));
         worst[r] = std::max(worst[r], std::fabs(run.fluxes[(size_t)k - 1] / truth - 1));
      }
   }
   std::printf("flux loop: largest relative error %.2e with 4 cells a side, %.2e with 8\n",
               worst[0], worst[1]);
   EXPECT_LT(worst[1], 1e-3);
   EXPECT_LT(worst[1], 0.5 * worst[0]);
   ASSERT_EQ(run.B.size(), (size_t)NO_STEPS);
   for (int k = 1; k <= NO_STEPS; k++) {
      SCOPED_TRACE("step " + std::to_string(k));
      const double z = loop_height(k), truth = mutual_inductance(0.1, 0.06, z) * 1000.0;
      double disk = 0.0, closed_form = 0.0;
      for (size_t g = 0; g < 8; g++) {
         const double r = 0.06 * GAUSS_T[g], ring = 0.06 * GAUSS_W[g] * 2 * M_PI * r;
         const double point[3] = {r, 0.0, 0.0};
         double B[3];
         loop_B(1000.0, 0.1, z, point, B);
         disk += ring * run.B[(size_t)k - 1][g][2];
         closed_form += ring * B[2];
      }
      EXPECT_NEAR(closed_form, truth, 1e-6 * std::fabs(truth));   // the quadrature itself
      EXPECT_NEAR(disk, truth, 1e-3 * std::fabs(truth));
   }
}

// The stored moving-coil records read by the program's own readers and
// written again by its own writers: every step's coil vector of
// "coil_inductances" and every step's source potential and solution of
// "solutions" come out bit for bit as stored.
TEST(MovingCoilRun, StoredMovingCoilStepsWriteBackBitForBit) {
   RUN moving = moving_loop();
   moving.block_cells = 4;
   ScratchDirectory dir;
   std::string failure;
   const STORED_RUN stored = run_and_read(moving, &failure, &dir);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(stored.steps.size(), (size_t)NO_STEPS);
   ASSERT_FALSE(stored.steps[0].source.empty());
   const ChildResult child = run_in_child([&] {
      read_back_model(dir.path());
      no_unknowns = total_no_unknowns;
      _FFILE *vectors = ffile_create("coil_inductances", BINARY_FILE);
      _FFILE *vectors_again = ffile_create("coil_inductances_again", BINARY_FILE);
      ffile_open(vectors, "rb");
      ffile_open(vectors_again, "wb");
      coil_vector_file = vectors;
      _FIELD_SOURCE *coil = &field_sources.data[0];
      for (int k = 0; k < NO_STEPS; k++) {
         input_load_vector_of_COIL_MOTION(0);
         output_sparse_vector(coil->motion_load_vectors[0], vectors_again);
      }
      ffile_close(vectors_again);
      ffile_close(vectors);
      coil_vector_file = nullptr;

      ffile_open(ffile_solutions, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_solutions);
      int flag = 0, count = 0;
      read_moving_source_words(ffile_solutions, &flag, &count);
      if (flag != 1) std::exit(4);
      calculation.coil_motion = 1;   // the readers take the source potential of moving-coil runs
      no_source_variables = header.no_source_variables;
      const size_t n = (size_t)header.total_no_unknowns, s = (size_t)no_source_variables;
      std::vector<std::vector<double>> sources(NO_STEPS, std::vector<double>(s)),
          xs(NO_STEPS, std::vector<double>(n));
      int steps[NO_STEPS];
      double times[NO_STEPS];
      for (int k = 0; k < NO_STEPS; k++)
         if (file_solutions_read_4_1((int)s, sources[(size_t)k].data()) == 0 ||
             file_solutions_read_4(&steps[k], &times[k], (int)n, xs[(size_t)k].data()) == 0)
            std::exit(3);
      ffile_close(ffile_solutions);
      _FFILE *records = ffile_create("solutions_again", BINARY_FILE);
      ffile_open(records, "wb");
      _FFILE *solutions_file = ffile_solutions;
      ffile_solutions = records;
      for (int k = 0; k < NO_STEPS; k++) {
         total_A_source = sources[(size_t)k].data();
         output_total_A_source(times[k]);
         file_solutions_write_1(steps[k], times[k], (int)n, xs[(size_t)k].data(), records);
      }
      total_A_source = nullptr;
      ffile_close(records);
      ffile_solutions = solutions_file;
   });
   ASSERT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(read_whole_file(dir.file("coil_inductances_again")),
             read_whole_file(dir.file("coil_inductances")));
   // The records follow the table and the moving-source words.
   const std::string records = read_whole_file(dir.file("solutions_again"));
   const std::string original = read_whole_file(dir.file("solutions"));
   const size_t record_bytes =
       (stored.steps[0].source.size() + stored.steps[0].x.size()) * 8 + 12;
   ASSERT_EQ(records.size(), NO_STEPS * record_bytes);
   ASSERT_GT(original.size(), records.size());
   const std::string tail = original.substr(original.size() - records.size());
   size_t first_difference = 0;
   while (first_difference < records.size() && tail[first_difference] == records[first_difference])
      first_difference++;
   EXPECT_EQ(first_difference, records.size()) << "record bytes " << record_bytes;
}

}   // namespace
