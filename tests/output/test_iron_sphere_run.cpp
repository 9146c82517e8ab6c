// Balls of laminated, orthotropic, sheet-data and Jiles-Atherton iron in the
// uniform field B0 of a Helmholtz pair (two loops of radius 0.5 m at
// z = +-0.25 m), run through the real program as non-linear jobs on the
// graded Gmsh meshes of the permeable-ball runs: an octant (Bn0 on x = 0
// and y = 0, Ht0 on z = 0) or the whole coarse ball.
//
// Inside a ball H = H0 - M/3 for any constant tensor mu and for any law
// driven along one of its principal axes: B_in = 3 mu_r (mu_r + 2 I)^-1 B0
// for a tensor, and B + 2 mu0 H(B) = 3 B0 along an axis. The mean B of the
// elements within half the radius is held against these.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/converted_mesh.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double PAIR_RADIUS = 0.5, PAIR_HALF_GAP = 0.25, BALL_RADIUS = 0.1;
// The field at the centre per ampere of each loop.
const double B0_PER_AMPERE = std::pow(0.8, 1.5) * MU0 / PAIR_RADIUS;
const std::string FIXTURES = std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/";
const std::string FINE = "sphere_octant.nas", COARSE = "sphere_octant_coarse.nas",
                  WHOLE = "sphere_whole_coarse.nas";

const char *const OCTANT_PLANES =
    "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
    "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n";

struct IRON_CASE {
   std::string fixture = COARSE;
   std::string ball;                               // the MAT card of material 1 and its sub-cards
   std::string coordinates = "COORDINATE 0\n";     // the COORDINATE block
   std::string curves = "0 0 0 0 0\n";             // the B-H block after its count header
   double      B0 = 1e-3;                          // T
   int         steps = 0;                          // 0: magnetostatic; else transient steps
   int         per_period = 64;                    // steps a period of the drive (1 s)
   bool        static_steps = false;               // the steps as magnetostatic ones
   int         restart_step = -1;                  // the stored step of "old_solutions" to start from
   std::string convergence = "1.e-7";              // NON_LINEAR_CONV
   int         iterations = 30;                    // NO_ITERATIONS
   int         threads = 1;                        // PARALLEL_NO
   bool        post_only = false;                  // a post-processing job on an earlier job's files
   bool        line_search = false;                // LINE_SEARCH
   int         solver = 0;                         // SOLVER
   std::string iccg_conv = "1.e-10";               // ICCG_CONV
};

bool octant(const IRON_CASE &c) { return c.fixture != WHOLE; }

std::string control_input(const IRON_CASE &c) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   cards.parallel = c.threads;
   cards.solver = c.solver;
   cards.iccg_conv = c.iccg_conv;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                c.post_only ? "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n"
                            : "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "1.e-4 1.0 30 0 0 0 0 0\n",
                c.convergence + " 1.0 " + std::to_string(c.iterations) + " 0 0 0 0 0\n");
   s = replaced(s, "COORDINATE 0\n", c.coordinates);
   if (c.line_search) s = replaced(s, "MATRIX_ASYMMETRICITY *\n0 0 1 0 0 0\n", "MATRIX_ASYMMETRICITY *\n0 0 1 0 1 0\n");
   if (c.steps == 0) {
      s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n");
   } else {
      std::ostringstream steps;
      steps.precision(17);
      const double start = c.restart_step < 0 ? 0.0 : c.restart_step / (double)c.per_period;
      steps << c.steps << " " << start << " " << 1.0 / c.per_period << " 0 0 0 0 0 0 0\n";
      s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n",
                   c.static_steps ? "STEADY_CURRENT *\n1 0 0 0 0 1 0 0\n" : "STEADY_CURRENT *\n0 0 0 1 0 1 0 0\n");
      s = replaced(s, "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n",
                   "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n" + std::to_string(c.restart_step) + " 0 0 0\n");
      s = replaced(s, "1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
      s = replaced(s, "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n",
                   "ALL_STEP_OUTPUT * CONT *\n1 " + std::to_string(c.steps) + " 1 0 0 0 0\n");
   }
   if (octant(c)) s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n", OCTANT_PLANES);
   std::ostringstream source;
   const double       current = c.B0 / B0_PER_AMPERE;
   source.precision(17);
   source << "COIL 1 1 2 0 0 1 0\nLOOP " << current << " " << PAIR_RADIUS << " " << PAIR_HALF_GAP
          << " 0 0\nLOOP " << current << " " << PAIR_RADIUS << " " << -PAIR_HALF_GAP << " 0 0\n";
   std::string closing = static_run_closing_cards(source.str());
   if (c.steps != 0) closing = replaced(closing, "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
                                        "0 0 0 1.0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 1.0 0\n");
   closing = replaced(closing, "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n",
                      "NO_T_DEPEND_B_H_MAGNET_CURVES *\n" + c.curves);
   return s +
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n" +
          c.ball + "2 0 0 0 1 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n" + closing;
}

using VECTOR = std::array<double, 3>;

struct IRON_RUN {
   bool                done = false;
   double              ball_volume = 0.0;          // m^3, of the meshed material 1
   double              seconds = 0.0;
   std::vector<VECTOR> mean_inside;                // per output step
   std::vector<std::map<int, std::vector<double>>> B;   // per output step, by element
   std::vector<double> energy;                     // the ball's energy per step, J
   std::vector<std::vector<double>> errors;        // per solved step, the iteration's errors
   int                 team = 0;                   // the threads the listing reports
};

// The ids of the elements whose centres lie within half the ball's radius,
// and the volume of the ball's tetrahedra.
std::vector<int> inside_elements(const std::string &pre_geom, double *ball_volume) {
   const std::vector<KorvaBlock> mesh = parse_korva(pre_geom);
   std::map<int, VECTOR>         nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   std::vector<int> ids;
   *ball_volume = 0.0;
   for (const KorvaElement &e : mesh[1].elements) {
      if (e.property == 1 && e.nodes.size() == 4) {
         VECTOR d[3];
         for (size_t k = 0; k < 3; k++)
            for (size_t c = 0; c < 3; c++) d[k][c] = nodes[e.nodes[k + 1]][c] - nodes[e.nodes[0]][c];
         *ball_volume += std::fabs(d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                                   d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                                   d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0])) / 6;
      }
      VECTOR centre = {0, 0, 0};
      for (int n : e.nodes)
         for (size_t k = 0; k < 3; k++) centre[k] += nodes[n][k] / (double)e.nodes.size();
      if (std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) <
          BALL_RADIUS / 2)
         ids.push_back(e.id);
   }
   return ids;
}

