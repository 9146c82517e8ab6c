// Linear constants: the two readers (what they store, which card values
// they refuse) and the apply operations against products worked out by hand
// in the global, a rotated cartesian and a cylindrical frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "material/linear_property.h"
#include "material/material_constants.h"
#include "utility/coordinate.h"

// Checks how material constants are read from cards and then applied to vectors. In the reader
// tests a closure reads the coordinate block, then one property, and prints it through text_of;
// run_block_reader feeds it the cards, and the helpers compare its output, or the end of its check
// text, with the expected wording. The apply tests skip the cards and fill _LinearProperty by
// hand, so kind, anisotropy, cylindrical and the value member in use must agree with each other.
// The property holds plain pointers to tensors and complex values, which have to outlive it.
static std::string text_of(const _LinearProperty &p, double unit) {
   char text[300];
   if (p.kind == 1 && p.anisotropy == 0) {
      snprintf(text, sizeof text, "real %.10g", p.value.real / unit);
   } else if (p.kind == 1) {
      const LinearAnisotropy *t = p.value.tensor;
      snprintf(text, sizeof text, "real tensor in %d (type %d, cylindrical %d) %.10g %.10g %.10g",
               t->coordinate->COORD_ID, t->coordinate->TYPE, p.cylindrical, t->fx / unit,
               t->fy / unit, t->fz / unit);
   } else if (p.anisotropy == 0) {
      snprintf(text, sizeof text, "complex %.10g %.10g", p.value.complex_value->re / unit,
               p.value.complex_value->im / unit);
   } else {
      const ComplexLinearAnisotropy *t = p.value.complex_tensor;
      snprintf(text, sizeof text, "complex tensor in %d %.10g %.10g %.10g %.10g %.10g %.10g",
               t->coordinate->COORD_ID, t->mu_x[0] / unit, t->mu_x[1] / unit, t->mu_y[0] / unit,
               t->mu_y[1] / unit, t->mu_z[0] / unit, t->mu_z[1] / unit);
   }
   return text;
}

static const std::string tensor_header = "* COORD_ID  *  FX(FR)   *  FY(FT)  *  FZ  *\n";
// Seven cards defining system 1 (cartesian) and system 2 (cylindrical). COORD_ID 0 needs no entry
// here, being the global frame. The card counts expected below start from these seven lines, so
// adding one shifts them all.
static const std::string coordinates =
    "COORDINATE 2\n1 1 0 0 0\n1 0 0\n0 0 1\n2 2 0 0 0\n1 0 0\n0 0 1\n";

// The sign of value picks the form: zero or positive is stored as a scalar and reads no card,
// while a negative one makes the reader take a tensor card and scale its factors by the magnitude.
// The closure captures by value because it runs after this function has returned.
static std::function<void()> anisotropy_of(double value, LINEAR_CONSTANT what = ANY_CONSTANT) {
   return [=] {
      // The coordinate cards come first in the input, and a tensor card's COORD_ID is looked up
      // among the systems they define.
      read_coordinate();
      _LinearProperty p = {};
      read_anisotropy(&p, value, what);
      printf("%s\n", text_of(p, 1.0).c_str());
   };
}

static std::function<void()> complex_value_of(int option) {
   return [=] {
      read_coordinate();
      _LinearProperty p = {};
      read_complex_value(&p, option);
      // Dividing by mu0 gives back the numbers on the card: "3 4" is stored as 3 mu0 and 4 mu0 and
      // prints as 3 and 4.
      printf("%s\n", text_of(p, mu0).c_str());
   };
}

// The card error at card_no, by default the card after the coordinate
// block's seven lines.
static void expect_refused(const char *name, const std::string &card, std::function<void()> body,
                           int card_no = 8) {
   SCOPED_TRACE(name);
   const CardRun run = run_block_reader(coordinates + card, body);
   EXPECT_EQ(run.child.status, 1) << run.check;
   const std::string tail = "Error in card No." + std::to_string(card_no) +
                            " in file input\n Job stops.\n" + exception_line();
   // Without this stop, a check text shorter than the tail would make the subtraction below wrap
   // around and substr throw.
   ASSERT_GE(run.check.size(), tail.size()) << run.check;
   EXPECT_EQ(run.check.substr(run.check.size() - tail.size()), tail);
}

