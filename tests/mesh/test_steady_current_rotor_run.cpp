// A steady moving conductor in a rotor mesh through the real program: the
// copper-like cylinder of rotor_run_support.h (sigma 1e6 S/m, a = 0.05 m,
// L = 0.1 m) turning at Omega = 2 pi rad/s in the uniform transverse field
// B0, solved as a steady state (STEADY_CURRENT, the cylinder a regular
// mesh of 48 layers) with the rotor mesh joined to the stator's across the
// sliding air gap, at the motion's angle. Checked against
// - the same model meshed as one (no rotor mesh, no sliding face), which
//   shares no unknown numbering with it: the same drag, loss and energy;
// - the low-Reynolds closed form (mu0 sigma Omega a^2 = 0.02): the drag
//   T = (pi/4) sigma Omega B0^2 a^4 L, and the loss T Omega.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

// The rotor's run as a static steady-current run: the rotor mesh stands at
// its motion's angle while the cylinder's material moves through its
// layers at 360 degrees a second; the potential on the conductor's nodes
// (POTENTIAL 2, the unknowns standing for the potential itself, PHI_OPTION
// 1) keeps the unsymmetric system solvable to the end.
std::string steady_input(double motion_deg) {
   RUN run;
   run.no_steps = 1;
   run.dt = 1.0;
   run.speed_deg = 0.0;
   run.start_deg = motion_deg;
   std::string s = control_input(run);
   replace_once(s, "0 0 0 1 2 0 0 0\n", "1 0 0 0 2 0 0 1\n");
   replace_once(s, "FIXED_COORDINATE *\n0 0 0 0\n", "FIXED_COORDINATE *\n2 0 1 0\n");
   replace_once(s, "*   ANGLE(deg) *\n360\n",
                "*   ANGLE(deg) *\n360\n* NO_REGULAR_MESH *\n1\n"
                "* VELOCITY * REGULAR_NDIV * REGULAR_NMAT *\n360 48 1\n* MAT_ID_NOS *\n1\n");
   return s;
}

// The same model as one mesh: the period of a whole turn stays for the
// layers, without a sliding face, and no motion is read.
std::string single_mesh_input() {
   std::string s = steady_input(0.0);
   replace_once(s, "1 0 0 0 2 0 0 1\n", "1 0 0 0 0 0 0 1\n");
   replace_once(s, "\n2 0 48 9 0.1 0 1 0\n", "\n2 0 0 0 0 0 1 0\n");
   replace_once(s, "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 2 0\n",
                "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n2 0 0 0\n");
   replace_once(s, "* NO_DATA *\n2 0\n", "* NO_DATA *\n1 0\n");
   const size_t from = s.find("* TIME_ID * OPTION *\n2 0\n"), to = s.find("* NO_CURVES *");
   EXPECT_NE(from, std::string::npos);
   EXPECT_NE(to, std::string::npos);
   if (from != std::string::npos && to != std::string::npos) s.erase(from, to - from);
   return s;
}

std::string single_mesh() {
   const std::vector<double> r = {0.0,  0.00625, 0.0125, 0.01875, 0.025, 0.03125,
                                  0.0375, 0.04375, RADIUS, GAP,   0.06,  0.08,
                                  0.1,  0.14,    0.2,    0.3};
   return polar_mesh(r, RUN().divisions,
                     [&](int i, int) {
                        const double rm = 0.5 * (r[(size_t)i] + r[(size_t)i + 1]);
                        return rm < RADIUS ? 1 : rm < 0.1 ? 3 : 2;
                     },
                     false);
}

struct STEADY_RESULT {
   double drag = 0.0, loss = 0.0, energy = 0.0;   // N m, W, J
};

STEADY_RESULT read_result(const std::string &listing) {
   STEADY_RESULT r;
   const size_t  forces = listing.find("Total J*B Forces");
   const size_t  loss = listing.find("Total Joule heatin loss");
   const size_t  energy = listing.find("Total magnetic energy");
   EXPECT_NE(forces, std::string::npos);
   EXPECT_NE(loss, std::string::npos);
   EXPECT_NE(energy, std::string::npos);
   if (forces == std::string::npos || loss == std::string::npos || energy == std::string::npos)
      return r;
   const std::vector<double> m = row_after(listing.substr(forces), "   MAT       1", 6);
   const std::vector<double> q = row_after(listing.substr(loss), "        Total", 1);
   const std::vector<double> w = row_after(listing.substr(energy), "        Total", 1);
   if (m.size() == 6) r.drag = -m[5];   // against the turning
   if (q.size() == 1) r.loss = q[0];
   if (w.size() == 1) r.energy = w[0];
   return r;
}

STEADY_RESULT run_steady(const std::string &input, const std::string &stator,
                         const std::string &rotor) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), stator);
   if (!rotor.empty()) write_whole_file(dir.file("rotor_mesh"), rotor);
   const std::string failure = run_program(dir.path());
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_EQ(failure, "") << check;
   EXPECT_EQ(check.find("doesn't converge"), std::string::npos);
   return read_result(read_whole_file(dir.file("output")));
}

}  // namespace

