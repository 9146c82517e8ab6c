// output/test_permeable_sphere_run.cpp
// Permeable balls in coil fields, run through the real program on graded
// Gmsh tetrahedral meshes given as NASTRAN bulk data in large fields
// (INPUT_MESH_FILE 3). Each ball and the air around it are in the total
// region, the air of the coils in the reduced region.
//
// A ball of radius 0.1 m in the uniform field B0 = (4/5)^1.5 mu0 N I / R of
// a Helmholtz pair (two 1000 A loops of radius 0.5 m at z = +-0.25 m). One
// octant is meshed: Bn0 on x = 0 and y = 0, Ht0 on z = 0. Closed forms:
//  - inside, B = 3 mu_r / (mu_r + 2) B0, uniform;
//  - outside, the pair's field plus that of the dipole
//    m = 4 pi a^3 (mu_r - 1) / (mu_r + 2) B0 / mu0 at the centre;
//  - the energy of the ball W = Wc = 9 mu_r / (mu_r + 2)^2 B0^2 / (2 mu0) V.
// The whole model, the coarse octant mirrored on its three planes, gives
// what the coarse octant gives.
//
// A ball of radius 0.02 m (mu_r 1000) on the axis of a 1000 A loop of
// radius 0.2 m, 0.1 m from the loop's plane, is drawn towards the loop by
// Fz = (2 pi a^3 / mu0) (mu_r - 1) / (mu_r + 2) d(Bz^2)/dz: at that distance
// (half the radius) d2Bz/dz2 vanishes, and with it the quadrupole and
// octupole terms of the force on the ball. One quarter is meshed (Bn0 on
// x = 0 and y = 0); the whole model, the coarse quarter mirrored on its two
// planes, carries four times the quarter's force.
//
// Every error falls when the mesh sizes are halved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/converted_mesh.h"
#include "output/loop_field_support.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double PAIR_CURRENT = 1000.0, PAIR_RADIUS = 0.5, PAIR_HALF_GAP = 0.25;
const double BALL_RADIUS = 0.1;
const double B0 = std::pow(0.8, 1.5) * MU0 * PAIR_CURRENT / PAIR_RADIUS;
const std::string FIXTURES = std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/";

enum MODEL { OCTANT, WHOLE, QUARTER };

const char *const PLANE_CARDS[] = {
    ("* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
     "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n"),
    "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
    "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n* NO_HT0_PLANES *\n0\n"};

// The result points around the Helmholtz ball, 1.5 to 3 radii from its
// centre, in all octants.
const std::vector<std::array<double, 3>> B_POINTS = {
    {0.0, 0.0, 0.15},   {0.2, 0.0, 0.0},    {0.1, -0.1, 0.1},  {-0.15, 0.1, -0.2},
    {0.3, 0.0, 0.0},    {0.0, -0.05, -0.3}, {0.12, 0.16, 0.0}, {-0.1, -0.12, 0.14}};

struct SPHERE_RUN_CARDS {
   MODEL       model = OCTANT;
   double      mu = 1000.0;
   std::string source;
   int         B_integ_mat_ids = -1;   // -1: no B integration; 0: the coils alone
   bool        post_only = false;      // a post-processing job on the files of an earlier one
   bool        region_force = false;   // nodal force with the ball as a region
   double      inside_radius = BALL_RADIUS / 2;   // of the elements whose mean B is taken
};

std::string B_integration_cards(const SPHERE_RUN_CARDS &c) {
   std::ostringstream s;
   s << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n"
     << (c.model == OCTANT ? "1 1 -1 1\n" : "0 0 0 1\n")
     << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
     << B_POINTS.size() << " " << c.B_integ_mat_ids << " 1 0 0\n";
   for (const auto &p : B_POINTS) s << p[0] << " " << p[1] << " " << p[2] << "\n";
   if (c.B_integ_mat_ids > 0) s << "* MAT_IDS *\n1\n";
   s << "* COIL_SERIES *\n1\n";
   return s.str();
}