// The returned text ends in the "cards = n" line, so comparing it also pins how many cards the
// reader consumed.
static std::string read_through(const std::string &card, std::function<void()> body) {
   const CardRun run = run_block_reader(coordinates + card, body);
   EXPECT_EQ(run.child.status, 0) << run.check << run.child.err;
   return run.child.out;
}

TEST(LinearProperty, RealReader) {
   EXPECT_EQ(read_through("", anisotropy_of(0.0)), "real 0\ncards = 7\n");
   EXPECT_EQ(read_through("", anisotropy_of(5.8e7)), "real 58000000\ncards = 7\n");
   EXPECT_EQ(read_through("0 1 2 3\n", anisotropy_of(-2.0)),
             "real tensor in 0 (type 0, cylindrical 0) 2 4 6\ncards = 8\n");
   // The comment line counts as a card, hence 7 + 2 = 9. The factors 1, 0 and 0.5 times 4 give 4,
   // 0 and 2, and the cylindrical flag follows from system 2's type.
   EXPECT_EQ(read_through("* c *\n2 1 0 0.5\n", anisotropy_of(-4.0)),
             "real tensor in 2 (type 2, cylindrical 1) 4 0 2\ncards = 9\n");
   EXPECT_EQ(read_through("1 1 1 1\n", anisotropy_of(-mu0, PERMEABILITY)),
             "real tensor in 1 (type 1, cylindrical 0) 1.256637061e-06 1.256637061e-06 "
             "1.256637061e-06\ncards = 8\n");
   // A conductivity or permittivity may be 0 along an axis; a permeability may not.
   EXPECT_EQ(read_through("0 0 1 0\n", anisotropy_of(-1.0)),
             "real tensor in 0 (type 0, cylindrical 0) 0 1 0\ncards = 8\n");
   const CardRun echo = run_block_reader(coordinates + "0 1 2 3\n", anisotropy_of(-1.0));
   // The 8 is the length of the echoed card "0 1 2 3" with its newline; the header must stand
   // directly before it.
   EXPECT_EQ(echo.check.substr(echo.check.size() - tensor_header.size() - 8),
             tensor_header + "0 1 2 3\n");
}

TEST(LinearProperty, RealReaderRefuses) {
   expect_refused("a negative factor", "0 1 -1 1\n", anisotropy_of(-1.0));
   expect_refused("a negative COORD_ID", "-1 1 1 1\n", anisotropy_of(-1.0));
   expect_refused("a factor that is no number", "0 1 x 1\n", anisotropy_of(-1.0));
   expect_refused("an infinite factor", "0 1 inf 1\n", anisotropy_of(-1.0));
   expect_refused("a zero permeability factor", "0 1 0 1\n", anisotropy_of(-mu0, PERMEABILITY));
   // There is no eighth card to blame, so the error names the last one read, card 7.
   expect_refused("the end of the input", "", anisotropy_of(-1.0), 7);
}

// The card itself is well formed and fails only at the lookup, so the message names the ID instead
// of a card number. It must appear both on stderr and at the end of the check text.
TEST(LinearProperty, UnknownCoordinateSystem) {
   const CardRun run = run_block_reader(coordinates + "3 1 1 1\n", anisotropy_of(-1.0));
   const std::string message =
       std::string("**** Coordinate ID 3 is not found. *******\n") + exception_line();
   EXPECT_EQ(run.child.status, 1);
   EXPECT_EQ(run.child.err, message);
   ASSERT_GE(run.check.size(), message.size());
   EXPECT_EQ(run.check.substr(run.check.size() - message.size()), message);
}

