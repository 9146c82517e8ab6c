// A deforming region through the real program: an iron plunger (material
// 1, rigid) inside a block of air that stretches with it (material 2,
// deforming), in reduced-potential air (material 3) with a loop coil above.
// "deform_mesh" gives the mesh with the plunger 10 mm up. At the motion
// positions 0, 2.5 and 5 mm every step's energy and plunger force equal
// those of a run on the mesh whose nodes the test itself put at the
// interpolated places; so they do with non-linear iron, with time steps of
// THETA 0.5 through a conducting stretching block, with a stretching magnet
// and with a gap round the plunger. The displacement post file gives each
// step's node positions. A plunger whose path would turn its neighbours
// inside out stops the run; a moving node missing from the file too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

const double LIFT = 0.01;   // the plunger's rise in "deform_mesh", m

bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The plunger's nodes are the grid points at |x| = |y| = 0.04, z = -0.04
// or 0; shifting them by dz gives the mesh of a plunger moved by dz.
// With a magnet layer, the stretching cells from the plunger's top to
// 40 mm above it are material 4, stretching too.
KORVA_BRICKS plunger_mesh(double dz, bool magnet_layer = false, bool gap = false) {
   KORVA_BRICKS b;
   b.x = b.y = {-0.3, -0.1, -0.04, 0.04, 0.1, 0.3};
   b.z = {-0.3, -0.1, -0.04, 0.0, 0.04, 0.1, 0.3};
   b.material = [magnet_layer](int i, int j, int k) {
      if (i == 2 && j == 2 && k == 2) return 1;
      const bool inner = i >= 1 && i <= 3 && j >= 1 && j <= 3 && k >= 1 && k <= 4;
      if (inner && magnet_layer && k == 3) return 4;
      return inner ? 2 : 3;
   };
   b.place = [dz](double *x, double *y, double *z) {
      if (near(std::fabs(*x), 0.04) && near(std::fabs(*y), 0.04) && (near(*z, -0.04) || near(*z, 0)))
         *z += dz;
   };
   // A thin gap (SMAT 21) closed round the plunger, each face turned out.
   const int faces[6][4][3] = {{{2, 2, 2}, {2, 3, 2}, {3, 3, 2}, {3, 2, 2}},
                               {{2, 2, 3}, {3, 2, 3}, {3, 3, 3}, {2, 3, 3}},
                               {{2, 2, 2}, {2, 2, 3}, {2, 3, 3}, {2, 3, 2}},
                               {{3, 2, 2}, {3, 3, 2}, {3, 3, 3}, {3, 2, 3}},
                               {{2, 2, 2}, {3, 2, 2}, {3, 2, 3}, {2, 2, 3}},
                               {{2, 3, 2}, {2, 3, 3}, {3, 3, 3}, {3, 3, 2}}};
   for (int f = 0; f < 6 && gap; f++) {
      std::vector<int> quad = {21};
      for (const auto &c : faces[f]) quad.push_back(b.node(c[0], c[1], c[2]));
      b.quads.push_back(quad);
   }
   return b;
}

// "deform_mesh": every node of the mesh with the plunger lifted, in mm.
std::string deform_mesh(const std::vector<int> &left_out = {}, bool magnet_layer = false) {
   const std::string mesh = plunger_mesh(LIFT, magnet_layer, false).text();
   std::string nodes = mesh.substr(0, mesh.find("      -1\n") + 9);
   for (int number : left_out) {
      char line[16];
      std::snprintf(line, sizeof line, "\n%8d", number);
      const size_t at = nodes.find(line);
      nodes.erase(at + 1, nodes.find('\n', at + 1) - at);
   }
   return nodes + "      -1\n";
}

// Two control volumes (material 9) over the column of the plunger: from
// its top to the top of the block, and from the bottom of the block to
// its bottom. The free nodes at z = 0.04 lie 0.4 of the way up the first,
// so they move by 0.6 of the plunger's displacement.
const double FREE_SHARE = 0.6;

std::string with_control_volumes(const KORVA_BRICKS &b) {
   std::string text = b.text();
   std::string cells;
   int number = 9000;
   const int spans[2][2] = {{3, 5}, {1, 2}};   // z grid lines of the bottom and top faces
   for (const auto &span : spans) {
      const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      int n[8];
      for (int a = 0; a < 8; a++) n[a] = b.node(2 + c[a][0], 2 + c[a][1], span[c[a][2]]);
      char line[128];
      std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308, 9,
                    n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
      cells += line;
   }
   // Before the terminator of the element block.
   return text.insert(text.size() - 9, cells);
}