std::string control_input(const SPHERE_RUN_CARDS &c) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                c.post_only ? "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n"
                            : "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   // KORVA post files with the B of every element ("magnetic"), wide tables.
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n", "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   if (c.B_integ_mat_ids >= 0)
      s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                   "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                std::string("* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n") +
                    (c.region_force ? "0 2 0 0\n" : "0 0 1 0\n") +
                    (c.B_integ_mat_ids >= 0 ? B_integration_cards(c) : "") +
                    (c.region_force ? "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n" : ""));
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n", PLANE_CARDS[c.model]);
   std::ostringstream materials;
   materials << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
                "0 0 0 0 0 0 0 0\n"
                "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n"
                "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
             << "1 0 0 0 " << c.mu << " 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n";
   return s + materials.str() + static_run_closing_cards(c.source);
}

std::string pair_source() {
   std::ostringstream s;
   s << "COIL 1 1 2 0 0 1 0\n"
     << "LOOP " << PAIR_CURRENT << " " << PAIR_RADIUS << " " << PAIR_HALF_GAP << " 0 0\n"
     << "LOOP " << PAIR_CURRENT << " " << PAIR_RADIUS << " " << -PAIR_HALF_GAP << " 0 0\n";
   return s.str();
}

void pair_B(const std::array<double, 3> &x, double B[3]) {
   double upper[3], lower[3];
   loop_B(PAIR_CURRENT, PAIR_RADIUS, PAIR_HALF_GAP, x.data(), upper);
   loop_B(PAIR_CURRENT, PAIR_RADIUS, -PAIR_HALF_GAP, x.data(), lower);
   for (int c = 0; c < 3; c++) B[c] = upper[c] + lower[c];
}

// The field at x of a dipole m along z at the origin.
void dipole_B(double m, const std::array<double, 3> &x, double B[3]) {
   const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2], r = std::sqrt(r2);
   const double k = MU0 / (4 * M_PI) / (r2 * r);
   for (int c = 0; c < 3; c++) B[c] = k * (3 * x[(size_t)c] * m * x[2] / r2 - (c == 2 ? m : 0.0));
}

double norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// --- what a run leaves

struct SPHERE_RUN {
   bool                              done = false;
   double                            seconds = 0.0;
   std::array<double, 3>             mean_inside = {0, 0, 0};   // mean B of elements near the centre
   int                               inside = 0;                // their number
   std::vector<std::array<double, 3>> B_integ;                  // at B_POINTS
   std::vector<double>               energy;                     // ball: W, Wc
   std::vector<double>               force, region_force;        // ball: Fx..Mz
};

void run_in(ScratchDirectory &dir, const SPHERE_RUN_CARDS &cards, SPHERE_RUN &result) {
   write_whole_file(dir.file("input"), control_input(cards));
   result.done = timed_run(dir, &result.seconds);
}

// The mean B of the "magnetic" element records whose centres lie within
// `radius` of the origin.
void read_mean_inside(ScratchDirectory &dir, double radius, SPHERE_RUN &result) {
   const std::vector<KorvaBlock> mesh = parse_korva(read_whole_file(dir.file("pre_geom")));
   ASSERT_EQ(mesh.size(), 2u);
   std::map<int, std::array<double, 3>> nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   std::array<double, 3> sum = {0, 0, 0};
   for (const KorvaElement &e : mesh[1].elements) {
      std::array<double, 3> centre = {0, 0, 0};
      for (int n : e.nodes)
         for (size_t c = 0; c < 3; c++) centre[c] += nodes[n][c] / (double)e.nodes.size();
      if (std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) >= radius)
         continue;
      ASSERT_EQ(e.property, 1);
      const auto found = B.find(e.id);
      ASSERT_NE(found, B.end()) << e.id;
      for (size_t c = 0; c < 3; c++) sum[c] += found->second[c];
      result.inside++;
   }
   for (size_t c = 0; c < 3; c++) result.mean_inside[c] = sum[c] / result.inside;
}