TEST(LinearProperty, ComplexReader) {
   EXPECT_EQ(read_through("* MU *\n3 4\n", complex_value_of(1)), "complex 3 4\ncards = 9\n");
   // One part may be zero as long as the other is not; "0 0" is refused below, and a tensor is
   // held to the same rule axis by axis.
   EXPECT_EQ(read_through("0 2\n", complex_value_of(1)), "complex 0 2\ncards = 8\n");
   // After the COORD_ID come three pairs of real and imaginary part, one pair per axis.
   EXPECT_EQ(read_through("1 1 0 2 0.5 3 0\n", complex_value_of(2)),
             "complex tensor in 1 1 0 2 0.5 3 0\ncards = 8\n");
   const CardRun echo = run_block_reader(coordinates + "3 4\n", complex_value_of(1));
   EXPECT_NE(echo.check.find("* MU_Re *  MU_Im *\n3 4\n"), std::string::npos) << echo.check;
   expect_refused("a negative MU_Im", "1 -1\n", complex_value_of(1));
   expect_refused("a negative MU_Re", "-1 1\n", complex_value_of(1));
   expect_refused("no permeability at all", "0 0\n", complex_value_of(1));
   expect_refused("an axis without permeability", "0 1 0 0 0 3 0\n", complex_value_of(2));
   expect_refused("a negative tensor part", "0 1 0 1 -2 3 0\n", complex_value_of(2));
}

// ---- applying ----------------------------------------------------------------------

static void expect_vector(const double *actual, double x, double y, double z, double tolerance) {
   EXPECT_NEAR(actual[0], x, tolerance);
   EXPECT_NEAR(actual[1], y, tolerance);
   EXPECT_NEAR(actual[2], z, tolerance);
}

TEST(LinearProperty, ScalarsRealAndComplex) {
   _LinearProperty sigma = {0, 0, 1, {}};
   sigma.value.real = 5.8e7;
   const double v[3] = {1.0, -2.0, 0.5};
   double       r[3];
   tensor_vector(&sigma, v, nullptr, r);
   expect_vector(r, 5.8e7, -1.16e8, 2.9e7, 0.0);
   inv_tensor_vector(&sigma, v, nullptr, r);
   expect_vector(r, 1.0 / 5.8e7, -2.0 / 5.8e7, 0.5 / 5.8e7, 1e-22);
   // For a real property the imaginary product leaves the result array as it was, so a caller
   // cannot count on finding zeros there. The values 7, 8, 9 would show any write.
   double untouched[3] = {7.0, 8.0, 9.0};
   inv_tensor_vector_imaginary_part(&sigma, v, nullptr, untouched);
   expect_vector(untouched, 7.0, 8.0, 9.0, 0.0);

   // mu = (3 + 4j) mu0: the inverse of 3 - 4j is (3 + 4j)/25.
   COMPLEX         mu = {3.0 * mu0, 4.0 * mu0};
   _LinearProperty complex_mu = {0, 0, 2, {}};
   complex_mu.value.complex_value = &mu;
   const double x[3] = {1.0, 0.0, 0.0};
   // The imaginary part is stored positive but enters as re - j im. The real part of the inverse
   // is 3/25 / mu0 = 95492.97 and the imaginary part 4/25 / mu0 = 127323.95.
   inv_tensor_vector(&complex_mu, x, nullptr, r);
   EXPECT_DOUBLE_EQ(r[0], 95492.9658551372);
   EXPECT_EQ(r[1], 0.0);
   inv_tensor_vector_imaginary_part(&complex_mu, x, nullptr, r);
   EXPECT_DOUBLE_EQ(r[0], 127323.95447351628);
   // A real complex value has a zero imaginary reluctivity.
   COMPLEX real_mu = {2.0 * mu0, 0.0};
   complex_mu.value.complex_value = &real_mu;
   inv_tensor_vector(&complex_mu, x, nullptr, r);
   EXPECT_DOUBLE_EQ(r[0], 1.0 / (2.0 * mu0));
   // Unlike a real property, a complex one does write its result here: r[0] still held 1 / (2 mu0)
   // from the call before.
   inv_tensor_vector_imaginary_part(&complex_mu, x, nullptr, r);
   expect_vector(r, 0.0, 0.0, 0.0, 0.0);
}