KORVA_BRICKS generated_mesh(double dz) {
   KORVA_BRICKS b = plunger_mesh(dz);
   b.place = [dz](double *x, double *y, double *z) {
      if (!near(std::fabs(*x), 0.04) || !near(std::fabs(*y), 0.04)) return;
      if (near(*z, -0.04) || near(*z, 0)) *z += dz;
      else if (near(*z, 0.04)) *z += FREE_SHARE * dz;
   };
   return b;
}

struct RUN {
   int         motion = 3;   // 0: the plain mesh as it is
   int         no_steps = 3;
   double      c0 = -0.0025, c1 = 0.0025;   // the motion: c0 + c1 t, t = 1, 2, ...
   double      position1 = LIFT;
   int         control_volume = 0;   // CONTROL_VOLUME_ID
   int         femap = 0;
   // Saturating iron in the plunger and a mildly saturating stretching
   // block, both through the non-linear iteration.
   bool        non_linear = false;
   // Time steps of 1 s with THETA 0.5; the stretching block conducts, with a
   // diffusion time near the step.
   bool        transient = false;
   // A stretching layer over the plunger (material 4) is a magnet
   // magnetized along z.
   bool        magnet = false;
   // The KORVA post files, wide, with the node displacements ("disp").
   bool        displacements = false;
   // A 1 mm gap of permeability 2 (SMAT 21) round the plunger.
   bool        gap = false;
   double      gap_mu = 2, gap_thickness = 0.001;
   double      block_mu = 1;   // of the stretching block
};

// (H, B) points: the plunger's iron saturates near 0.02 T, about what the
// coil drives through it; the stretching block starts at three times the
// permeability of air and falls back to it.
const char *const CURVES =
    "2 0 0 0 0\n"
    "* BH_CURVE_ID * NO_DATA *\n1 5\n*   H_AT/M     *      B_T    *\n"
    "0 0\n10 0.01\n40 0.02\n200 0.025\n100000 0.15\n"
    "* BH_CURVE_ID * NO_DATA *\n2 3\n*   H_AT/M     *      B_T    *\n"
    "0 0\n5000 0.0188496\n100000 0.1382301\n";

std::string analysis_switches(const RUN &r) {
   std::ostringstream s;
   s << (r.transient ? "0 0 0 1 " : "1 0 0 0 ") << r.motion << " " << (r.non_linear ? 1 : 0)
     << " 0 0\n";
   return s.str();
}

std::string control_input(const RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.input_mesh_file = 2;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n" + analysis_switches(r));
   if (r.displacements) {
      s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                   "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n");
      s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                   "* COIL_FORCE *\n1 0 0 0 0 1 0 0 0 0 0 0\n");
   }
   if (r.transient) s = replaced(s, "1.e-10 1.1 10.0 100 0 0 ", "1.e-12 1.1 10.0 100 0 0.5 ");
   if (r.non_linear) s = replaced(s, "1.e-4 1.0 30 0 0 0 0 0\n", "1.e-11 1.0 30 0 0 0 0 0\n");
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   std::ostringstream steps;
   steps << "CYCLE_OPTION *\n" << r.no_steps << " 0.0 1.0 0 0 0 0 0 0 0\n";
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", steps.str());
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n", "* CONT *\n1 " + std::to_string(r.no_steps) + " 1 0 0 0 0\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 2 1 0\n"
                "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n");
   std::ostringstream m;
   m.precision(17);
   m << s
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
     << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n" << (r.magnet ? 4 : 3) << " 0 "
     << (r.gap ? 1 : 0) << "\n"
     << "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << (r.non_linear ? "1 0 1 0 1 0 0 0 0 0\n" : "1 0 0 0 1000 0 0 0 0 0\n")
     << (r.non_linear ? "2 0 2 " : "2 0 0 ") << (r.transient ? "5e7" : "0")
     << " " << r.block_mu << " 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n" << (r.magnet ? "4 0 0 0 1 0 0 0 0 0\n" : "")
     << (r.gap ? "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n21 2 0 " : "");
   if (r.gap) m << r.gap_mu << " " << r.gap_thickness << "\n";
   m
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\nLOOP 20000 0.2 0.15 0 0\nEND\n"
     << (r.magnet ? "MAGNET 2 1 1 0\n* MAT_ID * COORD_ID * MX * MY * MZ *\n4 0 0 0 0.5\n" : "")
     << "* END *\nEND\n"
     << "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
     << "* TIME_ID * OPTION *\n2 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << r.c0 << " " << r.c1 << " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   if (r.motion != 0)
      m << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
        << "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 0 0 2 0 0\n"
        << "* DEFORM_MOTION_ID *\n7\n"
        << "* POSITION0  * POSITION1 * NO_RIGID_MAT_IDS *  NO_DEFORM_MAT_IDS *  CONTROL_VOLUME_ID *\n"
        << "0 " << r.position1 << " 1 " << (r.magnet ? 2 : 1) << " " << r.control_volume << " "
        << r.femap << "\n* RIGID_MAT_IDS *\n1\n* DEFORM_MAT_IDS *\n" << (r.magnet ? "2 4\n" : "2\n");
   m << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
     << (r.non_linear ? CURVES : "0 0 0 0 0\n");
   return m.str();
}