void read_listing(ScratchDirectory &dir, SPHERE_RUN &result) {
   const std::string out = read_whole_file(dir.file("output"));
   const size_t      table = out.find("|B| \n", out.find("B by v_element integration (T)"));
   if (table != std::string::npos) {
      std::istringstream rows(out.substr(table + 5));
      for (size_t p = 0; p < B_POINTS.size(); p++) {
         double n, x, y, z, b[4];
         if (!(rows >> n >> x >> y >> z >> b[0] >> b[1] >> b[2] >> b[3])) break;
         result.B_integ.push_back({b[0], b[1], b[2]});
      }
   }
   const size_t energies = out.find("*** Total magnetic energy in regions");
   if (energies != std::string::npos)
      result.energy = row_after(out.substr(energies), "\n            1 ", 2);
   const size_t forces = out.find("Total NODAL Forces");
   if (forces != std::string::npos) result.force = row_after(out.substr(forces), "   MAT       1", 6);
   result.region_force = row_after(out, "   RGN No.   1", 6);
}

SPHERE_RUN run_sphere(const std::string &fixture, const SPHERE_RUN_CARDS &cards) {
   SPHERE_RUN       result;
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + fixture));
   run_in(dir, cards, result);
   if (!result.done) return result;
   read_mean_inside(dir, cards.inside_radius, result);
   read_listing(dir, result);
   return result;
}

// --- the ball in the Helmholtz pair

struct FIELD_CHECK {
   double inside_error;   // of the mean Bz near the centre
   double dipole_error;   // largest over the points, relative to the dipole's field
};

FIELD_CHECK check_field(const SPHERE_RUN &run, double mu) {
   FIELD_CHECK  check = {run.mean_inside[2] / (3 * mu / (mu + 2) * B0) - 1, 0.0};
   const double m = 4 * M_PI * std::pow(BALL_RADIUS, 3) * (mu - 1) / (mu + 2) * B0 / MU0;
   EXPECT_EQ(run.B_integ.size(), B_POINTS.size());
   for (size_t p = 0; p < run.B_integ.size(); p++) {
      double coils[3], dipole[3], miss[3];
      pair_B(B_POINTS[p], coils);
      dipole_B(m, B_POINTS[p], dipole);
      for (size_t c = 0; c < 3; c++) miss[c] = run.B_integ[p][c] - coils[c] - dipole[c];
      check.dipole_error = std::max(check.dipole_error, norm(miss) / norm(dipole));
   }
   return check;
}

TEST(PermeableSphereRun, FieldInsideAndAroundTheBallOfAnOctantAndOfTheWholeModel) {
   SPHERE_RUN_CARDS cards;
   cards.source = pair_source();
   cards.B_integ_mat_ids = 1;
   const SPHERE_RUN fine = run_sphere("sphere_octant.nas", cards);
   const SPHERE_RUN coarse = run_sphere("sphere_octant_coarse.nas", cards);
   cards.model = WHOLE;
   const SPHERE_RUN whole = run_sphere("sphere_whole_coarse.nas", cards);
   ASSERT_TRUE(fine.done && coarse.done && whole.done);
   const FIELD_CHECK h = check_field(fine, cards.mu), h2 = check_field(coarse, cards.mu);
   std::printf("mean Bz inside: h %.2f %% (%d elements, %.1f s), 2h %.2f %% (%.1f s), whole 2h %.1f s\n"
               "B at points, largest error of the dipole part: h %.2f %%, 2h %.2f %%\n",
               100 * h.inside_error, fine.inside, fine.seconds, 100 * h2.inside_error, coarse.seconds,
               whole.seconds, 100 * h.dipole_error, 100 * h2.dipole_error);
   EXPECT_GE(fine.inside, 50);
   EXPECT_LT(std::fabs(h.inside_error), 0.03);
   EXPECT_LT(std::fabs(h.inside_error), std::fabs(h2.inside_error));
   EXPECT_LT(std::fabs(fine.mean_inside[0]), 0.01 * fine.mean_inside[2]);
   EXPECT_LT(std::fabs(fine.mean_inside[1]), 0.01 * fine.mean_inside[2]);
   EXPECT_LT(h.dipole_error, 0.03);
   EXPECT_LT(h.dipole_error, h2.dipole_error);

   // The octant with its planes and symmetry card against the whole model
   // of the same elements: within 1 % of the dipole's field at each point.
   EXPECT_NEAR(whole.mean_inside[2], coarse.mean_inside[2], 0.01 * coarse.mean_inside[2]);
   ASSERT_EQ(whole.B_integ.size(), coarse.B_integ.size());
   const double m = 4 * M_PI * std::pow(BALL_RADIUS, 3) * (cards.mu - 1) / (cards.mu + 2) * B0 / MU0;
   for (size_t p = 0; p < whole.B_integ.size(); p++) {
      double dipole[3];
      dipole_B(m, B_POINTS[p], dipole);
      for (size_t c = 0; c < 3; c++)
         EXPECT_NEAR(coarse.B_integ[p][c], whole.B_integ[p][c], 0.01 * norm(dipole)) << p << " " << c;
   }
}