void read_run(ScratchDirectory &dir, IRON_RUN &run) {
   const std::vector<int> inside = inside_elements(read_whole_file(dir.file("pre_geom")), &run.ball_volume);
   const std::string      magnetic = read_whole_file(dir.file("magnetic"));
   const std::string      card = "EVAL   3";
   for (size_t at = magnetic.find(card); at != std::string::npos; at = magnetic.find(card, at + 1)) {
      run.B.push_back(block_records(magnetic.substr(at), card));
      VECTOR sum = {0, 0, 0};
      for (int id : inside) {
         const auto found = run.B.back().find(id);
         if (found == run.B.back().end()) continue;
         for (size_t k = 0; k < 3; k++) sum[k] += found->second[k] / (double)inside.size();
      }
      run.mean_inside.push_back(sum);
   }
   const std::string out = read_whole_file(dir.file("output"));
   const size_t      team = out.find("No. of Parallel =");
   if (team != std::string::npos) run.team = std::atoi(out.c_str() + team + 17);
   // The non-linear iteration's errors, a step's list starting over at No. 1.
   const std::string iteration = "Non_linear iteration No.";
   for (size_t at = out.find(iteration); at != std::string::npos; at = out.find(iteration, at + 1)) {
      int    number = 0;
      double error = 0.0;
      if (std::sscanf(out.c_str() + at + iteration.size(), "%d error = %lf", &number, &error) != 2) continue;
      if (number == 1 || run.errors.empty()) run.errors.emplace_back();
      run.errors.back().push_back(error);
   }
   const std::string table = "*** Total magnetic energy in regions";
   for (size_t at = out.find(table); at != std::string::npos; at = out.find(table, at + 1)) {
      const std::vector<double> row = row_after(out.substr(at), "\n            1 ", 2);
      if (!row.empty()) run.energy.push_back(row[0]);
   }
}

IRON_RUN run_iron(const IRON_CASE &c) {
   IRON_RUN         run;
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + c.fixture));
   write_whole_file(dir.file("input"), control_input(c));
   run.done = timed_run(dir, &run.seconds);
   if (run.done) read_run(dir, run);
   return run;
}