// The rotor at its starting angle and turned by its motion by four pitches
// (the cylinder looks the same from every pitch) against the one mesh.
TEST(SteadyCurrentRotorRun, SlidingRotorMeshGivesTheOneMeshsDragAndTheClosedForm) {
   const int           around = RUN().divisions;
   const STEADY_RESULT one = run_steady(single_mesh_input(), single_mesh(), "");
   ASSERT_GT(one.drag, 0.0);
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   const double truth = M_PI / 4.0 * 1e6 * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   EXPECT_NEAR(one.drag / truth, 1.0, 0.03) << "drag " << one.drag << " N m";
   EXPECT_NEAR(one.loss / (one.drag * omega), 1.0, 0.02);
   for (double deg : {0.0, 30.0}) {
      SCOPED_TRACE(::testing::Message() << "rotor at " << deg << " degrees");
      const STEADY_RESULT r =
          run_steady(steady_input(deg), stator_mesh(around), rotor_mesh(around));
      EXPECT_NEAR(r.drag, one.drag, 1e-7 * one.drag);
      EXPECT_NEAR(r.loss, one.loss, 1e-6 * one.loss);
      EXPECT_NEAR(r.energy, one.energy, 1e-7 * one.energy);
      std::printf("steady rotor at %.1f deg: drag %.9e N m (one mesh %.9e, closed form %.6e), "
                  "loss %.9e W (one mesh %.9e)\n",
                  deg, r.drag, one.drag, truth, r.loss, one.loss);
   }
}

// The gauges of the steady rotor. The up-wind difference along a closed
// line of motion does not see a value that is constant along the line: node
// unknowns that stand for the potential's time integral (PHI_OPTION 0), or,
// without node unknowns (POTENTIAL 0), the gradient part of A in the
// conductor, are then fixed by nothing. Such an equation stalled (with a
// tree gauge and POTENTIAL 0 it ended unconverged, its loss 69 % too
// large), so the run stops before the solve, naming the cards. Node
// unknowns that stand for the potential (PHI_OPTION 1) solve, without a
// tree or with the tree over the sliding faces (TREE_GAUGE 4), to the drag
// and loss of the one mesh; a tree chosen without regard to the sliding
// face (TREE_GAUGE 0 to 3) gauged the two sides apart and ended 0.34 % off
// the drag without a word, so it stops when the control input is read.
TEST(SteadyCurrentRotorRun, GaugesThatLeaveTheConductorUnfixedAreRefused) {
   struct CASE {
      const char *name, *potential, *gauge, *refused;   // refused: the card named first
   } table[] = {
       {"A-phi, PHI_OPTION 1, regularized", "2 0 1 0", "-1 1", nullptr},
       {"A-phi, PHI_OPTION 1, tree over the sliding faces", "2 0 1 0", "4 1", nullptr},
       {"A-phi, PHI_OPTION 1, tree", "2 0 1 0", "0 1", "TREE_GAUGE 0"},
       {"A-phi, PHI_OPTION 1, tree along z", "2 0 1 0", "3 1", "TREE_GAUGE 3"},
       {"A-phi, PHI_OPTION 0, tree over the sliding faces", "2 0 0 0", "4 1", "PHI_OPTION 0"},
       {"A-phi, PHI_OPTION 0, regularized", "2 0 0 0", "-1 1", "PHI_OPTION 0"},
       {"A, regularized", "0 0 0 0", "-1 1", "POTENTIAL 0"},
       {"A, tree over the sliding faces", "0 0 0 0", "4 1", "POTENTIAL 0"},
   };
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   const double truth = M_PI / 4.0 * 1e6 * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   const STEADY_RESULT one = run_steady(single_mesh_input(), single_mesh(), "");
   for (const CASE &c : table) {
      SCOPED_TRACE(c.name);
      std::string input = steady_input(0.0);
      replace_once(input, "FIXED_COORDINATE *\n2 0 1 0\n",
                   std::string("FIXED_COORDINATE *\n") + c.potential + "\n");
      replace_once(input, "MATRIX_ASYMMETRICITY *\n-1 1 ",
                   std::string("MATRIX_ASYMMETRICITY *\n") + c.gauge + " ");
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), input);
      write_whole_file(dir.file("pre_geom"), stator_mesh(RUN().divisions));
      write_whole_file(dir.file("rotor_mesh"), rotor_mesh(RUN().divisions));
      const std::string failure = run_program(dir.path());
      const std::string check = read_whole_file(dir.file("check"));
      if (c.refused != nullptr) {
         const bool at_input = std::string(c.refused).rfind("TREE_GAUGE", 0) == 0;
         const std::string message =
             std::string("*** ") + c.refused + " cannot be combined with " +
             (at_input ? "MOTION 2 in a steady STEADY_CURRENT 1 run (TREE_GAUGE 4 or -1 solves it). Job stops.\n"
                       : "STEADY_CURRENT 1 on regular mesh 1");
         EXPECT_EQ(failure.rfind("status 256: " + message, 0), 0u) << failure;
         EXPECT_NE(check.find(message), std::string::npos);
         EXPECT_FALSE(file_exists(dir.file("solutions")));
         if (at_input) {
            EXPECT_FALSE(file_exists(dir.file("mesh_data")));
         }
         continue;
      }
      EXPECT_EQ(failure, "") << check;
      EXPECT_EQ(check.find("doesn't converge"), std::string::npos);
      const STEADY_RESULT r = read_result(read_whole_file(dir.file("output")));
      EXPECT_NEAR(r.drag / truth, 1.0, 0.03) << "drag " << r.drag << " N m";
      EXPECT_NEAR(r.loss / (r.drag * omega), 1.0, 0.02);
      EXPECT_NEAR(r.drag, one.drag, 1e-7 * one.drag);
      EXPECT_NEAR(r.loss, one.loss, 1e-6 * one.loss);
      std::printf("steady rotor, %s: drag %.9e N m, loss %.9e W\n", c.name, r.drag, r.loss);
   }
}

