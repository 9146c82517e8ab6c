// The nodal force of a body that reaches the sliding face between a rotor
// mesh and its stator (rotor_run_support.h), through the real program. The
// face has nodes of each side: the elements of one side put their terms on
// that side's nodes, so a body on the face must also take the terms the
// other side's elements put on the face nodes its own nodes lie against;
// before, those were lost and an iron rotor filling its mesh to the face
// felt no torque at all.
// - With the motion standing on the face's grid, the truth is the same
//   model meshed as one (rotor and stator rings in one mesh file, no
//   sliding face, no motion), whose nodes on the face belong to both sides.
// - Off the grid there is no such mesh; the truth is the "Rotor" row, the
//   pull on everything inside the rotor mesh summed over the rotor's own
//   face nodes (which takes no term across the face): for iron filling the
//   rotor, the bar's force and torque; for the stator's lump, in a uniform
//   applied field, the bar's force is the lump's pulled the other way. Both
//   differ from the body's row by the discretisation alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

const int    DIVISIONS = 48;
const double PITCH_DEG = 360.0 / DIVISIONS;
const int    LUMP = 6;   // divisions of the stator's iron lump

enum IRON_AT_FACE { ROTOR_IRON, STATOR_IRON };

struct FACE_CASE {
   const char  *name;
   IRON_AT_FACE iron;
   double       pitches;   // the rotor's angle, in pitches of the face
   bool         ac = false;   // an AC run at slip 0.5 (every phase), else one static step
};

bool on_grid(const FACE_CASE &c) { return c.pitches == std::floor(c.pitches); }

// Material of the stator's cell (ring i from the gap radius, division j)
// inside the reduced outer air: air, or the iron lump on the face
// (material 4).
int stator_material(int i, int j, IRON_AT_FACE iron) {
   return iron == STATOR_IRON && i == 0 && j < LUMP ? 4 : 3;
}

std::string stator(IRON_AT_FACE iron) {
   const std::vector<double> r = {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3};
   return polar_mesh(r, DIVISIONS,
                     [&](int i, int j) {
                        return r[(size_t)i] >= 0.1 - 1e-9 ? 2 : stator_material(i, j, iron);
                     },
                     false);
}

// The iron bar (mu_r 1000) of the rotor, the rotor's outer ring iron too
// when it reaches the face; the lump of mu_r 1000 listed as material 4.
// Nothing conducts: an AC run's phases are static fields of the turning
// sources, whatever the slip.
std::string rotor_input(const FACE_CASE &c) {
   RUN run;
   run.divisions = DIVISIONS;
   return one_step_beside_a_lump(run, c.pitches * PITCH_DEG, 0.0, c.ac, 0.5);
}

bool rotor_iron_to_face(const FACE_CASE &c) { return c.iron == ROTOR_IRON; }

// The one mesh with the bar turned by the case's pitches.
std::string one_mesh(const FACE_CASE &c) {
   return single_mesh(DIVISIONS, (int)c.pitches, true, rotor_iron_to_face(c),
                      [&](int i, int j) { return stator_material(i, j, c.iron); });
}

struct FACE_ROWS {
   // Fx Fy Fz Mx My Mz of every output step or phase, one after the other
   std::vector<double> bar, lump, rotor;
   std::string         failure;
};

std::vector<double> rows_of(const std::string &listing, const std::string &label) {
   std::vector<double> rows;
   for (size_t at = listing.find("Total NODAL Forces"); at != std::string::npos;
        at = listing.find("Total NODAL Forces", at + 1)) {
      const size_t row = listing.find(label, at), end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      for (double v : row_after(listing.substr(row), label, 6)) rows.push_back(v);
   }
   return rows;
}

FACE_ROWS run_face(const std::string &input, const std::string &stator_mesh,
                   const std::string &rotor) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), stator_mesh);
   if (!rotor.empty()) write_whole_file(dir.file("rotor_mesh"), rotor);
   FACE_ROWS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) return out;
   const std::string listing = read_whole_file(dir.file("output"));
   out.bar = rows_of(listing, "   MAT       1");
   out.lump = rows_of(listing, "   MAT       4");
   out.rotor = rows_of(listing, " Rotor        ");
   return out;
}

FACE_ROWS run_rotor(const FACE_CASE &c) {
   return run_face(rotor_input(c), stator(c.iron),
                   rotor_mesh(DIVISIONS, 0.0, true, 1, rotor_iron_to_face(c)));
}

