// A square winding of ELMCUR bricks in graded air, run by the real program
// on a KORVA mesh. The winding is SIDE cells across, its arms WIDTH cells
// wide and two cells thick; its corner blocks turn the current round. Each
// brick carries NI / (WIDTH x 2), so the winding carries NI ampere-turns.
// Two ways of filling a corner block are run:
//  - strands: every strand of the arms turns in its own diagonal brick and
//    runs straight through the others (the off-diagonal bricks are given
//    the arms' faces);
//  - turned block: every brick of the corner block is given the corner's
//    entry and exit faces, as a user naming the corner as one region does.
// The truths: the current through a plane cut of the winding (the flux of
// the element current densities across the cut) is NI, and B near the
// winding's axis is that of the same square coil of uniform current density
// by Biot-Savart, closer on finer meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "source/square_winding_cards.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6, PI = 3.14159265358979323846;
const double NI = 1000.0, WALL = 0.3, HALF_SIDE = 0.04, THICKNESS = 0.01;
const int    WIDTH_OF_EIGHT = 2;   // arm width in cells at eight cells a side

enum CORNERS { STRANDS, TURNED_BLOCK };

struct WINDING {
   int     side;      // cells across the winding
   int     width;     // cells across an arm
   CORNERS corners;
   double  cell() const { return 2 * HALF_SIDE / side; }
   int     layers() const { return 2; }
};

// Materials 1..4 the arms (bottom +x, right +y, top -x, left -y), 5..8 the
// turning bricks of the corners (bottom-left, bottom-right, top-right,
// top-left), 9 the air and the hole.
int winding_material(const WINDING &w, int X, int Y) {
   const int n = w.side, b = w.width;
   const bool in_winding = X >= 0 && Y >= 0 && X < n && Y < n &&
                           (X < b || Y < b || X >= n - b || Y >= n - b);
   if (!in_winding) return 9;
   const bool left = X < b, right = X >= n - b, bottom = Y < b, top = Y >= n - b;
   if (!(left || right) || !(bottom || top)) {   // an arm
      if (bottom) return 1;
      if (right) return 2;
      if (top) return 3;
      return 4;
   }
   const int corner = bottom ? (left ? 5 : 6) : (right ? 7 : 8);
   if (w.corners == TURNED_BLOCK) return corner;
   // i across the vertical arm from its outer side, j across the horizontal
   // arm from its outer side: strand i turns in the brick i == j.
   const int i = left ? X : n - 1 - X, j = bottom ? Y : n - 1 - Y;
   if (i == j) return corner;
   if (j > i) return left ? 4 : 2;
   return bottom ? 1 : 3;
}

KORVA_BRICKS winding_mesh(const WINDING &w) {
   KORVA_BRICKS m;
   m.x = m.y = graded_air_lines(WALL, HALF_SIDE, w.side);
   m.z = graded_air_lines(WALL, THICKNESS / 2, w.layers());
   // Five graded air cells lie before the core's cells on every axis.
   m.material = [w](int i, int j, int k) {
      if (k < 5 || k >= 5 + w.layers()) return 9;
      return winding_material(w, i - 5, j - 5);
   };
   return m;
}

// Faces of the bricks: 3 y-, 4 x+, 5 y+, 6 x-.
std::string control_input(const WINDING &w, int tree_gauge, int regularization) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = tree_gauge;
   cards.regularization = regularization;
   // KORVA post files with J and B of every element, 8 digits.
   std::string s = with_element_post_files(static_run_leading_cards(cards), "0 1 1 0 0 0 0 0 0 0 0 0");
   s = replaced(s, "\n1.e-10 1.1 10.0 100 0 0 0 0 0\n", "\n1.e-10 1.1 1000.0 100000 0 0 0 0 0\n");
   const double per_brick = NI / (w.width * w.layers());
   char         values[64];
   snprintf(values, sizeof values, "%.17g 0 0", per_brick);
   return s + square_winding_cards(values);
}

struct WINDING_RUN {
   std::string                        failure, check;
   std::map<int, std::vector<double>> B, J;   // by element
};

