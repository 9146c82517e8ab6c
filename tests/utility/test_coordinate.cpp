// Local coordinate systems: the COORDINATE block read from small inputs (the
// table it fills, the check-file echo, the stops of faulty cards), the lookup
// by id, the transforms against systems worked by hand and in round trips,
// the constructors from a direction, and the transforms run from many
// threads against the same calls made one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "io/card_input.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

// Tests the coordinate code in two settings. Whatever reads cards or is expected to stop runs in a
// child process, because a stop ends the process and the table filled by read_coordinate lives
// there; the parent then compares the captured output, error text and check file. The transforms
// need just a _COORDINATE record, so they run directly on constant systems defined here, which the
// hand-worked cases, the round trips and the thread comparison share. In a child, read_coordinate
// has to come before coordinate_pointer for an id other than 0.
static const double pi = 3.14159265358979323846;

// The check file is compared as one whole string, so these titles must match the reader's output
// to the last blank.
static const char keyword_header[] = "*COORDINATE * NO_COORDINATES *\n";
static const char origin_header[] =
    "*  COORD_ID  *   TYPE      *    X0    *    Y0     *   Z0    *\n";
static const char x_axis_header[] =
    "*                           *    EX_X  *    EX_Y   *   EX_Z  *\n";
static const char z_axis_header[] =
    "*                           *    EZ_X  *    EZ_Y   *   EZ_Z  *\n";

static void expect_near3(const double *got, const double *want, double tolerance = 1e-15) {
   for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

// What the check file shows for a block: each data line after its title, the
// titles in block order; comment lines are not echoed.
static std::string echo_of_block(const std::string &input) {
   static const char *const system_headers[] = {origin_header, x_axis_header, z_axis_header};
   std::istringstream lines(input);
   std::string        line, echo;
   int                no_data_lines = 0;
   while (std::getline(lines, line)) {
      // The first character past the blanks decides whether a line is a comment. A blank line has
      // none and so would count as data.
      const size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line[first] == '*') continue;
      echo += no_data_lines == 0 ? keyword_header : system_headers[(no_data_lines - 1) % 3];
      echo += line + "\n";
      no_data_lines++;
   }
   // Empty input gives an empty echo, which the lookup test without a block relies on.
   return echo;
}

// ---- reading the block -------------------------------------------------------------

// A child that reads without stopping leaves through _exit: the check file
// is flushed here so that the parent sees what was written.
static CardRun run_block_in_child(const std::string &input,
                                  const std::function<void(_FFILE *)> &body) {
   return run_cards_in_child(input, [&](_FFILE *f) {
      body(f);
      fflush(check_stream());
   });
}

// Printed in a child, where the table lives: id, type, origin, EX, EY, EZ.
static void print_system(const _COORDINATE *c) {
   // Seventeen significant digits carry a double through text and back unchanged, so the parent
   // can still hold the numbers to 1e-15. One system gives 14 numbers: id, type, three for the
   // origin and nine for the axes.
   printf("%d %d %.17g %.17g %.17g", c->COORD_ID, c->TYPE, c->X0, c->Y0, c->Z0);
   for (const double *axis : {c->EX, c->EY, c->EZ})
      printf(" %.17g %.17g %.17g", axis[0], axis[1], axis[2]);
   printf("\n");
}

// Reading ends at the first token that is not a number, so stray text in the output shortens the
// result. Callers check the size before they index into it.
static std::vector<double> numbers_in(const std::string &text) {
   std::istringstream  in(text);
   std::vector<double> numbers;
   double              x;
   while (in >> x) numbers.push_back(x);
   return numbers;
}

// A count of 0 is a valid block that takes no card beyond its own, so the line after it must still
// be waiting and id 0 must still resolve. "cOoRdX" passes since only the first five letters are
// compared; "COOR" is one short, "COORX" differs in the fifth and "XCOORD" does not begin with
// them. The last case has a good keyword but a negative count.
TEST(ReadCoordinate, KeywordCountsByItsFirstFiveLettersCaseBlind) {
   static const struct {
      const char *card;
      bool        passes;
   } cases[] = {
       {"coordinate 0", true}, {"Coord 0", true},  {"COORDINATES 0", true},
       {"cOoRdX 0", true},     {"COOR 0", false},  {"COORX 0", false},
       {"XCOORD 0", false},    {"COORDINATE -1", false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.card);
      const std::string card = std::string(c.card) + "\n";
      const CardRun     run  = run_block_in_child(card + "next\n", [](_FFILE *f) {
         read_coordinate();
         char first[16];
         ZDLIO::readInputFileLine(f, first);   // the block took no further card
         printf("%s %d\n", first, coordinate_pointer(0) == &GLOBAL_COORD);
      });
      if (c.passes) {
         EXPECT_EQ(run.child.status, 0);
         EXPECT_EQ(run.child.out, "next 1\n");
         EXPECT_EQ(run.check, keyword_header + card);
      } else {
         // The rejected card is expected in the check file too: cards are echoed before they are
         // judged.
         expect_card_error(run, keyword_header + card, 1);
      }
   }
}

