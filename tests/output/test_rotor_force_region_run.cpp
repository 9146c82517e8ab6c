// The forces of regions (FORCE_NODAL 2, the table "Force in regions") in a
// rotor run, through the real program, on the rotor of rotor_run_support.h
// beside an iron lump of the stator (material 4, mu_r 1000) that makes the
// field uneven, so that the bodies feel net forces besides their torques.
// Three regions: the rotor's iron bar {1}, the stator's lump {4}, and both.
// - Away from the face (the bar inside the rotor's air ring, the lump in
//   the stator's second ring), and with both reaching the sliding face (the
//   rotor's iron to the face, the lump on it), with the motion on the face's
//   grid: the truth is the same model meshed as one (no sliding face, no
//   motion), whose face nodes belong to both sides.
// - Off the grid, where no such mesh exists, one body on the face at a
//   time: in the uniform applied field the forces of both bodies sum to
//   nothing, and the rotor's iron feels the "Rotor" row (the pull on
//   everything inside the rotor mesh), to the discretisation.
// - An iron cylinder filling the rotor mesh, on the grid: the "Rotor" row is
//   the iron's pull, held to the one mesh. Before, that row summed the
//   nodes off the face alone and lost the terms the stator's air puts on
//   the face: (0.0001, 0.0000) N for the iron's (21.95, 27.53) N.
// - In AC at a slip, a conducting bar turned by the motion against the
//   rotor mesh turned in its file and held.
// Before, a region's sums took a rotor mesh's terms in its own frame and
// nothing across the face, and rotor runs refused these regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
const int    LUMP = 6;          // divisions of the stator's iron lump
const int    NO_REGIONS = 3;    // {1}, {4}, {1, 4}
const char  *REGION_NAMES[NO_REGIONS] = {"the rotor's iron", "the stator's lump", "both"};

struct REGION_CASE {
   const char *name;
   bool        rotor_iron_to_face, lump_on_face;
   double      pitches;        // the rotor's angle, in pitches of the face
   bool        ac = false;     // AC at slip 0.3 (every printed phase), else one static step
   double      sigma = 0.0;    // of the bar (S/m)
   bool        cylinder = false;   // iron fills the rotor mesh, else the bar in air
};

bool on_grid(const REGION_CASE &c) { return c.pitches == std::floor(c.pitches); }

// The lump's cell (ring i from the gap radius, division j): on the face,
// or a ring further out.
int stator_material(const REGION_CASE &c, int i, int j) {
   return i == (c.lump_on_face ? 0 : 1) && j < LUMP ? 4 : 3;
}

std::string stator(const REGION_CASE &c) {
   const std::vector<double> r = {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3};
   return polar_mesh(r, DIVISIONS,
                     [&](int i, int j) {
                        return r[(size_t)i] >= 0.1 - 1e-9 ? 2 : stator_material(c, i, j);
                     },
                     false);
}

std::string rotor(const REGION_CASE &c, double mesh_deg) {
   return rotor_mesh(DIVISIONS, mesh_deg * M_PI / 180.0, !c.cylinder, 1, c.rotor_iron_to_face);
}

std::string with_regions(std::string deck) {
   replace_once(deck, "MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n",
                "MAGNETIC_ENERGY * IRON_LOSS *\n1 2 1 0\n* NO_FORCE_REGIONS *\n3\n"
                "* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n4\n"
                "* NO_MAT_IDS *\n2\n* MAT_IDS *\n1 4\n");
   return deck;
}

// The bar (mu_r 1000) with its motion standing at motion_deg.
std::string region_input(const REGION_CASE &c, double motion_deg) {
   RUN run;
   run.divisions = DIVISIONS;
   return with_regions(one_step_beside_a_lump(run, motion_deg, c.sigma, c.ac, 0.3));
}

// Fx Fy Fz Mx My Mz of every printed step or phase.
using ROWS = std::vector<std::vector<double>>;

struct REGION_ROWS {
   ROWS        region[NO_REGIONS], rotor;
   std::string failure;
};

ROWS rows_after(const std::string &listing, const std::string &heading, const std::string &label) {
   ROWS rows;
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      const size_t row = listing.find(label, at), end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      rows.push_back(row_after(listing.substr(row), label, 6));
   }
   return rows;
}

REGION_ROWS run_regions(const std::string &input, const std::string &stator_mesh,
                        const std::string &rotor_file) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom"), stator_mesh);
   if (!rotor_file.empty()) write_whole_file(dir.file("rotor_mesh"), rotor_file);
   REGION_ROWS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) return out;
   const std::string listing = read_whole_file(dir.file("output"));
   for (int k = 0; k < NO_REGIONS; k++) {
      char label[32];
      snprintf(label, sizeof label, "   RGN No.%4d", k + 1);
      out.region[k] = rows_after(listing, "Force in regions", label);
   }
   out.rotor = rows_after(listing, "Total NODAL Forces", " Rotor        ");
   return out;
}