struct RESULT {
   std::vector<double> energy, force;   // per step
};

RESULT run(const RUN &r, const std::string &mesh, const std::string &deform, std::string *failure,
           ScratchDirectory *keep = nullptr) {
   ScratchDirectory local;
   ScratchDirectory &dir = keep != nullptr ? *keep : local;
   write_whole_file(dir.file("pre_geom"), mesh);
   if (!deform.empty()) write_whole_file(dir.file("deform_mesh"), deform);
   write_whole_file(dir.file("input"), control_input(r));
   *failure = run_program(dir.path());
   RESULT result;
   if (!failure->empty()) return result;
   const std::string json = read_whole_file(dir.file("output.json"));
   result.energy = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
   const std::string listing = read_whole_file(dir.file("output"));
   const std::string key = "   RGN No.   1 ";
   for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
      std::istringstream row(listing.substr(at + key.size(), 200));
      double fx = 0, fy = 0, fz = 0;
      row >> fx >> fy >> fz;
      result.force.push_back(fz);
   }
   return result;
}

TEST(DeformingRun, StepsEqualRunsOnTheInterpolatedMesh) {
   std::string failure;
   const RESULT deformed = run(RUN(), plunger_mesh(0).text(), deform_mesh(), &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(deformed.energy.size(), 3u);
   ASSERT_EQ(deformed.force.size(), 3u);
   for (int k = 0; k < 3; k++) {
      RUN plain;
      plain.motion = 0;
      plain.no_steps = 1;
      const double s = 0.0025 * k;
      const RESULT truth = run(plain, plunger_mesh(s).text(), "", &failure);
      ASSERT_EQ(failure, "") << s;
      ASSERT_EQ(truth.energy.size(), 1u);
      EXPECT_NEAR(deformed.energy[(size_t)k], truth.energy[0], 1e-10 * std::fabs(truth.energy[0])) << s;
      EXPECT_NEAR(deformed.force[(size_t)k], truth.force[0], 1e-8 * std::fabs(truth.force[0])) << s;
      std::printf("plunger at %.4f m: energy %.10e J (on the moved mesh %.10e), Fz %.6e N\n", s,
                  deformed.energy[(size_t)k], truth.energy[0], deformed.force[(size_t)k]);
   }
   // The plunger is pulled up towards the coil, harder as it rises.
   EXPECT_GT(deformed.force[0], 0);
   EXPECT_GT(deformed.force[2], deformed.force[0]);
}

// The plunger held at 5 mm up through the stretching mesh, compared with
// the same run on the mesh the test moved: non-linear iron in both parts
// (static), time steps with THETA 0.5 in which the stretching block
// conducts, so that its eddy currents and its part of the old step's
// field both come from its present shape, and a stretching magnet layer
// (a uniform magnet whose faces move rigidly would keep its load).
TEST(DeformingRun, HeldPlungerEqualsTheMovedMeshInNonLinearAndTimeSteppedRuns) {
   struct CASE {
      const char *name;
      bool        non_linear, transient, magnet;
      double      tolerance;
   };
   const CASE cases[] = {{"non-linear iron", true, false, false, 1e-8},
                         {"theta 0.5 with a stretching conductor", false, true, false, 1e-9},
                         {"a stretching magnet", false, false, true, 1e-9},
                         {"a stretching magnet, time-stepped", false, true, true, 1e-9}};
   const double held = 0.005;
   for (const CASE &c : cases) {
      std::string failure;
      RUN r;
      r.non_linear = c.non_linear, r.transient = c.transient, r.magnet = c.magnet;
      r.c0 = held, r.c1 = 0;
      const RESULT deformed =
          run(r, plunger_mesh(0, c.magnet).text(), deform_mesh({}, c.magnet), &failure);
      ASSERT_EQ(failure, "") << c.name;
      RUN plain = r;
      plain.motion = 0;
      const RESULT truth = run(plain, plunger_mesh(held, c.magnet).text(), "", &failure);
      ASSERT_EQ(failure, "") << c.name;
      // The time-stepped runs print every step but the last.
      const size_t steps = c.transient ? 2 : 3;
      ASSERT_EQ(deformed.energy.size(), steps) << c.name;
      ASSERT_EQ(truth.energy.size(), steps) << c.name;
      ASSERT_EQ(deformed.force.size(), steps) << c.name;
      ASSERT_EQ(truth.force.size(), steps) << c.name;
      for (size_t k = 0; k < steps; k++) {
         EXPECT_NEAR(deformed.energy[k], truth.energy[k], c.tolerance * std::fabs(truth.energy[k]))
             << c.name << " step " << k + 1;
         EXPECT_NEAR(deformed.force[k], truth.force[k], 1e2 * c.tolerance * std::fabs(truth.force[k]))
             << c.name << " step " << k + 1;
         std::printf("%s, step %zu: energy %.10e J (moved mesh %.10e), Fz %.6e N (%.6e)\n", c.name,
                     k + 1, deformed.energy[k], truth.energy[k], deformed.force[k], truth.force[k]);
      }
   }
}

// The displacement post file of each step: the plunger's nodes moved by the
// motion's position, the listed nodes the file keeps in place not moved.
TEST(DeformingRun, DisplacementFileGivesEachStepsNodePositions) {
   std::string failure;
   RUN r;
   r.displacements = true;
   ScratchDirectory dir;
   run(r, plunger_mesh(0).text(), deform_mesh(), &failure, &dir);
   ASSERT_EQ(failure, "");
   const std::string text = read_whole_file(dir.file("disp"));
   const KORVA_BRICKS mesh = plunger_mesh(0);
   size_t at = 0;
   for (int step = 0; step < 3; step++) {
      at = text.find("\nDISP", at);
      ASSERT_NE(at, std::string::npos) << step;
      const auto moves = block_records(text.substr(++at), "DISP");
      EXPECT_EQ(moves.size(), 12u) << step;   // 8 of the plunger, 4 kept above it
      const double s = 0.0025 * step;
      int plunger = 0;
      for (int k : {2, 3, 4})
         for (int j : {2, 3})
            for (int i : {2, 3}) {
               const auto found = moves.find(mesh.node(i, j, k));
               ASSERT_NE(found, moves.end()) << step << " " << i << j << k;
               ASSERT_EQ(found->second.size(), 3u);
               const double dz = k < 4 ? s : 0.0;
               plunger += k < 4;
               EXPECT_NEAR(found->second[0], 0.0, 1e-12);
               EXPECT_NEAR(found->second[1], 0.0, 1e-12);
               EXPECT_NEAR(found->second[2], dz, 1e-12) << step << " " << i << j << k;
            }
      EXPECT_EQ(plunger, 8);
   }
}

// "deform_mesh" made from the control volumes: the plunger's nodes 10 mm
// up, the free nodes above it by their interpolated share, in the unit of
// the mesh; the run equals the runs on the meshes moved by the test.
TEST(DeformingRun, GeneratedNodesFollowTheControlVolumes) {
   std::string failure;
   RUN r;
   r.control_volume = 9;
   r.femap = 1;
   ScratchDirectory dir;
   const RESULT deformed = run(r, with_control_volumes(plunger_mesh(0)), "", &failure, &dir);
   ASSERT_EQ(failure, "");
   // Every moving node, in the unit of the mesh cards (metres).
   std::istringstream in(read_whole_file(dir.file("deform_mesh")));
   std::string grid;
   std::getline(in, grid);
   EXPECT_EQ(grid, "GRID    (I8,3E13.5)");
   const KORVA_BRICKS original = plunger_mesh(0), moved = generated_mesh(LIFT);
   int count = 0, number = 0;
   while (in >> number && number != -1) {
      double p[3];
      in >> p[0] >> p[1] >> p[2];
      count++;
      bool found = false;
      for (int k = 0; k < 7; k++)
         for (int j = 0; j < 6; j++)
            for (int i = 0; i < 6; i++) {
               if (original.node(i, j, k) != number) continue;
               double q[3] = {moved.x[(size_t)i], moved.y[(size_t)j], moved.z[(size_t)k]};
               moved.place(&q[0], &q[1], &q[2]);
               for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], q[c], 1e-12) << number;
               found = true;
            }
      EXPECT_TRUE(found) << number;
   }
   EXPECT_EQ(count, 12);   // 8 of the plunger, 4 free above it
   const std::string femap = read_whole_file(dir.file("deform.neu"));
   EXPECT_EQ(femap.substr(0, 13), "   -1\n   403\n");
   EXPECT_NE(femap.find("4.60000e-02,0,\n"), std::string::npos);   // metres
   for (int k = 0; k < 3; k++) {
      RUN plain;
      plain.motion = 0;
      plain.no_steps = 1;
      const RESULT truth = run(plain, generated_mesh(0.0025 * k).text(), "", &failure);
      ASSERT_EQ(failure, "");
      ASSERT_EQ(deformed.energy.size(), 3u);
      EXPECT_NEAR(deformed.energy[(size_t)k], truth.energy[0], 1e-10 * std::fabs(truth.energy[0]));
      EXPECT_NEAR(deformed.force[(size_t)k], truth.force[0], 1e-8 * std::fabs(truth.force[0]));
   }
}