// The first system shows how the axes are completed. Its z card (0, 0, 2) is scaled to (0, 0, 1),
// the part of (1, 0, 1) along z is taken off to leave (1, 0, 0), and y follows as z cross x, which
// is (0, 1, 0).
TEST(ReadCoordinate, CompletesTheAxesAndKeepsBlockOrder) {
   const std::string input =
       "* local systems of the test\n"
       "COORDINATE 4\n"
       "  1 1 0.5 -1 2\n"
       "1 0 1\n"      // not perpendicular to z: keeps the x-z plane
       "0 0 2\n"      // not unit
       "* a cylinder about global x\n"
       "7 2 0 0 0\n"
       "0 1 0\n"
       "1 0 0\n"
       "3 1 0 0 0\n"
       "1 1 0\n"
       "0 1 1\n"
       "1 1 9 9 9\n"  // a second id 1: lookups keep the first
       "1e-11 0 1\n"  // just off parallel to a huge z: accepted
       "0 0 1e308\n";
   const CardRun run = run_block_in_child(input, [](_FFILE *f) {
      read_coordinate();
      for (int id : {1, 7, 3}) print_system(coordinate_pointer(id));
      // Comment lines count as cards: 1 keyword card, 4 systems of 3 cards and 2 comments make 15.
      printf("%d\n", f->card_count);
   });
   ASSERT_EQ(run.child.status, 0) << run.child.err;
   EXPECT_EQ(run.check, echo_of_block(input));

   const double s2 = std::sqrt(2.0), s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
   // For id 3, half of (0, 1, 1) is taken from (1, 1, 0), leaving (1, 0.5, -0.5), which scales to
   // (2, 1, -1) / sqrt(6). For id 1 the origin must be 0.5, -1, 2 and not the 9, 9, 9 of the later
   // duplicate.
   const std::vector<double> expected = {
       1, 1, 0.5, -1, 2,  1, 0, 0,  0, 1, 0,  0, 0, 1,
       7, 2, 0, 0, 0,     0, 1, 0,  0, 0, 1,  1, 0, 0,
       // x (1,1,0) against z (0,1,1): x in their plane, worked by hand
       3, 1, 0, 0, 0,     2 / s6, 1 / s6, -1 / s6,  -1 / s3, 1 / s3, -1 / s3,  0, 1 / s2, 1 / s2,
       15};
   const std::vector<double> got = numbers_in(run.child.out);
   ASSERT_EQ(got.size(), expected.size()) << run.child.out;
   for (size_t k = 0; k < got.size(); k++)
      EXPECT_NEAR(got[k], expected[k], 1e-15) << "number " << k;
}

TEST(ReadCoordinate, HugeAndNearlyParallelAxesStayOrthonormal) {
   // A z axis of 1e308 would overflow its squared length; an x axis 1e-11 off
   // z loses its digits to cancellation unless projected twice.
   const CardRun run = run_block_in_child(
       "COORDINATE 1\n1 1 0 0 0\n1 1 1.00000000001\n1e308 1e308 1e308\n", [](_FFILE *) {
          read_coordinate();
          print_system(coordinate_pointer(1));
       });
   ASSERT_EQ(run.child.status, 0) << run.child.err;
   const std::vector<double> got = numbers_in(run.child.out);
   ASSERT_EQ(got.size(), 14u);
   // The axes start at index 5, after the id, the type and the three origin numbers.
   const double *ex = &got[5], *ey = &got[8], *ez = &got[11];
   const double  s3 = 1.0 / std::sqrt(3.0), s6 = 1.0 / std::sqrt(6.0);
   const double  ez_want[3] = {s3, s3, s3};
   // With d = 1e-11, taking the z part off (1, 1, 1 + d) leaves d * (-1, -1, 2) / 3, which has
   // this direction whatever the size of d.
   const double  ex_want[3] = {-s6, -s6, 2 * s6};   // the x-z plane keeps the given lean
   expect_near3(ez, ez_want);
   // Doubles near 1 lie 2.2e-16 apart, so an offset of 1e-11 keeps only about five digits and the
   // direction of x cannot be held tighter than this.
   expect_near3(ex, ex_want, 1e-4);                 // the given x is only 1e-11 off z
   // However loosely the direction of x is known, the three axes must still form a right-handed
   // orthonormal set to full precision, so the cross product, the dot product and the length are
   // held to 1e-15.
   double ex_x_ey[3] = {ex[1] * ey[2] - ex[2] * ey[1], ex[2] * ey[0] - ex[0] * ey[2],
                        ex[0] * ey[1] - ex[1] * ey[0]};
   expect_near3(ex_x_ey, ez);
   EXPECT_NEAR(ex[0] * ez[0] + ex[1] * ez[1] + ex[2] * ez[2], 0.0, 1e-15);
   EXPECT_NEAR(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2], 1.0, 1e-15);
}