double norm(const VECTOR &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The relative error of the mean z component inside against B_in = factor B0.
double z_error(const IRON_RUN &run, double factor, double B0) {
   return run.mean_inside.empty() ? 1.0 : run.mean_inside[0][2] / (factor * B0) - 1;
}

// A curve of two points: H = B / (mu_r mu0), straight on.
std::string straight_curve(double mu_r) {
   std::ostringstream s;
   s.precision(17);
   s << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 2\n0 0\n1e6 " << mu_r * MU0 * 1e6 << "\n";
   return s.str();
}

// ---- laminated iron --------------------------------------------------------------------------

TEST(IronSphereRun, LaminatedBallAlongAndAcrossItsNormal) {
   struct {
      const char *name, *normal;
      double      factor;   // B_in / B0
   } cases[] = {
       // mu_rn = 1 / (p / mu_r + 1 - p) = 1.818: in series along the normal.
       {"normal along the field", "0 0 0 1\n", 3 * (1 / 0.55) / (1 / 0.55 + 2)},
       // mu_rp = p mu_r + 1 - p = 5.5: side by side across it.
       {"normal across the field", "0 1 0 0\n", 3 * 5.5 / 7.5},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      IRON_CASE iron;
      iron.ball = std::string("1 0 1 0 1 0.5 0 0 0 0\n") + c.normal;
      iron.curves = straight_curve(10);
      iron.fixture = FINE;
      const IRON_RUN fine = run_iron(iron);
      iron.fixture = COARSE;
      const IRON_RUN coarse = run_iron(iron);
      ASSERT_TRUE(fine.done && coarse.done);
      const double h = z_error(fine, c.factor, iron.B0), h2 = z_error(coarse, c.factor, iron.B0);
      std::printf("laminated, %s: B_in %.4f B0, mean inside h %.2f %% (%.1f s), 2h %.2f %%\n", c.name,
                  c.factor, 100 * h, fine.seconds, 100 * h2);
      EXPECT_LT(std::fabs(h), 0.03);
      EXPECT_LT(std::fabs(h), std::fabs(h2));
   }
}

// A saturating iron curve: B = 1.6 tanh(H / 400) + mu0 H.
struct IRON_CURVE {
   std::vector<double> H, B;
   IRON_CURVE() {
      for (int i = 0; i < 30; i++) {
         const double h = 30000.0 * std::pow(i / 29.0, 2.0);
         H.push_back(h);
         B.push_back(1.6 * std::tanh(h / 400) + MU0 * h);
      }
   }
   std::string cards() const {
      std::ostringstream s;
      s.precision(17);
      s << "1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n1 " << H.size() << "\n";
      for (size_t i = 0; i < H.size(); i++) s << H[i] << " " << B[i] << "\n";
      return s.str();
   }
   // The curve's reluctivity H(b) / b, linear between points.
   double nu(double b) const {
      size_t k = 1;
      while (k + 1 < B.size() && B[k] < b) k++;
      const double h = H[k - 1] + (H[k] - H[k - 1]) * (b - B[k - 1]) / (B[k] - B[k - 1]);
      return h / b;
   }
};

TEST(IronSphereRun, LaminatedBallOfARealCurveAtOneTesla) {
   const IRON_CURVE curve;
   const double     p = 0.7, B0 = 1.0;
   // B + 2 mu0 (p nu(B) + (1 - p) / mu0) B = 3 B0 along the normal, by bisection.
   double low = 1e-6, high = 3 * B0;
   for (int k = 0; k < 200; k++) {
      const double b = 0.5 * (low + high);
      (b + 2 * MU0 * (p * curve.nu(b) + (1 - p) / MU0) * b > 3 * B0 ? high : low) = b;
   }
   const double B_in = 0.5 * (low + high);
   IRON_CASE    iron;
   iron.ball = "1 0 1 0 1 0.7 0 0 0 0\n0 0 0 1\n";
   iron.curves = curve.cards();
   iron.B0 = B0;
   iron.fixture = FINE;
   const IRON_RUN run = run_iron(iron);
   ASSERT_TRUE(run.done);
   const double error = z_error(run, B_in / B0, B0);
   std::printf("laminated real curve: B_in %.4f T, mean inside %.2f %% (%.1f s)\n", B_in, 100 * error,
               run.seconds);
   EXPECT_LT(std::fabs(error), 0.03);
}

// ---- orthotropic iron ---------------------------------------------------------------------

// A cartesian system 1 whose x axis is ex and z axis ez.
std::string frame(const VECTOR &ex, const VECTOR &ez) {
   std::ostringstream s;
   s.precision(17);
   s << "COORDINATE 1\n1 1 0 0 0\n" << ex[0] << " " << ex[1] << " " << ex[2] << "\n"
     << ez[0] << " " << ez[1] << " " << ez[2] << "\n";
   return s.str();
}

// B_in = 3 R diag(mu_i / (mu_i + 2)) R^T B0 for the frame's axes as the columns of R.
VECTOR tensor_ball(const VECTOR axes[3], const double mu[3], double B0) {
   VECTOR B = {0, 0, 0};
   for (int i = 0; i < 3; i++) {
      const double along = axes[i][2] * B0, f = 3 * mu[i] / (mu[i] + 2);
      for (size_t k = 0; k < 3; k++) B[k] += f * along * axes[i][k];
   }
   return B;
}

TEST(IronSphereRun, OrthotropicBallInATurnedFrame) {
   const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
   const VECTOR axes[3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};   // turned 30 degrees about y
   const double mu[3] = {2, 2, 20};
   IRON_CASE    iron;
   iron.fixture = WHOLE;
   iron.coordinates = frame(axes[0], axes[2]);
   iron.ball = "1 0 0 0 1 0 1 0 0 0\n1 0 0 0 2 2 20\n";
   const IRON_RUN turned = run_iron(iron);
   // The isotropic ball of the largest permeability gives the mesh's own error.
   double isotropic_error = 0.0;
   for (double m : {20.0}) {
      IRON_CASE linear;
      linear.fixture = WHOLE;
      std::ostringstream ball;
      ball << "1 0 0 0 " << m << " 0 0 0 0 0\n";
      linear.ball = ball.str();
      const IRON_RUN run = run_iron(linear);
      ASSERT_TRUE(run.done);
      isotropic_error = std::max(isotropic_error, std::fabs(z_error(run, 3 * m / (m + 2), linear.B0)));
   }
   ASSERT_TRUE(turned.done);
   const VECTOR truth = tensor_ball(axes, mu, iron.B0);
   std::printf("orthotropic ball: truth %.4e %.4e %.4e, mean inside %.4e %.4e %.4e, isotropic error "
               "%.2f %%\n",
               truth[0], truth[1], truth[2], turned.mean_inside[0][0], turned.mean_inside[0][1],
               turned.mean_inside[0][2], 100 * isotropic_error);
   EXPECT_GT(std::fabs(truth[0]), 0.1 * norm(truth));
   for (size_t k = 0; k < 3; k++)
      EXPECT_NEAR(turned.mean_inside[0][k], truth[k], (isotropic_error + 0.01) * norm(truth)) << k;
}

TEST(IronSphereRun, OrthotropicFrameTurnedAboutTheFieldSwapsItsAxes) {
   IRON_CASE iron;
   iron.ball = "1 0 0 0 1 0 1 0 0 0\n0 0 0 0 2 5 20\n";
   const IRON_RUN plain = run_iron(iron);
   iron.coordinates = frame({0, 1, 0}, {0, 0, 1});
   iron.ball = "1 0 0 0 1 0 1 0 0 0\n1 0 0 0 5 2 20\n";
   const IRON_RUN turned = run_iron(iron);
   ASSERT_TRUE(plain.done && turned.done);
   ASSERT_EQ(plain.B.size(), 1u);
   ASSERT_EQ(turned.B.size(), 1u);
   double largest = 0.0;
   for (const auto &e : plain.B[0]) largest = std::max(largest, std::fabs(e.second[2]));
   for (const auto &e : plain.B[0]) {
      const auto other = turned.B[0].find(e.first);
      ASSERT_NE(other, turned.B[0].end());
      for (size_t k = 0; k < 3; k++)
         EXPECT_NEAR(other->second[k], e.second[k], 1e-10 * largest) << e.first << " " << k;
   }
}

// ---- sheet iron with two-dimensional data ----------------------------------------------------

// The orthotropic linear law Hx = nu_a b cos(theta), Hy = nu_b b sin(theta)
// as a TYPE 0 set of 91 directions, rows of 11 and then 10 numbers.
std::string orthotropic_set(double mu_a, double mu_b) {
   const double       nu_a = 1 / (mu_a * MU0), nu_b = 1 / (mu_b * MU0);
   const double       flux[] = {0, 0.5, 1, 2, 4};
   std::ostringstream s;
   s.precision(17);
   s << "0 0 1 0 0\n* BH_2D_ID * NO_B_DATA * NO_ANGLE_DATA * TYPE *\n1 5 91 0\n";
   for (int table = 0; table < 2; table++) {
      s << "* table *\n";
      for (double b : flux) {
         s << b;
         for (int i = 0; i <= 90; i++) {
            const double theta = i * M_PI / 180;
            const double h = table == 0 ? nu_a * b * std::cos(theta) : nu_b * b * std::sin(theta);
            s << (i >= 10 && i % 10 == 0 ? "\n" : " ") << (i == 0 && table == 1 ? 0.0 : h);
         }
         s << "\n";
      }
   }
   return s.str();
}

TEST(IronSphereRun, SheetDataOfAnOrthotropicLawMatchTheOrthotropicBall) {
   // Rolling 30 degrees from the field in the sheet plane x-z, normal along y.
   const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
   IRON_CASE    sheet;
   sheet.fixture = WHOLE;
   sheet.B0 = 0.2;
   sheet.coordinates = frame({s, 0, c}, {0, 1, 0});
   sheet.ball = "1 0 0 0 1 0 3 0 0 0\n1 1 0 3\n";
   sheet.curves = orthotropic_set(20, 5);
   const IRON_RUN coupled = run_iron(sheet);
   IRON_CASE tensor = sheet;
   tensor.ball = "1 0 0 0 1 0 1 0 0 0\n1 0 0 0 20 5 3\n";
   tensor.curves = "0 0 0 0 0\n";
   const IRON_RUN orthotropic = run_iron(tensor);
   ASSERT_TRUE(coupled.done && orthotropic.done);
   const VECTOR &a = coupled.mean_inside[0], &b = orthotropic.mean_inside[0];
   std::printf("sheet data %.6e %.6e %.6e, tensor %.6e %.6e %.6e (%.1f s)\n", a[0], a[1], a[2], b[0],
               b[1], b[2], coupled.seconds);
   for (size_t k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 0.002 * norm(b)) << k;
}

// ---- Jiles-Atherton iron -------------------------------------------------------------------

// The model along one axis, written out on its own: the susceptibility
// dM/dB of the state (B, H) for a change of B of the sign given.
struct AXIS_MODEL {
   double Ms = 1.2e6, k = 300, c = 0.1, a = 800, alpha = 5e-4;
   double susceptibility(double B, double H, double direction) const {
      const double M = B / MU0 - H, He = H + alpha * M, x = std::fabs(He) / a;
      double       Man, dMan;
      if (x < 1e-3) {
         Man = Ms * He / (3 * a);
         dMan = Ms / (3 * a);
      } else {
         const double L = 1 / std::tanh(x) - 1 / x, dL = 1 - 1 / std::pow(std::tanh(x), 2) + 1 / (x * x);
         Man = Ms * L * (He > 0 ? 1 : -1);
         dMan = Ms / a * dL;
      }
      const double g = (Man - M) / k;
      if (g != 0 && g * direction > 0) {
         const double P = std::fabs(g) + c * dMan;
         return P / ((1 + P * (1 - alpha)) * MU0);
      }
      return c * dMan / (MU0 * (1 + (1 - alpha) * c * dMan));
   }
};

// The ball's B under B0 = amplitude sin(2 pi t): dB (3 - 2 mu0 S) = 3 dB0
// with dH = (1 / mu0 - S) dB, by RK4 in sub-steps; B and the loop integral
// of H dB at every step of 1/64 period.
struct REFERENCE {
   std::vector<double> B, HdB;
};

REFERENCE reference_ball(const AXIS_MODEL &m, double amplitude, int steps, int sub_steps) {
   REFERENCE r;
   double    B = 0, H = 0, t = 0, loop = 0;
   const double dt = 1.0 / 64 / sub_steps;
   auto rate = [&](double b, double h, double time, double *dB, double *dH) {
      const double dB0 = amplitude * 2 * M_PI * std::cos(2 * M_PI * time);
      const double S = m.susceptibility(b, h, dB0);
      *dB = 3 * dB0 / (3 - 2 * MU0 * S);
      *dH = (1 / MU0 - S) * *dB;
   };
   r.B.push_back(0);
   r.HdB.push_back(0);
   for (int n = 0; n < steps; n++) {
      for (int k = 0; k < sub_steps; k++) {
         double b1, h1, b2, h2, b3, h3, b4, h4;
         rate(B, H, t, &b1, &h1);
         rate(B + 0.5 * dt * b1, H + 0.5 * dt * h1, t + 0.5 * dt, &b2, &h2);
         rate(B + 0.5 * dt * b2, H + 0.5 * dt * h2, t + 0.5 * dt, &b3, &h3);
         rate(B + dt * b3, H + dt * h3, t + dt, &b4, &h4);
         const double dB = dt / 6 * (b1 + 2 * b2 + 2 * b3 + b4), dH = dt / 6 * (h1 + 2 * h2 + 2 * h3 + h4);
         loop += (H + 0.5 * dH) * dB;
         B += dB;
         H += dH;
         t += dt;
      }
      r.B.push_back(B);
      r.HdB.push_back(loop);
   }
   return r;
}

std::string jiles_atherton_ball() {
   return "1 0 0 0 1 0 4 0 0 0\n1 1000 0.005\n1.2e6 300 0.1 800 5e-4\n1.2e6 300 0.1 800 5e-4\n";
}

IRON_CASE jiles_atherton_case() {
   IRON_CASE iron;
   iron.coordinates = frame({0, 0, 1}, {0, 1, 0});   // the model's x axis along the field
   iron.ball = jiles_atherton_ball();
   // Well past the knee: the peak of B is 1.46 T. At the turn of the drive
   // the state switches between reversible and irreversible motion: plain
   // Newton wanders off by 9 % of the peak there. The line search on the
   // residual keeps every update within reach.
   iron.B0 = 0.5;
   iron.steps = 80;
   iron.convergence = "1.e-5";
   iron.iterations = 8;
   iron.line_search = true;
   return iron;
}

TEST(IronSphereRun, JilesAthertonBallFollowsItsLoop) {
   const IRON_CASE iron = jiles_atherton_case();
   const IRON_RUN  run = run_iron(iron);
   ASSERT_TRUE(run.done);
   // The drive carries the mesh's own error of a ball of high permeability.
   IRON_CASE linear;
   linear.ball = "1 0 0 0 1000 0 0 0 0 0\n";
   const IRON_RUN permeable = run_iron(linear);
   ASSERT_TRUE(permeable.done);
   const double mesh_factor = 1 + z_error(permeable, 3 * 1000.0 / 1002, linear.B0);
   const REFERENCE truth = reference_ball(AXIS_MODEL(), iron.B0, iron.steps, 100);
   const REFERENCE meshed = reference_ball(AXIS_MODEL(), iron.B0 * mesh_factor, iron.steps, 100);
   ASSERT_GE(run.mean_inside.size(), (size_t)iron.steps - 1);
   const double peak = *std::max_element(truth.B.begin(), truth.B.end());
   double       worst = 0, worst_meshed = 0;
   for (int n = 1; n <= (int)run.mean_inside.size(); n++) {
      const double B = run.mean_inside[(size_t)n - 1][2];
      worst = std::max(worst, std::fabs(B - truth.B[(size_t)n]));
      worst_meshed = std::max(worst_meshed, std::fabs(B - meshed.B[(size_t)n]));
   }
   // One period of the replayed steps (the replay's window ends a step before
   // the last one solved), against the loop of the uniform ball over the
   // meshed ball's volume. The outer elements carry transverse flux
   // densities of up to 0.13 T; where their steps of DB_CAL were unstable
   // past the knee, the noise of their H added 12 % to the loop on this
   // mesh and 27 % on the fine one.
   ASSERT_EQ(run.energy.size(), run.mean_inside.size());
   const int last = (int)run.energy.size(), first = last - 64;
   double    loop = 0;
   for (int n = first + 1; n <= last; n++) loop += run.energy[(size_t)n - 1];
   const double area = (truth.HdB[(size_t)last] - truth.HdB[(size_t)first]) * run.ball_volume;
   std::printf("Jiles-Atherton ball: peak %.4f T, largest miss %.2f %% of it, %.2f %% with the mesh's "
               "error in the drive (mesh factor %.4f); loop %.4e J against %.4e J (%.1f s)\n",
               peak, 100 * worst / peak, 100 * worst_meshed / peak, mesh_factor, loop, area,
               run.seconds);
   EXPECT_LT(worst, 0.04 * peak);
   EXPECT_LT(worst_meshed, 0.02 * peak);
   EXPECT_GT(area, 0.0);
   EXPECT_NEAR(loop, area, 0.05 * area);
   // Every step meets NON_LINEAR_CONV within its 8 iterations, the steps
   // after the turns of the drive too, whose paths switch from reversible
   // to irreversible motion part way: a short path's tangent is the
   // derivative of its H (214 iterations in all; with one step's
   // susceptibility for a tangent the iteration left the knee).
   ASSERT_EQ(run.errors.size(), (size_t)iron.steps);
   int    short_of = 0, iterations = 0;
   double last_worst = 0.0;
   for (const std::vector<double> &step : run.errors) {
      iterations += (int)step.size();
      last_worst = std::max(last_worst, step.back());
      if (step.back() > 1e-5) short_of++;
   }
   std::printf("Jiles-Atherton ball: %d Newton iterations over %zu steps, %d short of 1e-5, largest "
               "last error %.2e\n",
               iterations, run.errors.size(), short_of, last_worst);
   EXPECT_EQ(short_of, 0);
   EXPECT_LE(iterations, 240);
   EXPECT_LT(last_worst, 2e-5);
}

// The records are found by element, whatever the team: 1, 3 and 8 threads
// walk the loop to the same field. The assembly sums in one
// order at any team size and ICCR with a tight test solves as serially. The
// program is told the machine has 8 processors, so that the team is the one
// asked for on any machine.
TEST(IronSphereRun, JilesAthertonBallIsTheSameOnAnyTeam) {
   IRON_CASE iron = jiles_atherton_case();
   iron.steps = 6;   // up to 0.8 T, on the rising branch of its first loop
   iron.line_search = false;
   iron.solver = 1;
   iron.iccg_conv = "1.e-13";
   std::vector<IRON_RUN> runs;
   setenv("ZENDREL_TEST_PROCESSORS", "8", 1);
   for (int threads : {1, 3, 8}) {
      iron.threads = threads;
      runs.push_back(run_iron(iron));
      EXPECT_EQ(runs.back().team, threads);
   }
   unsetenv("ZENDREL_TEST_PROCESSORS");
   for (const IRON_RUN &run : runs) ASSERT_TRUE(run.done);
   double largest = 0.0, worst = 0.0;
   for (const auto &step : runs[0].B)
      for (const auto &e : step)
         for (double b : e.second) largest = std::max(largest, std::fabs(b));
   for (size_t r = 1; r < runs.size(); r++) {
      ASSERT_EQ(runs[r].B.size(), runs[0].B.size());
      for (size_t n = 0; n < runs[0].B.size(); n++)
         for (const auto &[id, b] : runs[0].B[n]) {
            const auto found = runs[r].B[n].find(id);
            ASSERT_NE(found, runs[r].B[n].end()) << id;
            for (size_t k = 0; k < b.size(); k++) worst = std::max(worst, std::fabs(found->second[k] - b[k]));
         }
   }
   std::printf("Jiles-Atherton ball on 1, 3 and 8 threads: largest difference %.3e of %.4f T\n", worst,
               largest);
   EXPECT_GT(largest, 0.5);
   EXPECT_LE(worst, 1e-12 * largest);
}

// ---- play-model iron -----------------------------------------------------------------------

// A play model of two hysterons: the zero-width one with y = 100 x and one
// of width 1 T with y = 400 x, so that along an axis H = 100 B + 400 p
// with p the play state of the second.
const double PLAY_NU = 100.0, PLAY_C = 400.0, PLAY_ZETA = 1.0;
const char *const PLAY_SHAPE = "1\n1 2 1000 2 0 0 0 0\n-2 -200\n0 0\n2 200\n-1 -400\n1 400\n0\n0 0\n";

IRON_CASE play_model_case() {
   IRON_CASE iron;
   iron.coordinates = frame({0, 0, 1}, {0, 1, 0});   // the model's x axis along the field
   iron.ball = "1 0 0 0 1 0 5 0 0 0\n1 1000 0.05 1 0 0 0\n";
   iron.B0 = 0.5;
   iron.steps = 128;   // two periods
   iron.convergence = "1.e-6";
   iron.iterations = 10;
   return iron;
}

// The same files replayed by a post-processing job that averages a
// period of the second cycle (the last replayed step is 127) and prints and posts the play-model loss.
std::string averaging_input(IRON_CASE iron, const std::string &range = "64 127 64") {
   iron.post_only = true;
   std::string s = control_input(iron);
   s = replaced(s, "ALL_STEP_OUTPUT * CONT *\n1 " + std::to_string(iron.steps) + " 1 0 0 0 0\n",
                "ALL_STEP_OUTPUT * CONT *\n" + range + " 0 0 0 0\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n", "COIL_OPTION * POST_FFT *\n2 1 0 0 1 1 0 0 0 0\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n", "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 3\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n", "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 2 0 0\n");
   return s;
}

// The ball's B under B0 = amplitude sin(2 pi t), step by step with the exact
// play rule: B + 2 mu0 (nu B + c p) = 3 B0, p held while |B - p| <= zeta.
std::vector<double> play_ball(double amplitude, int steps) {
   std::vector<double> B = {0.0};
   double              p = 0.0;
   for (int n = 1; n <= steps; n++) {
      const double drive = 3 * amplitude * std::sin(2 * M_PI * n / 64);
      double       b = (drive - 2 * MU0 * PLAY_C * p) / (1 + 2 * MU0 * PLAY_NU);
      if (std::fabs(b - p) > PLAY_ZETA) {
         const double side = b > p ? -PLAY_ZETA : PLAY_ZETA;   // p = b + side
         b = (drive - 2 * MU0 * PLAY_C * side) / (1 + 2 * MU0 * (PLAY_NU + PLAY_C));
         p = b + side;
      }
      B.push_back(b);
   }
   return B;
}

// The volume of every tetrahedron of material 1.
std::map<int, double> ball_volumes(const std::string &pre_geom) {
   const std::vector<KorvaBlock> mesh = parse_korva(pre_geom);
   std::map<int, VECTOR>         nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   std::map<int, double> volumes;
   for (const KorvaElement &e : mesh[1].elements) {
      if (e.property != 1 || e.nodes.size() != 4) continue;
      VECTOR d[3];
      for (size_t k = 0; k < 3; k++)
         for (size_t c = 0; c < 3; c++) d[k][c] = nodes[e.nodes[k + 1]][c] - nodes[e.nodes[0]][c];
      volumes[e.id] = std::fabs(d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                                d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                                d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0])) / 6;
   }
   return volumes;
}