// The body's row, with its torque about the axis and its force across it.
const std::vector<double> &body(const FACE_ROWS &rows, const FACE_CASE &c) {
   return c.iron == ROTOR_IRON ? rows.bar : rows.lump;
}

// Row by row: the force across the axis and the torque about it, to a
// share of the largest of the rows.
void expect_rows_near(const std::vector<double> &got, const std::vector<double> &truth,
                      double tolerance, const char *what) {
   ASSERT_EQ(got.size(), truth.size()) << what;
   ASSERT_FALSE(truth.empty()) << what;
   ASSERT_EQ(truth.size() % 6, 0u) << what;
   double force = 0.0, torque = 0.0;
   for (size_t r = 0; r < truth.size(); r += 6) {
      force = std::max(force, std::hypot(truth[r], truth[r + 1]));
      torque = std::max(torque, std::fabs(truth[r + 5]));
   }
   for (size_t r = 0; r < truth.size(); r += 6) {
      const double *t = truth.data() + r, *g = got.data() + r;
      for (int k = 0; k < 2; k++)
         EXPECT_NEAR(g[k], t[k], tolerance * std::max(force, torque / GAP))
             << what << " row " << r / 6 << " F" << "xy"[k];
      EXPECT_NEAR(g[5], t[5], tolerance * torque) << what << " row " << r / 6 << " Mz";
   }
}

}  // namespace

// Iron of the rotor filling its mesh to the face, and an iron lump of the
// stator lying on the face, each with the motion on the grid (against the
// one mesh, to the solver's tolerance) and off it (against the rotor's
// face row: the torque to 1 %, the lump's force to 5 %); and the rotor's
// iron in an AC run, at every printed phase, against the one mesh.
TEST(SlidingFaceForceRun, BodyOnTheFaceFeelsTheOtherSidesTerms) {
   const FACE_CASE cases[] = {{"rotor iron to the face, on the grid", ROTOR_IRON, 3.0},
                              {"rotor iron to the face, a third of a pitch off", ROTOR_IRON,
                               3.0 + 1.0 / 3.0},
                              {"stator iron on the face, on the grid", STATOR_IRON, 3.0},
                              {"stator iron on the face, half a pitch off", STATOR_IRON, 3.5},
                              {"rotor iron to the face, AC, on the grid", ROTOR_IRON, 3.0, true}};
   for (const FACE_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const FACE_ROWS rows = run_rotor(c);
      ASSERT_EQ(rows.failure, "");
      if (on_grid(c)) {
         const std::string deck = as_single_mesh(rotor_input(c), DIVISIONS);
         ASSERT_FALSE(deck.empty());
         const FACE_ROWS truth = run_face(deck, one_mesh(c), "");
         ASSERT_EQ(truth.failure, "");
         ASSERT_EQ(body(truth, c).size(), c.ac ? 36u : 6u);
         EXPECT_GT(std::fabs(body(truth, c)[5]), 1e-3) << "the body feels a torque";
         expect_rows_near(body(rows, c), body(truth, c), 1e-7, "the one mesh");
      } else if (c.iron == ROTOR_IRON) {
         // the rotor's face rows: everything inside the rotor mesh, the bar
         ASSERT_EQ(rows.rotor.size(), 6u);
         EXPECT_GT(std::fabs(rows.rotor[5]), 1e-3) << "the bar feels a torque";
         expect_rows_near(rows.bar, rows.rotor, 1e-2, "the rotor's face rows");
      } else {
         // In a uniform applied field the forces on the bodies sum to
         // nothing: the lump's is the bar's, pulled the other way.
         ASSERT_EQ(rows.rotor.size(), 6u);
         ASSERT_EQ(rows.lump.size(), 6u);
         const double force = std::hypot(rows.rotor[0], rows.rotor[1]);
         EXPECT_GT(force, 1.0) << "the lump feels a force";
         for (int k = 0; k < 2; k++)
            EXPECT_NEAR(rows.lump[(size_t)k], -rows.rotor[(size_t)k], 0.05 * force)
                << "the rotor's face rows, F" << "xy"[k];
      }
   }
}

