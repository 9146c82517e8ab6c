// Gap elements (SMAT type 2) in a rotor run (MOTION 2), through the real
// program: the stator's iron lump (material 4, mu_r 1000) beside the
// rotor's bar is cut across by a gap of 1 mm (mu_r 1), two quadrilaterals
// of SMAT 21 on a radial plane through the lump's ring, or one across the
// rotor's bar. With the motion on the face's grid, the truth is the same
// model meshed as one (no sliding face, no motion), with the same gap.
#include <gtest/gtest.h>

#include <cmath>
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
const int    PITCHES = 3;
const int    LUMP = 6;        // divisions of the lump
const int    NO_STATOR_RINGS = 7;
const int    NO_ROTOR_RINGS = 9;   // to the bar's radius, the centre's included; the rotor
                                   // mesh has one more, to the gap radius

// The lump in the stator's second ring (ring 1 from the gap radius).
int stator_material(int i, int j) { return i == 1 && j < LUMP ? 4 : 3; }

// Where a gap lies: its division, first ring and rings crossed, in its own
// mesh's numbering.
struct GAP_PLACE {
   int division, first_ring, no_rings;
};

// The gap's quadrilaterals on the radial plane, every layer.
std::string with_gap(std::string mesh, int no_rings, bool centre, const GAP_PLACE &at) {
   std::string quads;
   char        line[96];
   int         number = 900000;
   for (int k = 0; k < NO_LAYERS; k++)
      for (int i = at.first_ring; i < at.first_ring + at.no_rings; i++) {
         snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, 21,
                  polar_node(no_rings, centre, DIVISIONS, i, at.division, k),
                  polar_node(no_rings, centre, DIVISIONS, i + 1, at.division, k),
                  polar_node(no_rings, centre, DIVISIONS, i + 1, at.division, k + 1),
                  polar_node(no_rings, centre, DIVISIONS, i, at.division, k + 1));
         quads += line;
      }
   const std::string end = "      -1\n";
   return mesh.insert(mesh.size() - end.size(), quads);
}

std::string stator() {
   const std::vector<double> r = {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3};
   return polar_mesh(
       r, DIVISIONS,
       [&](int i, int j) { return r[(size_t)i] >= 0.1 - 1e-9 ? 2 : stator_material(i, j); }, false);
}

enum GAP_MESH { IN_STATOR, IN_ROTOR };

struct GAP_CASE {
   const char *name;
   GAP_MESH    mesh;
   GAP_PLACE   at;
};

std::string stator_of(const GAP_CASE &c) {
   return c.mesh == IN_STATOR ? with_gap(stator(), NO_STATOR_RINGS, false, c.at) : stator();
}

std::string rotor_of(const GAP_CASE &c) {
   const std::string rotor = rotor_mesh(DIVISIONS, 0.0, true);
   return c.mesh == IN_ROTOR ? with_gap(rotor, NO_ROTOR_RINGS + 1, true, c.at) : rotor;
}

// The one mesh holds the rotor's rings first, the bar turned by the motion.
std::string one_mesh(const GAP_CASE &c) {
   GAP_PLACE at = c.at;
   if (c.mesh == IN_STATOR) at.first_ring += NO_ROTOR_RINGS;
   else at.division += PITCHES;
   return with_gap(single_mesh(DIVISIONS, PITCHES, true, false, stator_material),
                   NO_ROTOR_RINGS + NO_STATOR_RINGS, true, at);
}

std::string gap_input() {
   RUN run;
   run.divisions = DIVISIONS;
   std::string s = one_step_beside_a_lump(run, PITCHES * PITCH_DEG, 0.0, false, 0.5);
   replace_once(s, "NO_SMAT_IDS *\n4 0 0\n", "NO_SMAT_IDS *\n4 0 1\n");
   replace_once(s, "\n4 0 0 0 1000 0 0 0 0 0\n",
                "\n4 0 0 0 1000 0 0 0 0 0\n"
                "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n21 2 0 1 0.001\n");
   return s;
}

struct GAP_ROWS {
   std::vector<double> bar, lump;   // Fx Fy Fz Mx My Mz
   std::string         failure;
};