// The hysteresis loss of material 1 in the listing's first play-model
// table, W; NaN without one.
double printed_play_model_loss(const std::string &out) {
   const size_t table = out.find("Total iron loss  in regions (PlayModel)");
   EXPECT_NE(table, std::string::npos) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
   if (table == std::string::npos) return std::nan("");
   const std::vector<double> row = row_after(out.substr(table), "\n            1 ", 1);
   return row.size() == 1 ? row[0] : std::nan("");
}

// The ball follows the stepped play rule; the averaging job's loss of the
// second period is the parallelogram of every element at its own peak,
// summed over the ball (the state trails B, so with c > 0 the integral of
// H dB over a loop is -4 c zeta (B_peak - zeta)), and the element dataset
// adds up to the printed total.
TEST(IronSphereRun, PlayModelBallAndItsLossPerCycle) {
   const IRON_CASE  iron = play_model_case();
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + iron.fixture));
   write_whole_file(dir.file("shape"), PLAY_SHAPE);
   write_whole_file(dir.file("input"), control_input(iron));
   IRON_RUN run;
   ASSERT_TRUE(timed_run(dir, &run.seconds));
   read_run(dir, run);
   // The drive carries the mesh's own error of a ball of high permeability.
   IRON_CASE linear;
   linear.ball = "1 0 0 0 1000 0 0 0 0 0\n";
   const IRON_RUN permeable = run_iron(linear);
   ASSERT_TRUE(permeable.done);
   const double              mesh_factor = 1 + z_error(permeable, 3 * 1000.0 / 1002, linear.B0);
   const std::vector<double> truth = play_ball(iron.B0 * mesh_factor, iron.steps);
   // The replay's window ends a step before the last one solved.
   const int replayed = (int)run.mean_inside.size();
   ASSERT_EQ(replayed, iron.steps - 1);
   const double peak = *std::max_element(truth.begin(), truth.end());
   double       worst = 0;
   for (int n = 1; n <= replayed; n++)
      worst = std::max(worst, std::fabs(run.mean_inside[(size_t)n - 1][2] - truth[(size_t)n]));
   EXPECT_LT(worst, 0.03 * peak);

   const std::map<int, double> volumes = ball_volumes(read_whole_file(dir.file("pre_geom")));
   double                      loop = 0.0;
   for (const auto &[id, volume] : volumes) {
      double top = 0.0;
      for (int n = 64; n <= replayed; n++) {
         const auto found = run.B[(size_t)n - 1].find(id);
         ASSERT_NE(found, run.B[(size_t)n - 1].end()) << id;
         const std::vector<double> &b = found->second;
         top = std::max(top, std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
      }
      if (top > PLAY_ZETA) loop += volume * -4 * PLAY_C * PLAY_ZETA * (top - PLAY_ZETA);
   }

   double seconds = 0;
   write_whole_file(dir.file("input"), averaging_input(iron));
   ASSERT_TRUE(timed_run(dir, &seconds));
   const double period = 1.0, printed = printed_play_model_loss(read_whole_file(dir.file("output")));
   ASSERT_FALSE(std::isnan(printed));
   std::printf("play-model ball: peak %.4f T, largest miss %.2f %% (mesh factor %.4f); loss per cycle %.6e J against %.6e J "
               "(%.1f s)\n", peak, 100 * worst / peak, mesh_factor, printed * period, loop, run.seconds + seconds);
   EXPECT_LT(loop, 0.0);
   EXPECT_NEAR(printed * period, loop, 0.02 * std::fabs(loop));

   const auto dataset = block_records(read_whole_file(dir.file("iron_loss")), "EVAL  19");
   double     total = 0.0;
   for (const auto &[id, values] : dataset) {
      ASSERT_EQ(values.size(), 2u);
      total += values[1];
      const auto volume = volumes.find(id);
      ASSERT_NE(volume, volumes.end());
      EXPECT_NEAR(values[0] * volume->second, values[1], 1e-6 * std::fabs(values[1]) + 1e-300);
   }
   EXPECT_EQ(dataset.size(), volumes.size());
   EXPECT_NEAR(total, printed, 1e-7 * std::fabs(printed));
}