// A gap closed round the plunger: the nodes of its two sides share their
// numbers, and the side the file does not give follows the face node. The
// steps equal the runs on the meshes moved by the test, gap and all.
TEST(DeformingRun, AGapRoundThePlungerMovesWithIt) {
   std::string failure;
   RUN r;
   r.gap = true;
   r.block_mu = 5;   // a gap next to air alone would change nothing
   const RESULT deformed = run(r, plunger_mesh(0, false, true).text(), deform_mesh(), &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(deformed.energy.size(), 3u);
   ASSERT_EQ(deformed.force.size(), 3u);
   RUN plain = r;
   plain.motion = 0;
   plain.no_steps = 1;
   for (int k = 0; k < 3; k++) {
      const double s = 0.0025 * k;
      const RESULT truth = run(plain, plunger_mesh(s, false, true).text(), "", &failure);
      ASSERT_EQ(failure, "") << s;
      ASSERT_EQ(truth.energy.size(), 1u);
      EXPECT_NEAR(deformed.energy[(size_t)k], truth.energy[0], 1e-10 * std::fabs(truth.energy[0])) << s;
      EXPECT_NEAR(deformed.force[(size_t)k], truth.force[0], 1e-8 * std::fabs(truth.force[0])) << s;
      std::printf("gapped plunger at %.4f m: energy %.10e J (moved mesh %.10e), Fz %.6e N\n", s,
                  deformed.energy[(size_t)k], truth.energy[0], deformed.force[(size_t)k]);
   }
   // The gap is felt: without it the field holds more energy.
   RUN closed = plain;
   closed.gap = false;
   const RESULT without = run(closed, plunger_mesh(0).text(), "", &failure);
   ASSERT_EQ(failure, "");
   std::printf("without the gap: %.10e J\n", without.energy[0]);
   EXPECT_GT(std::fabs(without.energy[0] - deformed.energy[0]), 1e-4 * without.energy[0]);
}

std::vector<double> cut(const std::vector<double> &lines, int split) {
   std::vector<double> out;
   for (size_t k = 0; k + 1 < lines.size(); k++)
      for (int p = 0; p < split; p++) out.push_back(lines[k] + (lines[k + 1] - lines[k]) * p / split);
   out.push_back(lines.back());
   return out;
}

// The plunger's mesh with every interval cut into `split` parts, and with
// or without a gap (SMAT 21) over each face of the plunger's surface, its
// normal turned out.
std::string split_plunger_mesh(int split, bool gap) {
   KORVA_BRICKS b;
   b.x = b.y = cut({-0.3, -0.1, -0.04, 0.04, 0.1, 0.3}, split);
   b.z = cut({-0.3, -0.1, -0.04, 0.0, 0.04, 0.1, 0.3}, split);
   const std::vector<double> x = b.x, z = b.z;
   const auto plunger = [x, z](int i, int j, int k) {
      if (i < 0 || j < 0 || k < 0 || i + 1 >= (int)x.size() || j + 1 >= (int)x.size() ||
          k + 1 >= (int)z.size())
         return false;
      const double cx = (x[(size_t)i] + x[(size_t)i + 1]) / 2, cy = (x[(size_t)j] + x[(size_t)j + 1]) / 2;
      const double cz = (z[(size_t)k] + z[(size_t)k + 1]) / 2;
      return std::fabs(cx) < 0.04 && std::fabs(cy) < 0.04 && cz > -0.04 && cz < 0;
   };
   b.material = [x, z, plunger](int i, int j, int k) {
      if (plunger(i, j, k)) return 1;
      const double cx = std::fabs(x[(size_t)i] + x[(size_t)i + 1]) / 2;
      const double cy = std::fabs(x[(size_t)j] + x[(size_t)j + 1]) / 2;
      const double cz = (z[(size_t)k] + z[(size_t)k + 1]) / 2;
      return cx < 0.1 && cy < 0.1 && cz > -0.1 && cz < 0.1 ? 2 : 3;
   };
   // Corner offsets of each face, in the order that turns its normal out.
   const int faces[6][5][3] = {{{0, 0, -1}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
                               {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                               {{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
                               {{1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
                               {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                               {{0, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}};
   for (int k = 0; gap && k + 1 < (int)z.size(); k++)
      for (int j = 0; j + 1 < (int)x.size(); j++)
         for (int i = 0; i + 1 < (int)x.size(); i++) {
            if (!plunger(i, j, k)) continue;
            for (const auto &f : faces) {
               if (plunger(i + f[0][0], j + f[0][1], k + f[0][2])) continue;
               std::vector<int> quad = {21};
               for (int c = 1; c <= 4; c++) quad.push_back(b.node(i + f[c][0], j + f[c][1], k + f[c][2]));
               b.quads.push_back(quad);
            }
         }
   return b.text();
}

// A plunger wrapped in a gap is pulled by the gap alone: no element round it
// shares a node with it. A gap as thin as 1 um of the permeability round it
// changes nothing the field would notice, so the force must be the one on
// the bare plunger, the closer the finer the mesh (the two take the force
// from different parts of the mesh: the gap's faces, the elements round
// the plunger).
TEST(DeformingRun, AThinGapRoundTheBodyPassesItsWholeForce) {
   RUN r;
   r.motion = 0, r.no_steps = 1;
   r.block_mu = 5, r.gap_mu = 5, r.gap_thickness = 1e-6;
   std::vector<double> differences;
   for (int split : {1, 2}) {
      std::string failure;
      RUN bare = r;
      const RESULT without = run(bare, split_plunger_mesh(split, false), "", &failure);
      ASSERT_EQ(failure, "") << split;
      RUN wrapped = r;
      wrapped.gap = true;
      const RESULT with = run(wrapped, split_plunger_mesh(split, true), "", &failure);
      ASSERT_EQ(failure, "") << split;
      ASSERT_EQ(with.force.size(), 1u);
      ASSERT_EQ(without.force.size(), 1u);
      const double difference = std::fabs(with.force[0] / without.force[0] - 1);
      std::printf("split %d: Fz %.6e N in the gap, %.6e N bare (%.2e apart); energy %.8e / %.8e J\n",
                  split, with.force[0], without.force[0], difference, with.energy[0],
                  without.energy[0]);
      EXPECT_GT(without.force[0], 0) << split;   // pulled up towards the coil
      EXPECT_NEAR(with.energy[0], without.energy[0], 1e-4 * without.energy[0]) << split;
      differences.push_back(difference);
   }
   ASSERT_EQ(differences.size(), 2u);
   EXPECT_LT(differences[1], 0.1 * differences[0]);
   EXPECT_LT(differences[1], 0.01);
}

// ---- the force against the co-energy ----------------------------------------------------

// Total potential everywhere, linear materials, the field driven by a
// square loop of conductor cells (ELMCUR, fed by a current-driven supply)
// above the plunger: the energy the program prints is then the co-energy
// of the field at constant current. The mesh lines, cut `split` times:
// the plunger |x|, |y| < 0.04, -0.04 < z < 0 (material 1, rigid), the
// stretching block |x|, |y| < 0.12, |z| < 0.12 (material 2), the loop in
// 0.12 < z < 0.16 between the squares of half-sides 0.12 and 0.2: bars
// 11 to 14, corners 15 to 18, each cell carrying its current from face to
// face (faces 6, 4: x-, x+; 3, 5: y-, y+); the rest air (material 3). In a
// corner block cut into cells, every strand of the bars turns in its own
// diagonal cell and runs straight through the others, so the current joins
// up from cell to cell.
KORVA_BRICKS loop_mesh(int split, double dz) {
   KORVA_BRICKS b;
   b.x = b.y = cut({-0.3, -0.2, -0.12, -0.04, 0.04, 0.12, 0.2, 0.3}, split);
   b.z = cut({-0.3, -0.12, -0.04, 0.0, 0.04, 0.12, 0.16, 0.3}, split);
   const std::vector<double> x = b.x, z = b.z;
   b.material = [x, z](int i, int j, int k) {
      const double cx = (x[(size_t)i] + x[(size_t)i + 1]) / 2, cy = (x[(size_t)j] + x[(size_t)j + 1]) / 2;
      const double cz = (z[(size_t)k] + z[(size_t)k + 1]) / 2;
      const double ax = std::fabs(cx), ay = std::fabs(cy);
      if (ax < 0.04 && ay < 0.04 && cz > -0.04 && cz < 0) return 1;
      if (ax < 0.12 && ay < 0.12 && std::fabs(cz) < 0.12) return 2;
      if (cz < 0.12 || cz > 0.16 || ax > 0.2 || ay > 0.2 || (ax < 0.12 && ay < 0.12)) return 3;
      if (ax < 0.12) return cy < 0 ? 11 : 13;
      if (ay < 0.12) return cx > 0 ? 12 : 14;
      // Cells from the outer sides x = +-0.2 and y = +-0.2.
      const double w = x[(size_t)i + 1] - x[(size_t)i];
      const int    a = (int)std::floor((0.2 - ax) / w), b = (int)std::floor((0.2 - ay) / w);
      if (b > a) return cx > 0 ? 12 : 14;
      if (a > b) return cy < 0 ? 11 : 13;
      if (cx > 0) return cy < 0 ? 15 : 16;
      return cy > 0 ? 17 : 18;
   };
   b.place = [dz](double *px, double *py, double *pz) {
      const double e = 1e-9;
      if (std::fabs(*px) < 0.04 + e && std::fabs(*py) < 0.04 + e && *pz > -0.04 - e && *pz < e)
         *pz += dz;
   };
   return b;
}

// Three static steps at the plunger positions -d, 0, d of the motion.
std::string co_energy_input(double d) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.input_mesh_file = 2;
   cards.iccg_conv = "1.e-12";
   cards.post_processing = 1;
   std::string s = static_run_leading_cards(cards);
   // The materials answer at the integration points: the printed energy is
   // then the quadrature of the matrix itself, 1/2 a^T K a, not a centre
   // value per element.
   s = replaced(s, "MAT_POINTS *\n2 3 0\n", "MAT_POINTS *\n2 3 1\n");
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n1 0 0 0 3 0 0 0\n");
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", "CYCLE_OPTION *\n3 0.0 1.0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n", "* CONT *\n1 3 1 0 0 0 0\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 2 1 0\n"
                "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n");
   std::ostringstream m;
   m.precision(17);
   m << s
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n11 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1000 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 0 0 0 1 0 0 0 0 0\n";
   for (int id = 11; id <= 18; id++) m << id << " 0 0 0 1 0 0 0 0 0\n";
   // Round the loop anticlockwise seen from +z: in and out faces per part.
   const int faces[8][2] = {{6, 4}, {3, 5}, {4, 6}, {5, 3}, {6, 5}, {3, 6}, {4, 3}, {5, 4}};
   m << "* SOURCE *\nSOURCE\nELMCUR 1 8 1 0\n";
   for (int k = 0; k < 8; k++) m << 11 + k << " " << faces[k][0] << " " << faces[k][1] << " 6.25e6 0 0\n";
   m << "CIRCUIT\n1 1 0 2 2 0 0\n1\n1\n1 0 1 0\nEND\nEND\n"
     << "* NO_DATA *\n2 0\n* TIME_ID * OPTION *\n1 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
     << "* TIME_ID * OPTION *\n2 0\n"
        "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
     << -2 * d << " " << d << " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
     << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
        "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 0 0 2 0 0\n"
        "* DEFORM_MOTION_ID *\n1\n"
        "* POSITION0  * POSITION1 * NO_RIGID_MAT_IDS *  NO_DEFORM_MAT_IDS *  CONTROL_VOLUME_ID *\n0 "
     << LIFT << " 1 1 0 0\n* RIGID_MAT_IDS *\n1\n* DEFORM_MAT_IDS *\n2\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return m.str();
}

// The nodal force on the plunger at constant current is the rate of the
// co-energy, Fz = dW'/dz, here taken by the central difference of the
// energies of the stretched meshes 1 mm below and above; the co-energy is
// also half the current times the loop's flux linkage. Both hold on every
// mesh, coarse or fine, while the force itself still moves with the mesh.
TEST(DeformingRun, PlungerForceIsTheRateOfTheCoEnergy) {
   const double d = 0.001;
   for (int split : {1, 2}) {
      ScratchDirectory dir;
      const std::string lifted = loop_mesh(split, LIFT).text();
      write_whole_file(dir.file("pre_geom"), loop_mesh(split, 0).text());
      write_whole_file(dir.file("deform_mesh"), lifted.substr(0, lifted.find("      -1\n") + 9) + "      -1\n");
      write_whole_file(dir.file("input"), co_energy_input(d));
      ASSERT_EQ(run_program(dir.path()), "") << split;
      const std::string json = read_whole_file(dir.file("output.json"));
      const std::vector<double> energy = json_values(json, "MAGNETIC_ENERGY", "ENERGY", "TOTAL");
      const std::vector<double> flux = json_values(json, "SOURCES", "FLUX", "1");
      const std::vector<double> current = json_values(json, "POWER_SOURCES", "CURRENT", "1");
      const std::string listing = read_whole_file(dir.file("output"));
      std::vector<double> force;
      const std::string key = "   RGN No.   1 ";
      for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
         std::istringstream row(listing.substr(at + key.size(), 200));
         double fx = 0, fy = 0, fz = 0;
         row >> fx >> fy >> fz;
         force.push_back(fz);
      }
      ASSERT_EQ(energy.size(), 3u) << split;
      ASSERT_EQ(force.size(), 3u) << split;
      ASSERT_EQ(flux.size(), 3u) << split;
      ASSERT_EQ(current.size(), 3u) << split;
      const double rate = (energy[2] - energy[0]) / (2 * d);
      std::printf("split %d: Fz %.6e N, dW'/dz %.6e N; W %.10e J, I Phi / 2 %.10e J\n", split,
                  force[1], rate, energy[1], 0.5 * current[1] * flux[1]);
      EXPECT_GT(force[1], 0) << split;   // drawn towards the loop
      EXPECT_NEAR(force[1], rate, 1e-3 * rate) << split;
      EXPECT_NEAR(energy[1], 0.5 * current[1] * flux[1], 1e-6 * energy[1]) << split;
   }
}

TEST(DeformingRun, InvertedElementsAndMissingNodesStop) {
   std::string failure;
   // Far beyond POSITION1 the plunger passes the nodes above it.
   RUN beyond;
   beyond.no_steps = 1;
   beyond.c0 = 0.06, beyond.c1 = 0;
   run(beyond, plunger_mesh(0).text(), deform_mesh(), &failure);
   EXPECT_NE(failure.find("*** deforming element "), std::string::npos) << failure;
   EXPECT_NE(failure.find(" is inverted at motion position 0.06. Job stops."), std::string::npos)
       << failure;
   // A plunger node the file leaves out.
   const KORVA_BRICKS mesh = plunger_mesh(0);
   const int missing = mesh.node(2, 2, 3);
   run(RUN(), mesh.text(), deform_mesh({missing}), &failure);
   EXPECT_NE(failure.find("Node data for ID=" + std::to_string(missing) + " in not found in deform_mesh"),
             std::string::npos)
       << failure;
   // POSITION0 = POSITION1 is a card error.
   RUN same;
   same.position1 = 0;
   run(same, mesh.text(), deform_mesh(), &failure);
   EXPECT_NE(failure.find("Error in card No."), std::string::npos) << failure;
   // The stored matrices leave the stretching block out: an AC run would
   // solve without it.
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), mesh.text());
   write_whole_file(dir.file("deform_mesh"), deform_mesh());
   std::string ac = control_input(RUN());
   const size_t from = ac.find("* NO_STEPS * INITIAL_TIME");
   const size_t to = ac.find("* INPUT_MESH_FILE *");
   ASSERT_NE(from, std::string::npos);
   ASSERT_NE(to, std::string::npos);
   ac.replace(from, to - from,
              "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n");
   ac = replaced(ac, "STEADY_CURRENT *\n1 0 0 0 3 0 0 0\n", "STEADY_CURRENT *\n0 0 1 0 3 0 0 0\n");
   write_whole_file(dir.file("input"), ac);
   failure = run_program(dir.path());
   EXPECT_NE(failure.find("status 256"), std::string::npos) << failure;
   EXPECT_NE(failure.find("*** MOTION 3 cannot be combined with AC 1. Job stops."),
             std::string::npos)
       << failure;
}

}   // namespace