TEST(PermeableSphereRun, CoilsAloneAtThePointsInAPostProcessingJob) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + "sphere_octant_coarse.nas"));
   SPHERE_RUN_CARDS cards;
   cards.source = pair_source();
   SPHERE_RUN solved, post;
   run_in(dir, cards, solved);
   ASSERT_TRUE(solved.done);
   cards.post_only = true;
   cards.B_integ_mat_ids = 0;
   run_in(dir, cards, post);
   ASSERT_TRUE(post.done);
   read_listing(dir, post);
   std::printf("coils alone: solving job %.1f s, post-processing job %.1f s\n", solved.seconds, post.seconds);
   ASSERT_EQ(post.B_integ.size(), B_POINTS.size());
   for (size_t p = 0; p < B_POINTS.size(); p++) {
      double coils[3];
      pair_B(B_POINTS[p], coils);
      for (size_t c = 0; c < 3; c++) EXPECT_NEAR(post.B_integ[p][c], coils[c], 1e-3 * norm(coils)) << p;
   }
}

TEST(PermeableSphereRun, EnergyOfABallOfMuR10) {
   SPHERE_RUN_CARDS cards;
   cards.source = pair_source();
   cards.mu = 10.0;
   const SPHERE_RUN fine = run_sphere("sphere_octant.nas", cards);
   const SPHERE_RUN coarse = run_sphere("sphere_octant_coarse.nas", cards);
   ASSERT_TRUE(fine.done && coarse.done);
   ASSERT_EQ(fine.energy.size(), 2u);
   ASSERT_EQ(coarse.energy.size(), 2u);
   const double mu = cards.mu, volume = 4 * M_PI / 3 * std::pow(BALL_RADIUS, 3);
   const double W = 9 * mu / ((mu + 2) * (mu + 2)) * B0 * B0 / (2 * MU0) * volume;
   // The octant holds an eighth of the ball.
   const double h = 8 * fine.energy[0] / W - 1, h2 = 8 * coarse.energy[0] / W - 1;
   std::printf("energy of the ball %.6e J: h %.2f %% (%.1f s), 2h %.2f %% (%.1f s)\n", W, 100 * h,
               fine.seconds, 100 * h2, coarse.seconds);
   EXPECT_LT(std::fabs(h), 0.03);
   EXPECT_LT(std::fabs(h), std::fabs(h2));
   EXPECT_NEAR(fine.energy[1], fine.energy[0], 1e-9 * fine.energy[0]) << "co-energy";
   // The field inside is uniform for any permeability.
   EXPECT_LT(std::fabs(fine.mean_inside[2] / (3 * mu / (mu + 2) * B0) - 1), 0.03);
}