// The energy tables of the listing, as printed.
std::vector<std::string> energy_tables(const std::string &listing) {
   std::vector<std::string> tables;
   const std::string        title = "*** Total magnetic energy in regions";
   for (size_t at = listing.find(title); at != std::string::npos; at = listing.find(title, at + 1))
      tables.push_back(listing.substr(at, listing.find("Total ", at + title.size()) - at));
   return tables;
}

TEST(IronSphereRun, JilesAthertonReplayOfAPostProcessingJob) {
   IRON_CASE iron = jiles_atherton_case();
   iron.steps = 10;
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + iron.fixture));
   write_whole_file(dir.file("input"), control_input(iron));
   double seconds = 0;
   ASSERT_TRUE(timed_run(dir, &seconds));
   const std::vector<std::string> solved = energy_tables(read_whole_file(dir.file("output")));
   iron.post_only = true;
   write_whole_file(dir.file("input"), control_input(iron));
   ASSERT_TRUE(timed_run(dir, &seconds));
   const std::vector<std::string> replayed = energy_tables(read_whole_file(dir.file("output")));
   ASSERT_GE(solved.size(), 9u);
   EXPECT_EQ(replayed, solved);
   const std::vector<double> row = row_after(solved[4], "\n            1 ", 1);
   ASSERT_EQ(row.size(), 1u);
   EXPECT_GT(row[0], 0.0);   // the ball's energy of a loading step
}