// A bad id, type or origin stops at its own card, number 2. The axes are judged together once the
// z card has been read, so a fault on the x card, number 3, is still reported as card 4. An x axis
// 1e-13 off z is refused, whereas the 1e-11 used in the tests above is accepted. In the last case
// the comment is card 5, which puts the second system's z card at 8.
TEST(ReadCoordinate, FaultyCardStopsWithItsNumber) {
   static const struct {
      const char *name;
      const char *input;
      int         card_no;
   } cases[] = {
       {"count below 0", "coordinate -2\n", 1},
       {"id 0", "COORDINATE 1\n0 1 0 0 0\n", 2},
       {"type 0", "COORDINATE 1\n1 0 0 0 0\n", 2},
       {"type 3", "COORDINATE 1\n1 3 0 0 0\n", 2},
       {"origin not a number", "COORDINATE 1\n1 1 0 nan 0\n", 2},
       {"origin infinite", "COORDINATE 1\n1 2 inf 0 0\n", 2},
       {"z axis of zero length", "COORDINATE 1\n1 1 0 0 0\n1 0 0\n0 0 0\n", 4},
       {"x axis of zero length", "COORDINATE 1\n1 1 0 0 0\n0 0 0\n0 0 1\n", 4},
       {"x axis along z", "COORDINATE 1\n1 1 0 0 0\n0 0 -3\n0 0 1\n", 4},
       {"x axis within 1e-12 of z", "COORDINATE 1\n1 1 0 0 0\n1e-13 0 1\n0 0 1\n", 4},
       {"x axis not a number", "COORDINATE 1\n1 1 0 0 0\nnan 0 0\n0 0 1\n", 4},
       {"z axis infinite", "COORDINATE 1\n1 1 0 0 0\n1 0 0\n0 0 inf\n", 4},
       {"second system, comment counted",
        "COORDINATE 2\n1 1 0 0 0\n1 0 0\n0 0 1\n* second\n2 2 0 0 0\n1 0 0\n1 0 0\n", 8},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_cards_in_child(c.input, [](_FFILE *) { read_coordinate(); });
      expect_card_error(run, echo_of_block(c.input), c.card_no);
   }
}

// The title of the awaited card is written before the read fails, so the expected check file ends
// in a title with no line below it. The card number is that of the last line read: in the second
// case the comment makes it 3.
TEST(ReadCoordinate, EndOfInputInsideTheBlockIsACardError) {
   static const struct {
      const char *input;
      const char *waiting_header;
      int         card_no;
   } cases[] = {
       {"COORDINATE 2\n1 1 0 0 0\n1 0 0\n0 0 1\n", origin_header, 4},
       {"COORDINATE 1\n1 1 0 0 0\n* trailing comment\n", x_axis_header, 3},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.input);
      const CardRun run = run_cards_in_child(c.input, [](_FFILE *) { read_coordinate(); });
      expect_card_error(run, echo_of_block(c.input) + c.waiting_header, c.card_no);
   }
}

TEST(CoordinatePointer, UnknownIdStopsWithItsNumber) {
   static const struct {
      const char *input;
      int         id;
   } cases[] = {
       {"", 3},                                          // no block: only id 0 exists
       {"COORDINATE 1\n1 1 0 0 0\n1 0 0\n0 0 1\n", 3},
       {"COORDINATE 1\n1 1 0 0 0\n1 0 0\n0 0 1\n", -1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.input);
      const int     id  = c.id;
      // Without a block the read is skipped, so the lookup meets a table that no card has filled.
      const bool    has_block = c.input[0] != '\0';
      const CardRun run = run_cards_in_child(c.input, [=](_FFILE *) {
         if (has_block) read_coordinate();
         coordinate_pointer(id);
      });
      const std::string message = "**** Coordinate ID " + std::to_string(id) +
                                  " is not found. *******\n" + exception_line();
      EXPECT_EQ(run.child.status, 1);
      EXPECT_EQ(run.child.out, "job is finished\n");
      EXPECT_EQ(run.child.err, message);
      // The message is expected twice: on the error stream, and in the check file after the echoed
      // cards.
      EXPECT_EQ(run.check, echo_of_block(c.input) + message);
   }
}

// Runs in the parent with no block read, since id 0 does not depend on the table. The address
// matters as well as the values: later tests tell the shared frame from new records by comparing
// pointers.
TEST(CoordinatePointer, IdZeroIsTheGlobalFrame) {
   const _COORDINATE *global = coordinate_pointer(0);
   ASSERT_EQ(global, &GLOBAL_COORD);
   EXPECT_EQ(global->COORD_ID, 0);
   EXPECT_EQ(global->TYPE, COORDINATE_GLOBAL);
   const double origin[3] = {global->X0, global->Y0, global->Z0}, zero[3] = {0, 0, 0};
   const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
   expect_near3(origin, zero, 0.0);
   expect_near3(global->EX, x, 0.0);
   expect_near3(global->EY, y, 0.0);
   expect_near3(global->EZ, z, 0.0);
}

// ---- transforms against systems worked by hand --------------------------------------