WINDING_RUN run_winding(const WINDING &w, int tree_gauge, int regularization) {
   WINDING_RUN      result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(w, tree_gauge, regularization));
   write_whole_file(dir.file("pre_geom"), winding_mesh(w).text());
   result.failure = run_program(dir.path());
   result.check = read_whole_file(dir.file("check"));
   if (result.failure.empty()) {
      result.B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
      result.J = block_records(read_whole_file(dir.file("current")), "EVAL   1");
   }
   return result;
}

// Cells are numbered x fastest from 1, every cell of the grid an element.
struct GRID {
   std::vector<double> x, z;
   int    cells() const { return (int)x.size() - 1; }
   int    element(int i, int j, int k) const { return 1 + i + cells() * (j + cells() * k); }
   double centre(const std::vector<double> &lines, int i) const { return 0.5 * (lines[i] + lines[i + 1]); }
};

GRID grid_of(const WINDING &w) {
   const KORVA_BRICKS m = winding_mesh(w);
   return {m.x, m.z};
}

double component(const WINDING_RUN &r, int element, int c) {
   const auto found = r.J.find(element);
   return found == r.J.end() || found->second.size() < 3 ? 0.0 : found->second[(size_t)c];
}

// The current through the half plane y = (centre of row j), x < 0: the
// left arm's (it runs along -y), so minus its flux.
double current_through_row(const WINDING_RUN &r, const GRID &g, int j) {
   double sum = 0.0;
   for (int k = 5; k < 7; k++)
      for (int i = 0; i < g.cells(); i++)
         if (g.centre(g.x, i) < 0.0)
            sum -= component(r, g.element(i, j, k), 1) * (g.x[i + 1] - g.x[i]) * (g.z[k + 1] - g.z[k]);
   return sum;
}

// The current through the half plane x = y, x + y < 0, normal (1, -1)/sqrt 2:
// it runs through the bottom-left corner block along the diagonal bricks'
// diagonals. Across a brick's diagonal the normal density is linear, so
// the centre's value times the cut's area is its flux.
double current_through_diagonal(const WINDING_RUN &r, const GRID &g, const WINDING &w) {
   double sum = 0.0;
   for (int k = 5; k < 7; k++)
      for (int i = 5; i < 5 + w.side / 2; i++) {
         const int    e = g.element(i, i, k);
         const double area = std::sqrt(2.0) * (g.x[i + 1] - g.x[i]) * (g.z[k + 1] - g.z[k]);
         sum += (component(r, e, 0) - component(r, e, 1)) / std::sqrt(2.0) * area;
      }
   return sum;
}

// ---- the same coil by Biot-Savart: square filament loops of half side a
// and height h, counter-clockwise seen from +z, filling the arms'
// section with a uniform current density.