namespace {

// The iterations of the last solve the listing reports.
int last_solve_iterations(const std::string &listing) {
   const std::string verdict = "*** ICCG converges ***\n";
   const size_t      at = listing.rfind(verdict);
   EXPECT_NE(at, std::string::npos);
   if (at == std::string::npos) return -1;
   return std::atoi(listing.c_str() + at + verdict.size());
}

struct SEEDED_RUN {
   STEADY_RESULT result;
   int           iterations = -1;
   std::string   listing, pot;
};

// The one-mesh steady run with the RENUMBERING and SCALING given, started
// from `pot` ("regular_mesh_pot" of an earlier run) with DATA_TYPE 2 and
// MULTI `multi` when it is not empty.
SEEDED_RUN run_one_mesh(const std::string &solver_card, const std::string &pot, int multi) {
   std::string input = single_mesh_input();
   replace_once(input, "MATRIX_ASYMMETRICITY *\n-1 1 -1 0 ",
                "MATRIX_ASYMMETRICITY *\n-1 1 " + solver_card + " ");
   if (!pot.empty())
      replace_once(input, "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n",
                   "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 2 0 " +
                       std::to_string(multi) + "\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), single_mesh());
   if (!pot.empty()) write_whole_file(dir.file("regular_mesh_pot"), pot);
   const std::string failure = run_program(dir.path());
   const std::string check = read_whole_file(dir.file("check"));
   EXPECT_EQ(failure, "") << check;
   EXPECT_EQ(check.find("doesn't converge"), std::string::npos);
   SEEDED_RUN run;
   run.listing = read_whole_file(dir.file("output"));
   run.result = read_result(run.listing);
   run.iterations = last_solve_iterations(run.listing);
   run.pot = read_whole_file(dir.file("regular_mesh_pot"));
   return run;
}

}  // namespace

// The stored potentials of a finished steady run ("regular_mesh_pot", the
// conductor's regular-mesh edges only) start the next run of the model:
// the solver starts from them on the unknowns they cover and corrects the
// rest as it corrects a zero start, so the run needs fewer iterations than
// from the usual start alone and ends at the same answer (to the solver's
// tolerance). Before, the start was always the preconditioned right-hand
// side and the seed changed nothing. The file holds the conductor's edges
// only (not its node potentials, not the air's edges), so the saving is
// small.
TEST(SteadyCurrentRotorRun, StoredRegularMeshPotentialsStartTheSolveAndSaveIterations) {
   struct CASE {
      const char *name, *solver_card;   // RENUMBERING SCALING
   } table[] = {
       {"unknowns in their own order", "-1 0"},
       {"reverse Cuthill-McKee order", "0 0"},
   };
   for (const CASE &c : table) {
      SCOPED_TRACE(c.name);
      const SEEDED_RUN plain = run_one_mesh(c.solver_card, "", 0);
      ASSERT_GT(plain.iterations, 0);
      ASSERT_FALSE(plain.pot.empty());
      EXPECT_EQ(plain.listing.find("Start from the stored potentials"), std::string::npos);
      const SEEDED_RUN seeded = run_one_mesh(c.solver_card, plain.pot, 1);
      EXPECT_NE(seeded.listing.find("*** Start from the stored potentials"), std::string::npos);
      EXPECT_GT(seeded.iterations, 0);
      EXPECT_LT(seeded.iterations, plain.iterations);
      // ICCG_CONV 1e-10: both solves meet it, so the results agree far
      // closer than the discretisation's error.
      EXPECT_NEAR(seeded.result.drag, plain.result.drag, 1e-7 * plain.result.drag);
      EXPECT_NEAR(seeded.result.loss, plain.result.loss, 1e-7 * plain.result.loss);
      EXPECT_NEAR(seeded.result.energy, plain.result.energy, 1e-7 * plain.result.energy);
      std::printf("steady one mesh, %s: %d iterations from M^-1 b, %d from the stored "
                  "potentials; drag %.12e / %.12e N m, loss %.12e / %.12e W\n",
                  c.name, plain.iterations, seeded.iterations, plain.result.drag,
                  seeded.result.drag, plain.result.loss, seeded.result.loss);
   }
}
