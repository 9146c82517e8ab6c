// The force on a rotor turned by its motion, through the real program, on
// the rotor of rotor_run_support.h (a rotor mesh joined to the stator
// across a sliding air gap): an iron bar, and a lump of iron in the
// stator's air that makes the field uneven, so that the bar feels a net
// force besides its torque. The truth is the rotor mesh turned in its file
// by the same angle and held: both solve the same equations, and the force
// on the bar, a vector of the global frame, is the same. The rotor's
// forces are computed in its own frame; before, the tables gave them
// there, turned back by the rotor's angle (the torque about the axis,
// which the turn leaves alone, was right).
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
const double ANGLE = 22.5;   // three pitches of the face, degrees

// The stator with iron (material 4) in its second ring over six divisions.
std::string stator_with_lump() {
   const std::vector<double> r = {GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3};
   return polar_mesh(r, DIVISIONS,
                     [&](int i, int j) {
                        if (r[(size_t)i] >= 0.1 - 1e-9) return 2;
                        return i == 1 && j < 6 ? 4 : 3;
                     },
                     false);
}

struct FORCE_CASE {
   const char *name;
   bool        ac;   // AC at a slip, else one static step
   double      sigma;
};

// The bar (mu_r 1000) with its motion standing at motion_deg.
std::string force_input(const FORCE_CASE &c, double motion_deg) {
   RUN run;
   run.divisions = DIVISIONS;
   return one_step_beside_a_lump(run, motion_deg, c.sigma, c.ac, 0.3);
}

struct FORCE_ROWS {
   std::vector<std::vector<double>> nodal, rotor, jxb;   // of every output step or phase
   std::string                      failure;
};

std::vector<std::vector<double>> rows_after(const std::string &listing, const std::string &heading,
                                            const std::string &label) {
   std::vector<std::vector<double>> rows;
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      const size_t row = listing.find(label, at), end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      rows.push_back(row_after(listing.substr(row), label, 6));
   }
   return rows;
}

FORCE_ROWS run_forces(const FORCE_CASE &c, double motion_deg, double mesh_deg) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_with_lump());
   write_whole_file(dir.file("rotor_mesh"),
                    rotor_mesh(DIVISIONS, mesh_deg * M_PI / 180.0, true));
   write_whole_file(dir.file("input"), force_input(c, motion_deg));
   FORCE_ROWS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) return out;
   const std::string listing = read_whole_file(dir.file("output"));
   out.nodal = rows_after(listing, "Total NODAL Forces", "   MAT       1");
   out.rotor = rows_after(listing, "Total NODAL Forces", " Rotor        ");
   out.jxb = rows_after(listing, "Total J*B Forces", "   MAT       1");
   return out;
}

void expect_same_rows(const std::vector<std::vector<double>> &got,
                      const std::vector<std::vector<double>> &truth, const char *what) {
   ASSERT_EQ(got.size(), truth.size()) << what;
   ASSERT_FALSE(truth.empty()) << what;
   for (size_t k = 0; k < truth.size(); k++) {
      ASSERT_EQ(got[k].size(), 6u) << what;
      ASSERT_EQ(truth[k].size(), 6u) << what;
      const double force = std::hypot(truth[k][0], truth[k][1]);
      // a net force across the axis, many times the solver's noise
      EXPECT_GT(force, 1.0) << what << " " << k;
      for (int c = 0; c < 3; c++) {
         EXPECT_NEAR(got[k][(size_t)c], truth[k][(size_t)c], 1e-8 * force)
             << what << " " << k << " F" << "xyz"[c];
         EXPECT_NEAR(got[k][(size_t)c + 3], truth[k][(size_t)c + 3],
                     1e-8 * std::max(force * 0.1, std::fabs(truth[k][5])))
             << what << " " << k << " M" << "xyz"[c];
      }
   }
}

}  // namespace

// The nodal forces of the bar (its material's row and the rotor's row) in
// a static step, and in AC at a slip those of a conducting bar with its
// eddy currents' J x B force, at every printed phase.
TEST(RotorForceFrameRun, ForceOnATurnedRotorIsThatOfTheRotorMeshedThere) {
   const FORCE_CASE cases[] = {{"static step, iron bar", false, 0.0},
                               {"AC at slip 0.3, conducting iron bar", true, 1e6}};
   for (const FORCE_CASE &c : cases) {
      SCOPED_TRACE(c.name);
      const FORCE_ROWS turned = run_forces(c, ANGLE, 0.0);
      const FORCE_ROWS meshed = run_forces(c, 0.0, ANGLE);
      ASSERT_EQ(turned.failure, "");
      ASSERT_EQ(meshed.failure, "");
      expect_same_rows(turned.nodal, meshed.nodal, "nodal force of the bar");
      expect_same_rows(turned.rotor, meshed.rotor, "nodal force of the rotor");
      if (c.sigma > 0.0) expect_same_rows(turned.jxb, meshed.jxb, "J x B force of the bar");
   }
}