// ---- play-model jobs: restarts and the harmonic pass --------------------------------------

// "playmodel_solutions" as written: step, count, then per record
// no_hysterons, dim, B x 3, H x dim, coenergy, energy, states.
struct PLAY_RECORD {
   int                 no_hysterons = 0, dim = 0;
   double              B[3] = {0, 0, 0};
   std::vector<double> H;
   double              coenergy = 0, energy = 0;
   std::vector<double> states;
};

struct PLAY_FILE {
   int                      step = -1;
   std::vector<PLAY_RECORD> records;
   bool                     whole = false;   // read to its last byte, no more and no less
};

PLAY_FILE read_play_file(const std::string &bytes) {
   PLAY_FILE f;
   size_t    at = 0;
   auto take = [&](void *to, size_t n) {
      if (at + n > bytes.size()) return false;
      std::memcpy(to, bytes.data() + at, n);
      at += n;
      return true;
   };
   int count = 0;
   if (!take(&f.step, 4) || !take(&count, 4) || count < 0) return f;
   for (int r = 0; r < count; r++) {
      PLAY_RECORD p;
      if (!take(&p.no_hysterons, 4) || !take(&p.dim, 4) || p.dim < 1 || p.dim > 3 ||
          p.no_hysterons < 0 || p.no_hysterons > 1000 || !take(p.B, 24))
         return f;
      p.H.resize((size_t)p.dim);
      p.states.resize((size_t)(p.no_hysterons * p.dim));
      if (!take(p.H.data(), 8 * p.H.size()) || !take(&p.coenergy, 8) || !take(&p.energy, 8) ||
          !take(p.states.data(), 8 * p.states.size()))
         return f;
      f.records.push_back(p);
   }
   f.whole = at == bytes.size();
   return f;
}

IRON_CASE short_play_case() {
   IRON_CASE iron = play_model_case();
   iron.per_period = 8;
   iron.steps = 16;
   return iron;
}