struct VECTOR3 {
   double x, y, z;
};
VECTOR3 minus(VECTOR3 a, VECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double  dot(VECTOR3 a, VECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VECTOR3 cross(VECTOR3 a, VECTOR3 b) {
   return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// B_z of a straight filament from p to q carrying current I, at r.
double segment_Bz(VECTOR3 p, VECTOR3 q, double I, VECTOR3 r) {
   const VECTOR3 a = minus(p, r), b = minus(q, r);
   const double  na = std::sqrt(dot(a, a)), nb = std::sqrt(dot(b, b));
   return MU0 * I / (4 * PI) * cross(a, b).z * (na + nb) / (na * nb * (na * nb + dot(a, b)));
}

double coil_Bz(const WINDING &w, VECTOR3 r) {
   const int    na = 24, nh = 12;
   const double width = w.width * w.cell();
   double       Bz = 0.0;
   for (int s = 0; s < na; s++)
      for (int t = 0; t < nh; t++) {
         const double a = HALF_SIDE - width * (s + 0.5) / na;
         const double h = -THICKNESS / 2 + THICKNESS * (t + 0.5) / nh;
         const double I = NI / (na * nh);
         const VECTOR3 c[4] = {{-a, -a, h}, {a, -a, h}, {a, a, h}, {-a, a, h}};
         for (int k = 0; k < 4; k++) Bz += segment_Bz(c[k], c[(k + 1) % 4], I, r);
      }
   return Bz;
}

// The largest relative error of B_z at the centres of the four columns of
// elements round the axis, up to 20 mm above and below the winding.
double axis_error(const WINDING_RUN &r, const WINDING &w) {
   const GRID g = grid_of(w);
   const int  middle = 5 + w.side / 2;
   double     worst = 0.0;
   for (int k = 0; k + 1 < (int)g.z.size(); k++) {
      const double z = g.centre(g.z, k);
      if (std::fabs(z) > 0.02) continue;
      for (int j : {middle - 1, middle})
         for (int i : {middle - 1, middle}) {
            const auto found = r.B.find(g.element(i, j, k));
            EXPECT_NE(found, r.B.end());
            if (found == r.B.end() || found->second.size() < 3) return 1.0;
            const double truth = coil_Bz(w, {g.centre(g.x, i), g.centre(g.x, j), z});
            worst = std::max(worst, std::fabs(found->second[2] / truth - 1.0));
         }
   }
   return worst;
}

}   // namespace

// Every cut of the winding carries NI, with and without the regularization
// of the source current, and B near the axis is the square coil's within
// 2 % on eight cells a side.
TEST(ElmcurWindingRun, TheWindingCarriesItsAmpereTurnsThroughEveryCut) {
   const WINDING w{8, WIDTH_OF_EIGHT, STRANDS};
   const GRID    g = grid_of(w);
   const struct {
      int tree_gauge, regularization;
   } cases[] = {{0, 0}, {-1, 1}};
   for (const auto &c : cases) {
      SCOPED_TRACE("TREE_GAUGE " + std::to_string(c.tree_gauge) + " REGULARIZATION " +
                   std::to_string(c.regularization));
      const WINDING_RUN r = run_winding(w, c.tree_gauge, c.regularization);
      ASSERT_EQ(r.failure, "") << r.check.substr(r.check.size() > 2000 ? r.check.size() - 2000 : 0);
      // Rows w.width .. side - width - 1 cross the arms alone.
      for (int j = 5 + w.width; j < 5 + w.side - w.width; j++)
         EXPECT_NEAR(current_through_row(r, g, j), NI, 1e-6 * NI) << "row " << j;
      EXPECT_NEAR(current_through_diagonal(r, g, w), NI, 1e-6 * NI);
      EXPECT_LT(axis_error(r, w), 0.02);
   }
}

// Twice the cells a side take the field on the axis closer to the coil's.
TEST(ElmcurWindingRun, TheAxisFieldComesCloserOnAFinerMesh) {
   const WINDING coarse{8, WIDTH_OF_EIGHT, STRANDS}, fine{16, 2 * WIDTH_OF_EIGHT, STRANDS};
   const WINDING_RUN c = run_winding(coarse, 0, 0), f = run_winding(fine, 0, 0);
   ASSERT_EQ(c.failure, "");
   ASSERT_EQ(f.failure, "");
   const double coarse_error = axis_error(c, coarse), fine_error = axis_error(f, fine);
   std::printf("B_z near the axis against the square coil: %.3f %% on 8 cells, %.3f %% on 16\n",
               100 * coarse_error, 100 * fine_error);
   EXPECT_LT(fine_error, 0.8 * coarse_error);
   EXPECT_LT(fine_error, 0.012);
}

// Corner blocks whose every brick is told to turn the current leave current
// at faces inside the block that the brick beyond does not take: no field
// can carry such a source (the regularized run drove 959 A through the arms
// of this 1000 A winding, and B on the axis was off by 3 to 5 %), so the
// run stops naming the source and an element.
TEST(ElmcurWindingRun, TurnedCornerBlocksStopNamingTheSeriesAndAnElement) {
   const WINDING w{8, WIDTH_OF_EIGHT, TURNED_BLOCK};
   for (int regularization : {0, 1}) {
      const WINDING_RUN r = run_winding(w, 0, regularization);
      EXPECT_NE(r.failure, "");
      EXPECT_NE(r.check.find(" *** Error in ELMCUR( 1-th series): 2.50000e+02 A of its unit current"
                             " leaves element "),
                std::string::npos)
          << r.check.substr(r.check.size() > 2000 ? r.check.size() - 2000 : 0);
      EXPECT_EQ(r.B.size(), 0u);
   }
}