// A job that takes an earlier job's mesh is not refused when its meshes are
// defined: the harmonic pass of its nodal forces stops as the forces are
// summed, where the face nodes' partners would be found at the mesh file's
// angle, before any force of the pass is printed.
TEST(SlidingFaceForceRun, HarmonicForcesOfAJobOnAnEarlierMeshStopAtTheTurningFace) {
   RUN first;
   first.divisions = 24;
   first.no_steps = 3;
   first.make = first.solve = first.post = 0;
   RUN second = first;
   second.pre = 0;
   second.make = second.solve = second.post = 1;
   std::string harmonic = control_input(second);
   replace_once(harmonic, "1 3 1 1 0 0 0\n", "1 3 3 1 0 0 0\n");
   replace_once(harmonic, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 -1\n"
                "* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n8 0\n"
                "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 360 90\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(first.divisions));
   // the conducting cylinder fills the rotor mesh to the face
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(first.divisions, 0.0, false, 1, true));
   write_whole_file(dir.file("input"), control_input(first));
   ASSERT_EQ(run_program(dir.path()), "");
   write_whole_file(dir.file("input"), harmonic);
   const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() + " input > " +
                               dir.file("stdout") + " 2>&1";
   const int status = std::system(command.c_str());
   const std::string said = read_whole_file(dir.file("stdout"));
   ASSERT_TRUE(WIFEXITED(status)) << said;
   EXPECT_EQ(WEXITSTATUS(status), 1) << said;
   EXPECT_NE(said.find("*** POST_FFT -1 with FORCE_NODAL cannot be combined with a rotor mesh "
                       "that MOTION 2 moves, MAT_ID 1 touching its sliding face. Job stops.\n"),
             std::string::npos)
       << said;
   EXPECT_EQ(said.find("internal error"), std::string::npos) << said;
   EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
   // it stopped at the first sum of the pass, no force of it printed
   const std::string listing = read_whole_file(dir.file("output"));
   EXPECT_EQ(listing.find("Total NODAL Forces"), std::string::npos);
}

// The rotor of iron filling its mesh to the face, standing on the grid and
// carried by a mechanical system that takes the nodal force on the rotor
// mesh (MOTION_TYPE 1, FORCE_TYPE 0), its inertia so large that it stays
// put over the two steps: the torque the system feels ("motion", the line
// of the second step) is the one mesh's torque on the iron (6e-6 off).
// Before, the system summed the rotor's own terms at its face nodes alone:
// 1.6e-3 off.
TEST(SlidingFaceForceRun, MechanicalRotorOfIronToTheFaceFeelsItsTorque) {
   RUN run;
   run.divisions = DIVISIONS;
   run.no_steps = 2;
   run.speed_deg = 0.0;
   run.start_deg = 3.0 * PITCH_DEG;
   run.mu = 1000.0;
   run.sigma = 0.0;
   std::string input = control_input(run);
   const size_t rotor = input.find("* TIME_ID * OPTION *\n2 0\n");
   const size_t motions = input.find("* MOTION * NO_MOTIONS *");
   ASSERT_NE(rotor, std::string::npos);
   ASSERT_NE(motions, std::string::npos);
   input.replace(rotor, motions - rotor,
                 "* TIME_ID * OPTION *\n2 3\n"
                 "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * "
                 "PSIM_FORCE_OUT * PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n" +
                     std::to_string(3.0 * PITCH_DEG) +
                     " 0 0 0 0 0 0 0\n"
                     "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n"
                     "-999 999 0 0\n"
                     "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * "
                     "MASS_ACCELERATION * CONST_DISPLACEMENT *\n1e12 0 0 0 0 0\n"
                     "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
                     "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n1 1 0 0\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator(ROTOR_IRON));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(DIVISIONS, 0.0, true, 1, true));
   write_whole_file(dir.file("input"), input);
   ASSERT_EQ(run_program(dir.path()), "");
   std::istringstream lines(read_whole_file(dir.file("motion")));
   std::string        line;
   for (int k = 0; k < 3; k++) std::getline(lines, line);
   std::vector<double> torque;
   for (double t, x, v, f; lines >> t >> x >> v >> f;) torque.push_back(f);
   ASSERT_EQ(torque.size(), 2u);
   const FACE_CASE   c = {"rotor iron to the face, on the grid", ROTOR_IRON, 3.0};
   const FACE_ROWS   truth = run_face(as_single_mesh(rotor_input(c), DIVISIONS), one_mesh(c), "");
   ASSERT_EQ(truth.failure, "");
   ASSERT_EQ(truth.bar.size(), 6u);
   EXPECT_NEAR(torque[1], truth.bar[5], 1e-4 * std::fabs(truth.bar[5]));
}