void start_play_directory(const ScratchDirectory &dir, const IRON_CASE &iron) {
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + iron.fixture));
   write_whole_file(dir.file("shape"), PLAY_SHAPE);
}

bool run_input(const ScratchDirectory &dir, const std::string &input) {
   write_whole_file(dir.file("input"), input);
   double seconds = 0;
   return timed_run(dir, &seconds);
}

// The run split at the drive's first peak (step 2 of 8 a period) into a
// job that stops there and one that starts from its stored solution: the
// first rise leaves every hysteron where the stored B puts it, so the
// second job solves as the whole run did, its stored states are those of
// the first rise, and its replay, started from them, loses over the
// second period what the whole run's replay loses.
TEST(IronSphereRun, PlayModelRunSplitAtItsFirstPeakLosesAsTheWholeRun) {
   const IRON_CASE  iron = short_play_case();
   ScratchDirectory whole, split;
   start_play_directory(whole, iron);
   start_play_directory(split, iron);
   ASSERT_TRUE(run_input(whole, control_input(iron)));
   IRON_RUN whole_run;
   read_run(whole, whole_run);
   ASSERT_GE(whole_run.B.size(), 2u);
   ASSERT_TRUE(run_input(whole, averaging_input(iron, "8 15 8")));
   const double one_job = printed_play_model_loss(read_whole_file(whole.file("output")));

   IRON_CASE first = iron, second = iron;
   first.steps = 2;
   ASSERT_TRUE(run_input(split, control_input(first)));
   write_whole_file(split.file("old_solutions"), read_whole_file(split.file("solutions")));
   second.restart_step = 2;
   second.steps = 14;
   ASSERT_TRUE(run_input(split, control_input(second)));
   const PLAY_FILE stored = read_play_file(read_whole_file(split.file("playmodel_solutions")));
   ASSERT_TRUE(run_input(split, averaging_input(second, "6 13 8")));
   const double restarted = printed_play_model_loss(read_whole_file(split.file("output")));
   std::printf("play-model restart: loss %.12e W whole, %.12e W split (%.2e relative)\n", one_job,
               restarted, std::fabs(restarted / one_job - 1));
   EXPECT_LT(one_job, 0.0);
   EXPECT_NEAR(restarted, one_job, 1e-6 * std::fabs(one_job));

   // The stored states: one record per ball element, each at the B of the
   // stored step (local x along the field, global z), the zero-width
   // hysteron at B itself and the other zeta behind it along B.
   ASSERT_TRUE(stored.whole);
   const std::map<int, double> volumes = ball_volumes(read_whole_file(split.file("pre_geom")));
   ASSERT_EQ(stored.records.size(), volumes.size());
   std::vector<double> from_file, from_post;
   for (const PLAY_RECORD &r : stored.records) {
      ASSERT_EQ(r.no_hysterons, 2);
      ASSERT_EQ(r.dim, 2);
      EXPECT_EQ(r.H, std::vector<double>(2, 0.0));
      const double size = std::hypot(r.B[0], r.B[1]);
      ASSERT_GT(size, PLAY_ZETA);
      for (int k = 0; k < 2; k++) {
         EXPECT_NEAR(r.states[(size_t)k], r.B[k], 1e-12);
         EXPECT_NEAR(r.states[2 + (size_t)k], r.B[k] * (1 - PLAY_ZETA / size), 1e-9);
      }
      // The energy of the first rise along one direction:
      // nu0 B^2 / 2 + c (B - zeta)^2 / 2, its sign the model's.
      const double rise_energy = PLAY_NU * size * size / 2 + PLAY_C * std::pow(size - PLAY_ZETA, 2) / 2;
      EXPECT_NEAR(std::fabs(r.energy), rise_energy, 1e-2 * rise_energy);
      from_file.push_back(r.B[0]);
   }
   for (const auto &[id, volume] : volumes) from_post.push_back(whole_run.B[1].at(id)[2]);
   std::sort(from_file.begin(), from_file.end());
   std::sort(from_post.begin(), from_post.end());
   for (size_t k = 0; k < from_file.size(); k++) EXPECT_NEAR(from_file[k], from_post[k], 1e-4 * from_post[k]);

   // Without the file the replay starts demagnetized and says so.
   std::remove(split.file("playmodel_solutions").c_str());
   ASSERT_TRUE(run_input(split, averaging_input(second, "6 13 8")));
   const std::string out = read_whole_file(split.file("output"));
   EXPECT_NE(out.find(" playmodel_solutions doesn't exist. PlayModel calculation for POST_PROCESSING only.\n"),
             std::string::npos);
   EXPECT_FALSE(std::isnan(printed_play_model_loss(out)));
}

// A static run of the same drive split after its rising quarter: the
// second job starts from the stored solution and stored states, solves the
// falling quarter as the whole run did, and its replay outputs every step
// it solved, each with the energy change of the whole run's replay (a
// replay from fresh states would miss the play state of the peak). The
// restart steps its states from demagnetized straight to the stored field,
// where the whole run carried them along its steps: in elements whose field
// turns from step to step the vector states differ by path, a few 1e-5 of
// the peak in the ball's mean B.
TEST(IronSphereRun, PlayModelStaticRunRestartedFromAStoredStep) {
   IRON_CASE iron = play_model_case();
   iron.static_steps = true;
   iron.per_period = 8;
   iron.steps = 4;
   ScratchDirectory whole, split;
   start_play_directory(whole, iron);
   start_play_directory(split, iron);
   IRON_RUN one_job, restarted;
   ASSERT_TRUE(run_input(whole, control_input(iron)));
   read_run(whole, one_job);
   IRON_CASE first = iron, second = iron;
   first.steps = 2;
   ASSERT_TRUE(run_input(split, control_input(first)));
   write_whole_file(split.file("old_solutions"), read_whole_file(split.file("solutions")));
   second.restart_step = 2;
   second.steps = 2;
   ASSERT_TRUE(run_input(split, control_input(second)));
   read_run(split, restarted);
   ASSERT_EQ(one_job.energy.size(), 4u);
   ASSERT_EQ(restarted.energy.size(), 2u);
   ASSERT_EQ(restarted.mean_inside.size(), 2u);
   const double peak = one_job.mean_inside[1][2];
   EXPECT_GT(peak, PLAY_ZETA);
   for (size_t n = 0; n < 2; n++) {
      EXPECT_NEAR(restarted.mean_inside[n][2], one_job.mean_inside[2 + n][2], 1e-4 * peak) << n;
      const double change = one_job.energy[2 + n] - one_job.energy[1 + n];
      const double again = restarted.energy[n] - (n == 0 ? one_job.energy[1] : restarted.energy[n - 1]);
      std::printf("static restart step %zu: energy change %.8e J, restarted %.8e J\n", n + 3, change, again);
      EXPECT_NEAR(again, change, 1e-3 * std::fabs(change)) << n;
   }
}

