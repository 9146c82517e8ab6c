// Periodic and anti-periodic sectors through the real program: an iron ring
// in air, driven by four straight conductors parallel to the z axis outside
// the mesh at 45, 135, 225 and 315 degrees. With the currents (+, +, +, +)
// their field repeats every quarter turn; with (+, -, +, -) it changes sign.
// Either way it repeats every half turn, so a half ring with a periodic
// half-turn condition is the reference, and a quarter ring with the
// periodic or anti-periodic quarter-turn condition must give the same B at
// every element centre of the ring in the common quarter. The two meshes share one
// (rho, phi, z) grid; the model, numbering and solution of each run are read
// back from its files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/mesh_test_support.h"
#include "source/program_run_support.h"

namespace {

const double RHO[] = {0.02, 0.035, 0.05, 0.065, 0.08, 0.10, 0.12};   // iron: 0.05 - 0.08
const int    NO_RHO_CELLS = 6;
const double Z[] = {-0.02, 0.0, 0.02};
const double CELL_DEGREES = 15.0;
const double COIL_RADIUS = 0.15;

struct SECTOR_RUN {
   int degrees;          // 90 or 180
   int symmetricity;     // of the quarter-turn condition; the half turn is periodic
   int alternating;      // currents (+, -, +, -) instead of (+, +, +, +)
   int tree_gauge;
};

// KORVA text of the sector's hexahedra, material 1 in the ring, 2 outside.
std::string sector_mesh(int degrees) {
   const int sectors = (int)std::lround(degrees / CELL_DEGREES);
   std::string text = "UNIT M\nGRID    (I8,3E16.8)\n";
   auto number = [&](int r, int s, int h) {
      return 1 + r + (NO_RHO_CELLS + 1) * (s + (sectors + 1) * h);
   };
   for (int h = 0; h < 3; h++)
      for (int s = 0; s <= sectors; s++)
         for (int r = 0; r <= NO_RHO_CELLS; r++) {
            const double phi = s * CELL_DEGREES * M_PI / 180.0;
            text += node_line(number(r, s, h), RHO[r] * std::cos(phi), RHO[r] * std::sin(phi), Z[h]);
         }
   text += "      -1\nCONC    (8I8)\n";
   int element = 0;
   char line[128];
   for (int h = 0; h < 2; h++)
      for (int s = 0; s < sectors; s++)
         for (int r = 0; r < NO_RHO_CELLS; r++) {
            const int material = RHO[r] >= 0.05 && RHO[r + 1] <= 0.08 ? 1 : 2;
            const int n[8] = {number(r, s, h),         number(r + 1, s, h),
                              number(r + 1, s + 1, h), number(r, s + 1, h),
                              number(r, s, h + 1),     number(r + 1, s, h + 1),
                              number(r + 1, s + 1, h + 1), number(r, s + 1, h + 1)};
            snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++element, 308,
                     material, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
            text += line;
         }
   return text + "      -1\n";
}

std::string coil_cards(int alternating) {
   std::ostringstream s;
   s << "COIL 1 1 4 0 0 1 0\n";
   for (int k = 0; k < 4; k++) {
      const double phi = (45.0 + 90.0 * k) * M_PI / 180.0;
      const double current = alternating && k % 2 == 1 ? -1000.0 : 1000.0;
      s << "LINE " << current << "\n"
        << COIL_RADIUS * std::cos(phi) << " " << COIL_RADIUS * std::sin(phi) << " 0 0 0 1\n";
   }
   return s.str();
}

std::string control_input(const SECTOR_RUN &r) {
   std::ostringstream s;
   const int symmetricity = r.degrees == 90 ? r.symmetricity : 0;
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = r.tree_gauge;
   cards.regularization = r.tree_gauge == -1 ? 1 : 0;
   cards.input_mesh_file = 2;
   s << static_run_leading_cards(cards)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
     << "2 " << symmetricity << " 0 0 0 0 0 0\n"
     << "*   ANGLE(deg) *\n" << r.degrees << "\n";
   if (r.degrees == 180) s << "* SEPERATE_ANGLE(deg) *\n90\n";
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 100 0 0 0 0 0\n"
        "2 1 0 0 1 0 0 0 0 0\n"
     << static_run_closing_cards(coil_cards(r.alternating));
   return s.str();
}

// Element centre -> B of every element of the ring (the total region).
typedef std::map<std::array<long, 3>, std::array<double, 3>> FIELD;

std::array<long, 3> key_of(const double c[3]) {
   return {std::lround(c[0] * 1e7), std::lround(c[1] * 1e7), std::lround(c[2] * 1e7)};
}

FIELD run_and_read_back(const SECTOR_RUN &r, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   write_whole_file(dir.file("pre_geom"), sector_mesh(r.degrees));
   FIELD field;
   *failure = run_program(dir.path());
   if (!failure->empty()) return field;
   for (const ELEMENT_B &e : total_region_B(dir.path(), failure))
      field[key_of(e.centre.data())] = e.B;
   return field;
}

struct SECTOR_CASE {
   const char *name;
   int         symmetricity, alternating, tree_gauge;
};

class PeriodicSectorRun : public ::testing::TestWithParam<SECTOR_CASE> {};

TEST_P(PeriodicSectorRun, AQuarterGivesTheFieldOfTheHalfRing) {
   const SECTOR_CASE &c = GetParam();
   std::string failure;
   const FIELD half = run_and_read_back({180, 0, c.alternating, c.tree_gauge}, &failure);
   ASSERT_EQ(failure, "");
   const FIELD quarter = run_and_read_back({90, c.symmetricity, c.alternating, c.tree_gauge}, &failure);
   ASSERT_EQ(failure, "");
   ASSERT_EQ(half.size(), 2 * quarter.size());
   double largest = 0.0;
   for (const auto &[centre, B] : half) largest = std::max(largest, std::hypot(B[0], B[1], B[2]));
   ASSERT_GT(largest, 0.0);
   double worst = 0.0;
   for (const auto &[centre, B] : quarter) {
      const auto at = half.find(centre);
      ASSERT_NE(at, half.end());
      const std::array<double, 3> &reference = at->second;
      worst = std::max(worst, std::hypot(B[0] - reference[0], B[1] - reference[1],
                                         B[2] - reference[2]));
   }
   EXPECT_LT(worst, 1e-5 * largest);
   // The half ring's own field repeats (or changes sign) over a quarter
   // turn: the discrete model has that symmetry, so its solution does too.
   const double sign = c.alternating ? -1.0 : 1.0;
   double asymmetry = 0.0;
   for (const auto &[centre, B] : half) {
      const std::array<long, 3> turned = {-centre[1], centre[0], centre[2]};
      const auto at = half.find(turned);
      if (at == half.end()) continue;
      const std::array<double, 3> rotated = {-B[1], B[0], B[2]};
      asymmetry = std::max(asymmetry, std::hypot(at->second[0] - sign * rotated[0],
                                                 at->second[1] - sign * rotated[1],
                                                 at->second[2] - sign * rotated[2]));
   }
   EXPECT_LT(asymmetry, 1e-5 * largest);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, PeriodicSectorRun,
    ::testing::Values(SECTOR_CASE{"periodic_tree", 0, 0, 0}, SECTOR_CASE{"antiperiodic_tree", 1, 1, 0},
                      SECTOR_CASE{"periodic_no_tree", 0, 0, -1},
                      SECTOR_CASE{"antiperiodic_no_tree", 1, 1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

}   // namespace
