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

namespace {

const int SHEET_RING = 8;                    // r = RADIUS, in the rotor mesh and the one mesh
const int SHEET_FIRST = 0, SHEET_LAST = 12;  // a quarter of the way round

// A step of a field turning once a second round the bar (mu_r 1000, not
// conducting) held at motion_deg, with a sheet (SMAT 31: 1e8 S/m, 1 mm) on
// the bar's rim: the switched-on field drives eddy currents in the sheet.
std::string sheet_input(double motion_deg) {
   RUN run;
   run.divisions = DIVISIONS;
   run.no_steps = 1;
   run.dt = 1.0 / 48.0;
   run.speed_deg = 360.0;   // the field's period; the rotor is held
   run.start_deg = motion_deg;
   run.sigma = 0.0;
   run.mu = 1000.0;
   std::string s = turning_field_control_input(run);
   replace_once(s, "\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", "\n1.e-13 1.1 10.0 100 0 1.0 0 0 0\n");
   replace_once(s, "NO_SMAT_IDS *\n3 0 0\n", "NO_SMAT_IDS *\n4 0 1\n");
   replace_once(s, "\n3 0 0 0 1 0 0 0 0 0\n",
                "\n3 0 0 0 1 0 0 0 0 0\n4 0 0 0 1000 0 0 0 0 0\n"
                "* SMAT_ID*TYPE*  SIGMA  *  MU   *IMP_TYPE or THICK *\n31 3 1e8 1 0.001\n");
   return s;
}

const int ROTOR_RINGS = 10, ONE_MESH_RINGS = 16;

FORCE_ROWS sheet_rows(const std::string &input, const std::string &stator,
                      const std::string &rotor) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator);
   if (!rotor.empty()) write_whole_file(dir.file("rotor_mesh"), rotor);
   write_whole_file(dir.file("input"), input);
   FORCE_ROWS out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) return out;
   const std::string listing = read_whole_file(dir.file("output"));
   out.nodal = rows_after(listing, "Total NODAL Forces", "  SMAT      31");
   out.jxb = rows_after(listing, "Total J*B Forces", "  SMAT      31");
   return out;
}

FORCE_ROWS run_sheet(double motion_deg, double mesh_deg) {
   const std::string rotor = with_sheet(rotor_mesh(DIVISIONS, mesh_deg * M_PI / 180.0, true),
                                        ROTOR_RINGS, true, DIVISIONS, SHEET_RING, SHEET_FIRST,
                                        SHEET_LAST, 31);
   return sheet_rows(sheet_input(motion_deg), stator_with_lump(), rotor);
}

}  // namespace

// The J x B force of a sheet in the rotor mesh, and its row of the nodal
// forces: turned by the motion as the rotor mesh turned in
// its file gives them, and as the one mesh (no sliding face, the sheet
// three pitches on) gives them. Before, the sheets of a rotor mesh were
// left out of the set the forces walk: such a sheet lost its Joule heat
// but felt no J x B force at all.
TEST(RotorForceFrameRun, SheetOfATurnedRotorFeelsTheForceOfTheSheetThere) {
   const FORCE_ROWS turned = run_sheet(ANGLE, 0.0);
   const FORCE_ROWS meshed = run_sheet(0.0, ANGLE);
   ASSERT_EQ(turned.failure, "");
   ASSERT_EQ(meshed.failure, "");
   ASSERT_EQ(meshed.jxb.size(), 1u);
   expect_same_rows(turned.jxb, meshed.jxb, "J x B force of the sheet");
   expect_same_rows(turned.nodal, meshed.nodal, "nodal force of the sheet");
   const int pitches = (int)std::lround(ANGLE / (360.0 / DIVISIONS));
   const std::string deck = as_single_mesh(sheet_input(ANGLE), DIVISIONS);
   ASSERT_FALSE(deck.empty());
   const std::string one_mesh =
       with_sheet(single_mesh(DIVISIONS, pitches, true, false,
                              [](int i, int j) { return i == 1 && j < 6 ? 4 : 3; }),
                  ONE_MESH_RINGS, true, DIVISIONS, SHEET_RING, SHEET_FIRST + pitches,
                  SHEET_LAST + pitches, 31);
   const FORCE_ROWS one = sheet_rows(deck, one_mesh, "");
   ASSERT_EQ(one.failure, "");
   ASSERT_EQ(one.jxb.size(), 1u);
   for (size_t k = 0; k < one.jxb.size(); k++)
      for (int c = 0; c < 6; c++) {
         if (c == 2) continue;   // along the axis: noise
         const double scale = c < 3 ? std::hypot(one.jxb[k][0], one.jxb[k][1])
                                    : std::hypot(one.jxb[k][0], one.jxb[k][1]) * GAP;
         EXPECT_NEAR(turned.jxb[k][(size_t)c], one.jxb[k][(size_t)c], 1e-7 * scale)
             << "component " << c;
      }
}