// Row by row, the force across the axis and all torques to `tolerance` of
// the largest of the truth's forces (torques taken at the gap radius).
void expect_rows_near(const ROWS &got, const ROWS &truth, double tolerance, const char *what) {
   ASSERT_EQ(got.size(), truth.size()) << what;
   ASSERT_FALSE(truth.empty()) << what;
   double scale = 0.0;
   for (const std::vector<double> &t : truth) {
      ASSERT_EQ(t.size(), 6u) << what;
      scale = std::max({scale, std::hypot(t[0], t[1]), std::fabs(t[5]) / GAP});
   }
   // the bodies feel forces many times the solver's noise
   EXPECT_GT(scale, 0.1) << what;
   for (size_t r = 0; r < truth.size(); r++) {
      ASSERT_EQ(got[r].size(), 6u) << what;
      for (int k = 0; k < 6; k++) {
         if (k == 2) continue;   // along the axis: nothing but noise in this two-dimensional field
         const double unit = k < 3 ? 1.0 : GAP;
         EXPECT_NEAR(got[r][(size_t)k], truth[r][(size_t)k], tolerance * scale * unit)
             << what << " row " << r << " " << (k < 3 ? "F" : "M") << "xyz"[k % 3];
      }
   }
}

void expect_regions_near(const REGION_ROWS &got, const REGION_ROWS &truth, double tolerance,
                         const char *what) {
   for (int k = 0; k < NO_REGIONS; k++) {
      SCOPED_TRACE(REGION_NAMES[k]);
      expect_rows_near(got.region[k], truth.region[k], tolerance, what);
   }
}

}  // namespace

TEST(RotorForceRegionRun, RegionsOfATurnedRotorAndAtItsFaceFeelTheTrueForce) {
   const REGION_CASE cases[] = {
       {"away from the face, on the grid", false, false, 3.0},
       {"an iron cylinder filling the rotor, the lump away, on the grid", true, false, 3.0, false,
        0.0, true},
       {"both on the face, on the grid", true, true, 3.0},
       {"rotor iron to the face, a third of a pitch off", true, false, 3.0 + 1.0 / 3.0},
       {"the lump on the face, half a pitch off", false, true, 3.5},
       {"both on the face, AC, on the grid", true, true, 3.0, true},
       {"away from the face, AC at slip 0.3, conducting bar", false, false, 3.0, true, 1e6}};
   for (const REGION_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const double      angle = c.pitches * PITCH_DEG;
      const REGION_ROWS rows = run_regions(region_input(c, angle), stator(c), rotor(c, 0.0));
      ASSERT_EQ(rows.failure, "");
      if (c.sigma > 0.0) {
         // the conductor sees the field at the slip: no single mesh is the same
         const REGION_ROWS held = run_regions(region_input(c, 0.0), stator(c), rotor(c, angle));
         ASSERT_EQ(held.failure, "");
         expect_regions_near(rows, held, 1e-7, "the rotor mesh turned in its file");
      } else if (on_grid(c)) {
         const std::string deck = as_single_mesh(region_input(c, angle), DIVISIONS);
         ASSERT_FALSE(deck.empty());
         const REGION_ROWS one = run_regions(
             deck,
             single_mesh(DIVISIONS, (int)c.pitches, !c.cylinder, c.rotor_iron_to_face,
                         [&](int i, int j) { return stator_material(c, i, j); }),
             "");
         ASSERT_EQ(one.failure, "");
         ASSERT_EQ(one.region[0].size(), c.ac ? 6u : 1u);
         expect_regions_near(rows, one, 1e-7, "the one mesh");
         if (!c.cylinder) continue;
         // everything inside the rotor mesh is the iron, and it reaches the
         // face: the "Rotor" row is the iron's pull, its face nodes' included
         expect_rows_near(rows.rotor, one.region[0], 1e-7, "the rotor row against the one mesh");
      } else {
         ASSERT_EQ(rows.rotor.size(), 1u);
         ASSERT_EQ(rows.region[0].size(), 1u);
         ASSERT_EQ(rows.region[2].size(), 1u);
         const std::vector<double> &iron = rows.region[0][0], &rotor_row = rows.rotor[0];
         const double force = std::hypot(iron[0], iron[1]);
         EXPECT_GT(force, 1.0);
         // in a uniform applied field the bodies' forces sum to nothing
         EXPECT_LT(std::hypot(rows.region[2][0][0], rows.region[2][0][1]), 0.05 * force)
             << "the force of both bodies";
         EXPECT_NEAR(iron[5], rotor_row[5], 0.02 * std::fabs(rotor_row[5])) << "the rotor's torque";
         for (int k = 0; k < 2; k++)
            EXPECT_NEAR(iron[(size_t)k], rotor_row[(size_t)k], 0.02 * force)
                << "the rotor's force, F" << "xy"[k];
      }
   }
}