TEST(LinearProperty, TensorsInTheirFrames) {
   const double     v[3] = {1.0, 2.0, 3.0}, far[3] = {50.0, -7.0, 3.0};
   double           r[3];
   LinearAnisotropy global = {&GLOBAL_COORD, 2.0, 4.0, 6.0};
   _LinearProperty  p = {1, 0, 1, {}};
   p.value.tensor = &global;
   tensor_vector(&p, v, far, r);
   expect_vector(r, 2.0, 8.0, 18.0, 0.0);
   inv_tensor_vector(&p, v, nullptr, r);
   expect_vector(r, 0.5, 0.5, 0.5, 1e-15);

   // Axes turned 90 degrees about z: local x is global y, local y is -global x.
   const _COORDINATE turned = {5, COORDINATE_CARTESIAN, 1.0, 2.0, 3.0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
   // v = (1, 2, 3) is (2, -1, 3) in the turned axes; the factors make it (4, -3, 15), which turns
   // back to (3, 4, 15).
   LinearAnisotropy  local = {&turned, 2.0, 3.0, 5.0};
   p.value.tensor = &local;
   for (const double *position : {far, v}) {   // the position plays no part
      tensor_vector(&p, v, position, r);
      expect_vector(r, 3.0, 4.0, 15.0, 1e-14);
   }

   // A cylindrical frame on the global axes, radial factor only.
   const _COORDINATE cylinder = {6, COORDINATE_CYLINDRICAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   LinearAnisotropy  radial = {&cylinder, 1.0, 0.0, 0.0};
   p.value.tensor = &radial;
   // The reader sets this flag from the system's type; a property built by hand has to set it
   // itself.
   p.cylindrical = 1;
   const double x[3] = {1.0, 0.0, 0.0}, on_y[3] = {0.0, 1.0, 0.0}, on_x[3] = {1.0, 0.0, 0.0},
                on_axis[3] = {0.0, 0.0, 4.0}, diagonal[3] = {3.0, 3.0, 0.0};
   tensor_vector(&p, x, on_y, r);
   expect_vector(r, 0.0, 0.0, 0.0, 1e-15);   // tangential there
   tensor_vector(&p, x, on_x, r);
   expect_vector(r, 1.0, 0.0, 0.0, 1e-15);
   tensor_vector(&p, x, on_axis, r);          // on the axis the radial direction is x
   expect_vector(r, 1.0, 0.0, 0.0, 1e-15);
   // The radial direction is (0.707, 0.707, 0), so x has a radial part of 0.707, and that part's
   // global components are 0.5 and 0.5.
   tensor_vector(&p, x, diagonal, r);         // half of it is radial at 45 degrees
   expect_vector(r, 0.5, 0.5, 0.0, 1e-15);
}

TEST(LinearProperty, ComplexTensorUsesEachAxisOwnParts) {
   ComplexLinearAnisotropy t = {&GLOBAL_COORD, {1.0, 0.0}, {3.0, 4.0}, {0.0, 2.0}};
   _LinearProperty         p = {1, 0, 2, {}};
   p.value.complex_tensor = &t;
   const double v[3] = {1.0, 1.0, 1.0};
   double       r[3];
   // Each axis is inverted by itself as re / (re² + im²) and im / (re² + im²): y gives 3/25 and
   // 4/25, and z, purely imaginary, gives 0 and 2/4.
   inv_tensor_vector(&p, v, nullptr, r);
   expect_vector(r, 1.0, 3.0 / 25.0, 0.0, 1e-15);
   inv_tensor_vector_imaginary_part(&p, v, nullptr, r);
   expect_vector(r, 0.0, 4.0 / 25.0, 0.5, 1e-15);
}

TEST(LinearProperty, ComplexHasNoForwardProduct) {
   // The call ends its process with status 1, so it runs in a child to keep the test program
   // alive.
   const ChildResult child = run_in_child([] {
      COMPLEX         mu = {1.0, 1.0};
      _LinearProperty p = {0, 0, 2, {}};
      p.value.complex_value = &mu;
      const double v[3] = {1, 0, 0};
      double       r[3];
      tensor_vector(&p, v, nullptr, r);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "*** a complex constant has no forward product. Job stops.\n" +
                            std::string(exception_line()));
}