// The play law along the field of one element: the exact integral of
// H dB = (nu0 B + c p) dB over a straight move from a to b, p the state of
// the hysteron of width zeta, which it carries on.
double play_move_energy(double a, double b, double *p) {
   double E = PLAY_NU * (b * b - a * a) / 2;
   const double up = b > a ? 1.0 : -1.0;
   const double knee = up > 0 ? std::max(a, *p + PLAY_ZETA) : std::min(a, *p - PLAY_ZETA);
   if ((b - knee) * up <= 0) return E + PLAY_C * *p * (b - a);
   E += PLAY_C * *p * (knee - a);
   E += PLAY_C * (std::pow(b - up * PLAY_ZETA, 2) - std::pow(knee - up * PLAY_ZETA, 2)) / 2;
   *p = b - up * PLAY_ZETA;
   return E;
}

// The post passes of one stored run of play-model iron.
// The harmonic pass: order 1 of the ball's B at phases 0 and 90 degrees is
// the discrete Fourier coefficient of the stored steps' B, element by
// element (the fields the solve wrote), with phase 0 at t = 0 (step j + 1
// at t = (j + 1) T / 8).
// The half-period average (AVERAGE -1) over steps 1 to 8 into the MERIX
// file: the loss model walks steps 1 to 5, goes back to step 1 and walks on
// to step 4 as the second half; its loss is that path's integral of H dB
// in every element (along the field, from the stored B) over the period.
// The file opens with the empty step of the loss output; the loss step's
// element values add up to the printed total.
TEST(IronSphereRun, PlayModelPostPassesOfAStoredRun) {
   IRON_CASE iron = short_play_case();
   iron.steps = 9;   // the replay's window ends a step before the last one solved
   ScratchDirectory dir;
   start_play_directory(dir, iron);
   ASSERT_TRUE(run_input(dir, control_input(iron)));
   IRON_RUN run;
   read_run(dir, run);
   ASSERT_EQ(run.B.size(), 8u);
   iron.post_only = true;
   std::string fft = replaced(control_input(iron), "ALL_STEP_OUTPUT * CONT *\n1 9 1 0 0 0 0\n",
                              "ALL_STEP_OUTPUT * CONT *\n1 8 8 0 0 0 0\n");
   fft = replaced(fft, "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n",
                  "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 1\n* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n1 1\n"
                  "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n* ORDERS *\n1\n");
   ASSERT_TRUE(run_input(dir, fft));
   const std::string harmonic = read_whole_file(dir.file("magnetic1"));
   const std::string card = "EVAL   3";
   std::vector<std::map<int, std::vector<double>>> phases;
   for (size_t at = harmonic.find(card); at != std::string::npos; at = harmonic.find(card, at + 1))
      phases.push_back(block_records(harmonic.substr(at), card));
   ASSERT_EQ(phases.size(), 2u);
   const std::map<int, double> volumes = ball_volumes(read_whole_file(dir.file("pre_geom")));
   double worst = 0, top = 0;
   for (const auto &[id, volume] : volumes) {
      for (size_t c = 0; c < 3; c++) {
         double re = 0, im = 0;
         for (int j = 0; j < 8; j++) {
            const double b = run.B[(size_t)j].at(id)[c];
            re += 2.0 / 8 * b * std::cos(2 * M_PI * (j + 1) / 8);
            im -= 2.0 / 8 * b * std::sin(2 * M_PI * (j + 1) / 8);
         }
         top = std::max(top, std::hypot(re, im));
         worst = std::max(worst, std::fabs(phases[0].at(id)[c] - re));
         worst = std::max(worst, std::fabs(phases[1].at(id)[c] + im));
      }
   }
   std::printf("play-model harmonic pass: order-1 amplitude up to %.4f T, largest miss %.2e T\n", top, worst);
   EXPECT_GT(top, 0.5);
   EXPECT_LT(worst, 1e-6 * top);
   // Each phase evaluated the play-model energy of the ball.
   const std::vector<std::string> tables = energy_tables(read_whole_file(dir.file("output")));
   EXPECT_GE(tables.size(), 2u);

   std::string half = averaging_input(iron, "1 8 8");
   half = replaced(half, "COIL_OPTION * POST_FFT *\n2 1 0 0 1 1 0 0 0 0\n", "COIL_OPTION * POST_FFT *\n6 1 0 0 -1 1 0 0 0 0\n");
   ASSERT_TRUE(run_input(dir, half));
   const std::string out = read_whole_file(dir.file("output"));
   EXPECT_NE(out.find("Average from  Step No.     1 to  Step No. 8. Period"), std::string::npos);
   const double printed = printed_play_model_loss(out);
   double       truth = 0;
   for (const auto &[id, volume] : volumes) {
      auto   B = [&](int step) { return run.B[(size_t)step - 1].at(id)[2]; };
      double p = 0, E = 0;
      play_move_energy(0, B(1), &p);
      for (int k = 2; k <= 5; k++) E += play_move_energy(B(k - 1), B(k), &p);
      play_move_energy(B(5), B(1), &p);
      for (int k = 2; k <= 4; k++) E += play_move_energy(B(k - 1), B(k), &p);
      truth += volume * E;
   }
   const double period = 1.0;
   std::printf("play-model half-period loss %.6e W against %.6e W\n", printed, truth / period);
   EXPECT_NEAR(printed, truth / period, 1e-3 * std::fabs(truth));

   const std::string merix = read_whole_file(dir.file("post.mrx"));
   std::istringstream lines(merix);
   std::string        first, second;
   std::getline(lines, first);
   std::getline(lines, second);
   EXPECT_EQ(first.size(), 50u) << first;
   EXPECT_EQ(second, "!");
   // The loss output's empty step, the period's heat step and its loss step.
   size_t ends = 0;
   for (size_t at = merix.find("\n!\n"); at != std::string::npos; at = merix.find("\n!\n", at + 1)) ends++;
   EXPECT_EQ(ends, 3u);
   const size_t volumes_block = merix.find("EL-VOL  ");
   ASSERT_NE(volumes_block, std::string::npos) << merix.substr(0, 2000);
   std::istringstream values(merix.substr(merix.find('\n', volumes_block) + 1));
   double             total = 0;
   int                count = 0;
   std::string        line;
   // Pairs of element number (8 columns) and value (13 columns).
   while (std::getline(values, line) && !line.empty())
      for (size_t at = 0; at + 21 <= line.size(); at += 21) total += std::stod(line.substr(at + 8, 13)), count++;
   EXPECT_EQ(count, (int)volumes.size());
   EXPECT_NEAR(total, printed, 1e-4 * std::fabs(printed));
}

}  // namespace