GAP_ROWS run_gap(const std::string &input, const std::string &stator_mesh,
                 const std::string &rotor) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), stator_mesh);
   if (!rotor.empty()) write_whole_file(dir.file("rotor_mesh"), rotor);
   GAP_ROWS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) return out;
   const std::string listing = read_whole_file(dir.file("output"));
   const size_t      table = listing.find("Total NODAL Forces");
   if (table == std::string::npos) {
      out.failure = "no nodal force table";
      return out;
   }
   out.bar = row_after(listing.substr(table), "   MAT       1", 6);
   out.lump = row_after(listing.substr(table), "   MAT       4", 6);
   return out;
}

}  // namespace

// The gap across the lump (its ring and the next, at division 3), the
// motion on the grid: the bar's and the lump's forces and torques equal the
// one mesh's to the solver's tolerance, and the gap changes the lump's
// (against the model without it). Before, the run stopped calling
// "mesh_data" damaged.
TEST(RotorGapRun, GapInTheStatorOfARotorRunEqualsTheOneMesh) {
   const GAP_CASE c = {"in the stator's lump", IN_STATOR, {3, 1, 2}};
   const GAP_ROWS rows = run_gap(gap_input(), stator_of(c), rotor_of(c));
   ASSERT_EQ(rows.failure, "");
   const std::string deck = as_single_mesh(gap_input(), DIVISIONS);
   ASSERT_FALSE(deck.empty());
   const GAP_ROWS one = run_gap(deck, one_mesh(c), "");
   ASSERT_EQ(one.failure, "");
   ASSERT_EQ(one.lump.size(), 6u);
   ASSERT_EQ(rows.lump.size(), 6u);
   ASSERT_EQ(rows.bar.size(), 6u);
   const double scale = std::hypot(one.lump[0], one.lump[1]);
   EXPECT_GT(scale, 0.1) << "the lump feels a force";
   for (int k : {0, 1, 5}) {
      const double unit = k < 3 ? 1.0 : GAP;
      EXPECT_NEAR(rows.lump[(size_t)k], one.lump[(size_t)k], 1e-7 * scale * unit) << "lump " << k;
      EXPECT_NEAR(rows.bar[(size_t)k], one.bar[(size_t)k], 1e-7 * scale * unit) << "bar " << k;
   }
   RUN run;
   run.divisions = DIVISIONS;
   const GAP_ROWS whole = run_gap(one_step_beside_a_lump(run, PITCHES * PITCH_DEG, 0.0, false, 0.5),
                                  stator(), rotor_mesh(DIVISIONS, 0.0, true));
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.lump.size(), 6u);
   EXPECT_GT(std::hypot(whole.lump[0] - rows.lump[0], whole.lump[1] - rows.lump[1]), 1e-3 * scale)
       << "the gap changes the lump's force";
}

// Gaps the run cannot do stop with status 1 naming them, before the model
// file is written (before, both stopped later calling "mesh_data" damaged):
// - a gap one cell across (the lump's ring alone) has every node on its
//   rim: it splits no node and no element stands on either side of it (as
//   in a single mesh);
// - a gap across the rotor's bar (rings 1 to 3 at division 12): a rotor
//   mesh's gaps were not split, and once split they did not act (the bar's
//   force stayed that of the bar without the gap, 2e-4 off the one mesh's).
TEST(RotorGapRun, GapsItCannotDoStopNamingThem) {
   struct STOP {
      GAP_CASE    gap;
      const char *message;
   };
   const STOP cases[] = {
       {{"one cell across", IN_STATOR, {3, 1, 1}},
        "**** Gap element No. 900001 (SMAT_ID 21) has no node inside its gap surface: every node "
        "lies on the rim, so no element stands on either side ****\n"},
       {{"in the rotor's bar", IN_ROTOR, {12, 1, 2}},
        "*** gap elements (SMAT_ID 21) in a rotor mesh cannot be combined with MOTION 2. Job "
        "stops.\n"}};
   for (const STOP &c : cases) {
      SCOPED_TRACE(c.gap.name);
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), gap_input());
      write_whole_file(dir.file("pre_geom"), stator_of(c.gap));
      write_whole_file(dir.file("rotor_mesh"), rotor_of(c.gap));
      const std::string said = run_program(dir.path());
      EXPECT_EQ(said.rfind("status 256: ", 0), 0u) << said;
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
      EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
      EXPECT_FALSE(file_exists(dir.file("mesh_data")));
   }
}