// --- the ball on the axis of a loop

const double LOOP_CURRENT = 1000.0, LOOP_RADIUS = 0.2, LOOP_HEIGHT = 0.1, SMALL_RADIUS = 0.02;

std::string loop_source() {
   std::ostringstream s;
   s << "COIL 1 1 1 0 0 1 0\nLOOP " << LOOP_CURRENT << " " << LOOP_RADIUS << " " << LOOP_HEIGHT << " 0 0\n";
   return s.str();
}

// The dipole force on the ball at the origin, from the loop's axial field
// Bz = mu0 I R^2 / (2 (R^2 + z^2)^1.5) and dBz/dz = -3 z Bz / (R^2 + z^2),
// z measured from the loop's plane.
double ball_force(double mu) {
   const double origin[3] = {0, 0, 0};
   double       B[3];
   loop_B(LOOP_CURRENT, LOOP_RADIUS, LOOP_HEIGHT, origin, B);
   const double z = -LOOP_HEIGHT, dBz = -3 * z / (LOOP_RADIUS * LOOP_RADIUS + z * z) * B[2];
   return 2 * M_PI * std::pow(SMALL_RADIUS, 3) / MU0 * (mu - 1) / (mu + 2) * 2 * B[2] * dBz;
}

TEST(PermeableSphereRun, NodalForceOnABallOnTheAxisOfALoop) {
   SPHERE_RUN_CARDS cards;
   cards.model = QUARTER;
   cards.source = loop_source();
   cards.region_force = true;
   cards.inside_radius = SMALL_RADIUS / 2;
   const SPHERE_RUN fine = run_sphere("sphere_loop_axis.nas", cards);
   const SPHERE_RUN coarse = run_sphere("sphere_loop_axis_coarse.nas", cards);
   cards.model = WHOLE;
   const SPHERE_RUN whole = run_sphere("sphere_loop_axis_whole_coarse.nas", cards);
   ASSERT_TRUE(fine.done && coarse.done && whole.done);
   ASSERT_EQ(fine.force.size(), 6u);
   ASSERT_EQ(fine.region_force.size(), 6u);
   ASSERT_EQ(coarse.force.size(), 6u);
   ASSERT_EQ(whole.force.size(), 6u);
   ASSERT_EQ(whole.region_force.size(), 6u);
   const double Fz = ball_force(cards.mu);
   // The quarter model carries a quarter of the ball.
   const double h = 4 * fine.force[2] / Fz - 1, h2 = 4 * coarse.force[2] / Fz - 1;
   std::printf("force on the ball %.6e N: h %.2f %% (%.1f s), 2h %.2f %% (%.1f s), whole 2h %.2f %% (%.1f s)\n",
               Fz, 100 * h, fine.seconds, 100 * h2, coarse.seconds, 100 * (whole.force[2] / Fz - 1),
               whole.seconds);
   EXPECT_GT(Fz, 0.0);
   EXPECT_LT(std::fabs(h), 0.03);
   EXPECT_LT(std::fabs(h), std::fabs(h2));
   // The region sums the outside elements' forces at the ball's boundary
   // nodes without the completion on the planes, which changes only the
   // components normal to them: Fz is the same sum.
   EXPECT_NEAR(fine.region_force[2], fine.force[2], 1e-9 * std::fabs(fine.force[2]));
   // The whole model of the coarse quarter's elements mirrored: four
   // quarters, no sideways force, the region row the MAT row throughout.
   EXPECT_NEAR(whole.force[2], 4 * coarse.force[2], 0.01 * std::fabs(whole.force[2]));
   for (size_t c = 0; c < 3; c++)
      EXPECT_NEAR(whole.region_force[c], whole.force[c], 1e-9 * std::fabs(whole.force[2])) << c;
   for (size_t c = 0; c < 2; c++) EXPECT_LT(std::fabs(whole.force[c]), 1e-3 * std::fabs(whole.force[2])) << c;
}

}  // namespace