// A quarter turn about z moved to (1, 2, 3): local x is global y, local y is -x.
static const _COORDINATE quarter_turn = {
    4, COORDINATE_CARTESIAN, 1, 2, 3, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
// A cylinder about the global z line through (1, 1, 0), theta 0 toward +x.
static const _COORDINATE cylinder = {
    5, COORDINATE_CYLINDRICAL, 1, 1, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// A cylinder about the global x axis, theta 0 toward +y, 90 degrees toward +z.
static const _COORDINATE x_cylinder = {
    6, COORDINATE_CYLINDRICAL, 0, 0, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
// A frame with its z axis along (1, 1, 1), moved off the origin.
static const double inv_sqrt2 = 1 / std::sqrt(2.0), inv_sqrt3 = 1 / std::sqrt(3.0),
                    inv_sqrt6 = 1 / std::sqrt(6.0);
// EX is global x with its part along (1, 1, 1) removed: (1, 0, 0) - (1, 1, 1) / 3 = (2, -1, -1) /
// 3, scaled to unit length. EY is EZ cross EX.
static const _COORDINATE skew = {8,
                                 COORDINATE_CARTESIAN,
                                 -2,
                                 0.5,
                                 4,
                                 {2 * inv_sqrt6, -inv_sqrt6, -inv_sqrt6},
                                 {0, inv_sqrt2, -inv_sqrt2},
                                 {inv_sqrt3, inv_sqrt3, inv_sqrt3}};
// The same axes as a cylinder about (1, 1, 1).
static _COORDINATE as_cylinder(_COORDINATE system, int id) {
   // The parameter is a copy, so changing its id and type leaves the caller's system as it was.
   system.COORD_ID = id;
   system.TYPE     = COORDINATE_CYLINDRICAL;
   return system;
}
// Objects in one source file are initialised in order of definition, so skew and the inverse roots
// must stay above this line; placed below it, they could be copied while still zero.
static const _COORDINATE skew_cylinder = as_cylinder(skew, 9);

static const double  on_axis[3]  = {1, 1, 7};   // on the axis of cylinder
// Typed as a pointer so that the braced list {point, no_point} in the round trips has one element
// type; a bare nullptr there would not compile.
static const double *no_point     = nullptr;

// On a cylinder with a point, the components are radial, tangential and axial at that point. Seen
// from the axis through (1, 1), at_45 lies along (1, 1), so global x splits into 1/sqrt(2) radial
// and -1/sqrt(2) tangential. About x, above_x lies toward +z: the radial direction is z and the
// tangential one -y, which turns (1, 2, 3) into (3, -2, 1).
TEST(CoordinateTransform, VectorComponentsAgreeWithHandWork) {
   static const double at_90[3] = {1, 3, 5}, at_45[3] = {2, 2, 0}, at_180[3] = {0, 1, 4},
                       above_x[3] = {5, 0, 2};
   static const struct {
      const char        *name;
      const _COORDINATE *system;
      double             global[3];
      const double      *point;
      double             local[3];
   } cases[] = {
       {"turned, x", &quarter_turn, {1, 0, 0}, no_point, {0, -1, 0}},
       {"turned, y and z", &quarter_turn, {0, 2, 5}, no_point, {2, 0, 5}},
       {"cylinder at 90, radial", &cylinder, {0, 1, 0}, at_90, {1, 0, 0}},
       {"cylinder at 90, tangential", &cylinder, {-1, 0, 0}, at_90, {0, 1, 0}},
       {"cylinder at 90, axial", &cylinder, {0, 0, 2}, at_90, {0, 0, 2}},
       {"cylinder at 45", &cylinder, {1, 0, 0}, at_45, {inv_sqrt2, -inv_sqrt2, 0}},
       {"cylinder at 180", &cylinder, {1, 0, 0}, at_180, {-1, 0, 0}},
       {"cylinder on its axis takes theta 0", &cylinder, {0, 1, 0}, on_axis, {0, 1, 0}},
       {"cylinder without a point is cartesian", &cylinder, {3, 4, 5}, no_point, {3, 4, 5}},
       {"cylinder about x", &x_cylinder, {1, 2, 3}, above_x, {3, -2, 1}},
       {"global copies", &GLOBAL_COORD, {1, 2, 3}, at_90, {1, 2, 3}},
       {"skew frame", &skew, {1, 1, 1}, no_point, {0, 0, 1 / inv_sqrt3}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      double local[3], global[3];
      local_vector(c.system, c.global, local, c.point);
      expect_near3(local, c.local);
      global_vector(c.system, c.local, global, c.point);
      expect_near3(global, c.global);
      // Input and output are the same array, which works only if all three components are formed
      // before the first one is stored.
      global_vector(c.system, local, local, c.point);   // in place
      expect_near3(local, c.global);
   }
}

// A null system stands for the global frame: the vector comes back unchanged, and the point passed
// with it makes no difference.
TEST(CoordinateTransform, GlobalVectorOfNoSystemCopies) {
   double v[3] = {1, -2, 3};
   const double want[3] = {1, -2, 3};
   double out[3];
   global_vector(nullptr, v, out, on_axis);
   expect_near3(out, want, 0.0);
}

// A position has the origin taken off and is then projected onto the fixed axes, without any
// radial turn. For the cylinder, (1, 3, 5) gives the offsets (0, 2, 5) and not a radius and an
// angle; those come from translate_xyz_to_rtz. In the other direction, local (0, 1, 1) in
// quarter_turn is (1, 2, 3) + (-1, 0, 0) + (0, 0, 1) = (0, 2, 4).
TEST(CoordinateTransform, PositionsAgreeWithHandWork) {
   static const struct {
      const char        *name;
      const _COORDINATE *system;
      double             global[3];
      double             local[3];
   } cases[] = {
       {"turned, on local x", &quarter_turn, {1, 3, 3}, {1, 0, 0}},
       {"turned, off the axes", &quarter_turn, {0, 2, 4}, {0, 1, 1}},
       {"cylinder is cartesian for points", &cylinder, {1, 3, 5}, {0, 2, 5}},
       {"cylinder about x", &x_cylinder, {5, 0, 2}, {0, 2, 5}},
       {"global copies", &GLOBAL_COORD, {7, 8, 9}, {7, 8, 9}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      double local[3], global[3];
      global_position(c.system, c.local, global);
      expect_near3(global, c.global);
      double p[3] = {c.global[0], c.global[1], c.global[2]};
      local_position(c.system, p, p);   // in place
      expect_near3(p, c.local);
      local_position(c.system, c.global, local);
      expect_near3(local, c.local);
   }
}

TEST(CoordinateTransform, TensorAgreesWithHandWork) {
   static const double at_90[3] = {1, 3, 5};
   // The 1 in row 0, column 1 makes this tensor unsymmetric. It contributes e_0 e_1^T, a -1 in row
   // 1, column 0 of the result, so mixing up rows and columns would show. At at_90 the cylinder's
   // radial and tangential directions are +y and -x, the same basis as quarter_turn, hence the
   // shared expected matrix.
   static const double tl[3][3] = {{1, 1, 0}, {0, 2, 0}, {0, 0, 3}};
   // T = sum of Tl[j][k] e_j e_k^T with e_0 = (0,1,0), e_1 = (-1,0,0), e_2 = (0,0,1).
   static const double turned[3][3] = {{2, 0, 0}, {-1, 1, 0}, {0, 0, 3}};
   static const struct {
      const char        *name;
      const _COORDINATE *system;
      const double      *point;
      const double (*tg)[3];
   } cases[] = {
       {"turned", &quarter_turn, no_point, turned},
       {"cylinder at 90 has the turned basis", &cylinder, at_90, turned},
       {"cylinder without a point is its own axes", &cylinder, no_point, tl},
       {"global copies", &GLOBAL_COORD, at_90, tl},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      double tg[3][3];
      global_matrix(c.system, tl, tg, c.point);
      for (int i = 0; i < 3; i++) expect_near3(tg[i], c.tg[i]);
   }
}

// The systems and points of the round trips: both cartesian and cylindrical,
// axes off the global ones, points on and off the axes.
static const _COORDINATE *const all_systems[] = {&GLOBAL_COORD, &quarter_turn, &cylinder,
                                                 &x_cylinder, &skew, &skew_cylinder};
// Some points lie on a rotation axis, where the direction of the radius is undefined: (1, 1, 7)
// for cylinder, (0, 0, 0) for the global frame and x_cylinder, and (-2, 0.5, 4), the origin of
// both skew systems.
static const double sample_points[][3] = {
    {1, 1, 7}, {1, 3, 5}, {-4.5, 0.25, 3}, {0, 0, 0}, {-2, 0.5, 4}, {10, -20, 30}, {1e-3, 2, -1}};

// out must not be the same array as v: out[0] is stored before the later rows read v[0].
static void apply(const double t[3][3], const double *v, double *out) {
   for (int i = 0; i < 3; i++) out[i] = t[i][0] * v[0] + t[i][1] * v[1] + t[i][2] * v[2];
}

TEST(CoordinateTransform, TensorActsOnTheTransformedVector) {
   // Independent of how R is built: (R Tl R^T)(R v) = R (Tl v).
   static const double tl[3][3] = {{2, -1, 0.5}, {3, 4, -2}, {0.25, 1, 5}};
   static const double v[3]     = {0.3, -1.2, 2.5};
   for (const _COORDINATE *system : all_systems)
      for (const auto &point : sample_points) {
         SCOPED_TRACE("system " + std::to_string(system->COORD_ID));
         double tg[3][3], v_global[3], tg_v[3], tl_v[3], want[3];
         // All three transforms get the same point, because a cylinder's basis turns with it and
         // the identity holds only within one basis.
         global_matrix(system, tl, tg, point);
         global_vector(system, v, v_global, point);
         apply(tg, v_global, tg_v);
         apply(tl, v, tl_v);
         global_vector(system, tl_v, want, point);
         // The components of tl v are 3.05, -8.9 and 11.375, and the tensor side passes through
         // several products and sums, so the bound is wider than the default.
         expect_near3(tg_v, want, 1e-13);
      }
}

TEST(CoordinateTransform, RoundTripsGiveBackTheirStart) {
   static const double v[3] = {0.75, -3, 1.5};
   for (const _COORDINATE *system : all_systems)
      for (const auto &point : sample_points) {
         SCOPED_TRACE("system " + std::to_string(system->COORD_ID) + " at " +
                      std::to_string(point[0]));
         double local[3], back[3];
         // With a point a cylinder uses its radial basis, without one its fixed axes; both have to
         // undo themselves.
         for (const double *at : {point, no_point}) {
            local_vector(system, v, local, at);
            global_vector(system, local, back, at);
            expect_near3(back, v, 1e-14);
         }
         local_position(system, point, local);
         global_position(system, local, back);
         expect_near3(back, point, 1e-13);
         double p[3] = {point[0], point[1], point[2]};
         // Works in place: p now holds radius, angle and height. The radius cannot be negative and
         // the angle lies between -pi and pi.
         translate_xyz_to_rtz(system, p);
         EXPECT_GE(p[0], 0.0);
         EXPECT_LE(std::fabs(p[1]), pi);
         // On the axis the radius is 0, so the point comes back whatever angle was chosen there.
         translate_rtz_to_xyz(system, p);
         expect_near3(p, point, 1e-13);
      }
}

TEST(CoordinateTransform, CylindricalCoordinatesAgreeWithHandWork) {
   // Built with its rotation axis along global x through (1, 2, 3): the
   // conversions use the axes even though its TYPE is 0.
   const _COORDINATE *about_x = create_coordinate_with_z_axis(1, 2, 3, 1, 0, 0);
   // In the last row, (4, 2, 5) minus the origin (1, 2, 3) is (3, 0, 2). Along the built axes y,
   // z, x that reads (0, 2, 3), giving radius 2, angle pi / 2 and height 3.
   static const struct {
      const char        *name;
      const _COORDINATE *system;
      double             xyz[3];
      double             rtz[3];
   } cases[] = {
       {"cylinder at 90", &cylinder, {1, 3, 5}, {2, pi / 2, 5}},
       {"cylinder at 180", &cylinder, {0, 1, 4}, {1, pi, 4}},
       {"cylinder at -90", &cylinder, {1, 0, -1}, {1, -pi / 2, -1}},
       {"cylinder on its axis", &cylinder, {1, 1, 7}, {0, 0, 7}},
       {"global", &GLOBAL_COORD, {3, 4, 1}, {5, std::atan2(4.0, 3.0), 1}},
       {"global on the axis", &GLOBAL_COORD, {0, 0, -2}, {0, 0, -2}},
       {"cylinder about x", &x_cylinder, {5, 0, 2}, {2, pi / 2, 5}},
       {"built about x", about_x, {4, 2, 5}, {2, pi / 2, 3}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      double p[3] = {c.xyz[0], c.xyz[1], c.xyz[2]};
      translate_xyz_to_rtz(c.system, p);
      expect_near3(p, c.rtz);
      double q[3] = {c.rtz[0], c.rtz[1], c.rtz[2]};
      translate_rtz_to_xyz(c.system, q);
      // The cosine of the double nearest pi / 2 is about 6e-17 and not 0, so the way back cannot
      // be exact.
      expect_near3(q, c.xyz, 1e-14);
   }
   // The constructor's new record belongs to the caller. It is released only here because a row of
   // the table still points to it during the loop.
   FREE(&about_x, "COORDINATE");
}

// ---- systems from a direction ------------------------------------------------------------

struct _AXES {
   // Unit axes in global components, forming a right-handed set in each expected case.
   double ex[3], ey[3], ez[3];
};

static void expect_axes(const _COORDINATE *c, const _AXES &want) {
   expect_near3(c->EX, want.ex);
   expect_near3(c->EY, want.ey);
   expect_near3(c->EZ, want.ez);
}

// Here the result is the shared GLOBAL_COORD and not a new record, so a caller has to compare
// addresses before freeing what it gets. The length of the axis plays no part: 2.5 is treated like
// 1.
TEST(CreateCoordinateWithZAxis, OriginAndPositiveZGiveTheGlobalFrame) {
   EXPECT_EQ(create_coordinate_with_z_axis(0, 0, 0, 0, 0, 1), &GLOBAL_COORD);
   EXPECT_EQ(create_coordinate_with_z_axis(0, 0, 0, 0, 0, 2.5), &GLOBAL_COORD);
}

// EX is global x with its part along the axis removed; when the axis is x itself, EX is global y.
// EY is then EZ cross EX, so an axis along y gives (0, 0, -1). The last two axes cannot be scaled
// through a plain sum of squares: 1e300 squared overflows and 1e-310 squared becomes 0.
TEST(CreateCoordinateWithZAxis, NewSystemsAgreeWithHandWork) {
   static const double s2 = std::sqrt(0.5);
   static const struct {
      const char *name;
      double      origin[3], axis[3];
      _AXES       axes;
   } cases[] = {
       {"axis along x", {1, 2, 3}, {1, 0, 0}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
       {"axis along -z", {0, 0, 0}, {0, 0, -1}, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
       {"global axes off the origin", {0, 0, 1}, {0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
       {"axis along y", {0, 0, 0}, {0, 3, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
       {"axis (1,1,1)",
        {0, 0, 0},
        {1, 1, 1},
        {{2 * inv_sqrt6, -inv_sqrt6, -inv_sqrt6},
         {0, inv_sqrt2, -inv_sqrt2},
         {inv_sqrt3, inv_sqrt3, inv_sqrt3}}},
       {"an axis whose squared length overflows", {0, 0, 0}, {1e300, 1e300, 0},
        {{s2, -s2, 0}, {0, 0, -1}, {s2, s2, 0}}},
       {"a tiny axis", {0, 0, 0}, {0, 1e-310, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const _COORDINATE *system = create_coordinate_with_z_axis(
          c.origin[0], c.origin[1], c.origin[2], c.axis[0], c.axis[1], c.axis[2]);
      // Fatal on failure, since the record is freed at the end of the pass and the shared frame
      // must not reach FREE.
      ASSERT_NE(system, &GLOBAL_COORD);
      // A built system carries the same id and type as the global frame even when its axes are
      // turned, so neither field tells the two apart.
      EXPECT_EQ(system->COORD_ID, 0);
      EXPECT_EQ(system->TYPE, COORDINATE_GLOBAL);
      const double origin[3] = {system->X0, system->Y0, system->Z0};
      expect_near3(origin, c.origin, 0.0);
      expect_axes(system, c.axes);
      FREE(&system, "COORDINATE");
   }
}

TEST(CreateCoordinateWithZAxis, AxisNearTheSeedStaysOrthogonal) {
   // The seed x lies 1e-9 off this axis; one projection would leave EX 1e-9
   // off perpendicular.
   const _COORDINATE *system = create_coordinate_with_z_axis(0, 0, 0, 1, 1e-9, 1e-9);
   // Taking the axis part off global x leaves about (2e-18, -1e-9, -1e-9), of length sqrt(2) *
   // 1e-9; dividing gives these values.
   const double want_ex[3] = {std::sqrt(2.0) * 1e-9, -inv_sqrt2, -inv_sqrt2};
   expect_near3(system->EX, want_ex);
   EXPECT_NEAR(system->EX[0] * system->EZ[0] + system->EX[1] * system->EZ[1] +
                   system->EX[2] * system->EZ[2],
               0.0, 1e-16);
   FREE(&system, "COORDINATE");
}

// The axis argument is the direction as the message prints it, compared as text. No cards are
// supplied, so the check file must hold the message alone.
static void expect_direction_stop(const std::function<void()> &body, const std::string &axis) {
   const CardRun run = run_cards_in_child("", [&](_FFILE *) { body(); });
   const std::string message = "**** The direction (" + axis +
                               ") cannot be the axis of a coordinate system. Job stops.\n" +
                               exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.out, "job is finished\n");
   EXPECT_EQ(run.child.err, message);
   EXPECT_EQ(run.check, message);
}

// NaN compares false with everything, so a check for zero length alone would let it through; the
// second case covers it.
TEST(CreateCoordinateWithZAxis, AxisWithoutDirectionStops) {
   expect_direction_stop([] { create_coordinate_with_z_axis(0, 0, 0, 0, 0, 0); }, "0, 0, 0");
   expect_direction_stop([] { create_coordinate_with_z_axis(1, 2, 3, 0, NAN, 1); }, "0, nan, 1");
}

// The direction is given in components of the system and turned to global before the axes are
// built. The expected EX is global z cross d while the z component of d is at most 0.5 in size,
// and global y cross d beyond that. For (0.866, 0, 0.5) the first rule gives (0, 1, 0); the second
// would give (0.5, 0, -0.866).
TEST(LocalCoordinateOfADirection, FillsTheCallersRecord) {
   static const double at_90[3] = {1, 3, 5}, half = std::sqrt(0.75);
   static const struct {
      const char        *name;
      const _COORDINATE *system;
      double             d[3];
      const double      *point;
      _AXES              axes;
   } cases[] = {
       {"global z", nullptr, {0, 0, 1}, no_point, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
       {"global -z", nullptr, {0, 0, -1}, no_point, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
       // z component exactly 0.5 takes the x-y rule
       {"leaning 60 degrees", &GLOBAL_COORD, {half, 0, 0.5}, no_point,
        {{0, 1, 0}, {-0.5, 0, half}, {half, 0, 0.5}}},
       {"leaning past 0.5", nullptr, {0, -0.6, 0.8}, no_point,
        {{1, 0, 0}, {0, 0.8, 0.6}, {0, -0.6, 0.8}}},
       {"x of the turned frame", &quarter_turn, {1, 0, 0}, no_point,
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
       {"radial of the cylinder at 90", &cylinder, {1, 0, 0}, at_90,
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
       {"x of the cylinder without a point", &cylinder, {1, 0, 0}, no_point,
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // The id and origin are filled with marks that must survive: the call sets the type and the
      // axes only, so a caller has to supply the rest itself.
      _COORDINATE r = {99, COORDINATE_GLOBAL, 7, 8, 9, {}, {}, {}};
      local_coordinate_of_a_direction(c.system, c.d, &r, c.point);
      EXPECT_EQ(r.COORD_ID, 99);
      EXPECT_EQ(r.TYPE, COORDINATE_CARTESIAN);
      EXPECT_EQ(r.X0, 7);
      EXPECT_EQ(r.Y0, 8);
      EXPECT_EQ(r.Z0, 9);
      expect_axes(&r, c.axes);
   }
}

// Ownership depends on the result. A cylindrical system is returned as it is and must not be freed
// as a new record; the other kinds give a record that the caller releases. Unlike
// create_coordinate_with_z_axis, this also makes a new record for global z at the origin.
TEST(ToLocalCoordinateOfADirection, CylinderComesBackAndOthersAreNew) {
   static const double x[3] = {1, 0, 0}, zero[3] = {0, 0, 0};
   EXPECT_EQ(to_local_coordinate_of_a_direction(&cylinder, x), &cylinder);

   static const struct {
      const char        *name;
      const _COORDINATE *system;
      double             d[3];
      _AXES              axes;
   } cases[] = {
       {"turned frame", &quarter_turn, {1, 0, 0}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
       {"global frame takes d as global", &GLOBAL_COORD, {0, 0, 1},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const _COORDINATE *made = to_local_coordinate_of_a_direction(c.system, c.d);
      ASSERT_NE(made, c.system);
      EXPECT_EQ(made->COORD_ID, 0);
      EXPECT_EQ(made->TYPE, COORDINATE_CARTESIAN);
      // The new system takes over the origin of the one it was made from.
      const double origin[3] = {made->X0, made->Y0, made->Z0},
                   want[3]   = {c.system->X0, c.system->Y0, c.system->Z0};
      expect_near3(origin, want, 0.0);
      expect_axes(made, c.axes);
      FREE(&made, "COORDINATE");
   }
   expect_direction_stop([] { to_local_coordinate_of_a_direction(&quarter_turn, zero); },
                         "0, 0, 0");
}

// ---- many threads ----------------------------------------------------------------------

TEST(CoordinateThreads, ParallelCallsMatchSerialOnes) {
   const int no_samples = 4096;
   struct _SAMPLE {
      double point[3], v[3], t[3][3];
   };
   std::vector<_SAMPLE> samples(no_samples);
   for (int i = 0; i < no_samples; i++) {
      _SAMPLE &s = samples[i];
      for (int k = 0; k < 3; k++) {
         // Formulas in place of random numbers give the same samples in every run.
         s.point[k] = 5 * std::sin(0.37 * i + k) + (i % 7 == 0 ? 0 : 0.1 * k);
         s.v[k]     = std::cos(0.11 * i * (k + 1));
         for (int j = 0; j < 3; j++) s.t[k][j] = std::sin(0.05 * i + 3 * k + j);
      }
   }
   // Slots per sample: 0-2 local vector, 3-5 global vector, 6-8 local position, 9-17 tensor, 18-20
   // cylindrical coordinates, 21-29 the three axes.
   const int no_results = 3 + 3 + 3 + 9 + 3 + 9;
   // A call writes only the 30 numbers at out and keeps its scratch values on its own stack, so
   // the threads share nothing but inputs that no one changes.
   auto transform_all = [&](const _COORDINATE *system, int i, double *out) {
      const _SAMPLE &s = samples[i];
      local_vector(system, s.v, out, s.point);
      global_vector(system, s.v, out + 3, s.point);
      local_position(system, s.point, out + 6);
      double tg[3][3];
      global_matrix(system, s.t, tg, s.point);
      for (int k = 0; k < 9; k++) out[9 + k] = tg[k / 3][k % 3];
      double rtz[3] = {s.point[0], s.point[1], s.point[2]};
      translate_xyz_to_rtz(system, rtz);
      for (int k = 0; k < 3; k++) out[18 + k] = rtz[k];
      _COORDINATE r = {};
      local_coordinate_of_a_direction(system, s.v, &r, s.point);
      for (int k = 0; k < 3; k++)
         out[21 + k] = r.EX[k], out[24 + k] = r.EY[k], out[27 + k] = r.EZ[k];
   };
   // In this process, not a forked child: a child cannot start threads once
   // the parent has a thread pool.
   for (const _COORDINATE *system : all_systems) {
      SCOPED_TRACE("system " + std::to_string(system->COORD_ID));
      // The serial results are complete before the threads start. Handing out chunks of 3
      // dynamically then spreads neighbouring samples over the 4 threads, so calls on the same
      // system overlap.
      std::vector<double> serial(no_samples * no_results), parallel(no_samples * no_results);
      for (int i = 0; i < no_samples; i++) transform_all(system, i, &serial[i * no_results]);
#pragma omp parallel for num_threads(4) schedule(dynamic, 3)
      for (int i = 0; i < no_samples; i++) transform_all(system, i, &parallel[i * no_results]);
      // Equal inputs must give equal numbers, so no tolerance is allowed. The negated comparison
      // also counts a NaN as a difference, and one total replaces 4096 * 30 = 122880 separate
      // checks per system.
      int no_differences = 0;
      for (size_t k = 0; k < serial.size(); k++)
         if (!(serial[k] == parallel[k])) no_differences++;
      EXPECT_EQ(no_differences, 0);
   }
}
