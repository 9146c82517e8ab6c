// Forces and inductances of the analytic coils against closed forms: the
// mutual inductance of coaxial filament rings (Maxwell's elliptic formula),
// the self inductance of a thin ring of square section (geometric mean
// distance), the axial force between coaxial rings (the derivative of
// Maxwell's formula by central differences), and the force of a uniform
// field on a bar and on a turned arc (I chord x B). The coils are read by
// the SOURCE block reader from small control inputs.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/block_reader_run.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/coil_integrals.h"
#include "source/source_block.h"
#include "source/source_fields.h"
#include "utility/files.h"

namespace {

const double MU0 = 4e-7 * M_PI;

// Maxwell: M of coaxial filament rings of radii a, b, d apart.
double maxwell_mutual(double a, double b, double d) {
   const double k = std::sqrt(4 * a * b / ((a + b) * (a + b) + d * d));
   return MU0 * std::sqrt(a * b) *
          ((2 / k - k) * boost::math::ellint_1(k) - 2 / k * boost::math::ellint_2(k));
}

// One COIL source card with its element lines.
std::string coil(int series, int potential, const std::string &elements, int no_elements) {
   std::ostringstream s;
   s << "COIL " << series << " 0 " << no_elements << " 0 0 " << potential << " 0\n"
     << elements << "END\n";
   return s.str();
}

std::string loop_card(const char *keyword, double R, double z, double w) {
   std::ostringstream s;
   s.precision(17);
   s << keyword << " 1 " << R << " " << z << " " << w << " " << w << "\n";
   return s.str();
}

// The text after "name = " on its line of the child's output.
double value_of(const std::string &out, const std::string &name) {
   const size_t at = out.find(name + " = ");
   if (at == std::string::npos) return NAN;
   return std::strtod(out.c_str() + at + name.size() + 3, nullptr);
}

// Reads the sources, computes the inductances and prints every entry of the
// matrix, then the listing "output".
CardRun inductances_of(const std::string &sources) {
   return run_block_reader("SOURCE\n" + sources + "END\n", [] {
      read_source_data();
      const int n = field_sources.no_field_sources;
      std::vector<double> L((size_t)(n * n), 0.0);
      calculate_COIL_inductances(L.data());
      for (int i = 0; i < n; i++)
         for (int j = 0; j < n; j++) printf("L%d%d = %.17g\n", i, j, L[(size_t)(i * n + j)]);
      printf("points = %d\n", COIL_inductance_evaluation_points());
      fflush(ffile_print_out->stream);
      printf("%s", read_whole_file(std::string(run_directory) + "output").c_str());
   });
}

// A field ring and the integrated ring of the other source, in either
// order: the mutual inductance is Maxwell's, and it stands below the
// diagonal whichever source has the divisions.
TEST(CoilInductance, CoaxialRingsByMaxwell) {
   const struct {
      double R2, d, truth;
   } pairs[] = {{0.1, 0.05, 1.11261089e-7}, {0.05, 0.1, 1.61816784e-8}};
   for (const auto &p : pairs) {
      const double truth = maxwell_mutual(0.1, p.R2, p.d);
      EXPECT_NEAR(truth, p.truth, 1e-8 * p.truth);   // the closed form itself
      for (const bool divisions_in_second : {true, false}) {
         SCOPED_TRACE("R2 " + std::to_string(p.R2) + (divisions_in_second ? ", second" : ", first") +
                      " source integrated");
         const std::string field = loop_card("LOOP", 0.1, 0.0, 0.0);
         const std::string conductor = loop_card("LOOP-", p.R2, p.d, 0.0) + "12 5 5 5\n";
         const std::string sources = divisions_in_second
                                         ? coil(1, 1, field, 1) + coil(2, 1, conductor, 1)
                                         : coil(1, 1, loop_card("LOOP-", 0.1, 0.0, 0.0) +
                                                          "12 5 5 5\n", 1) +
                                               coil(2, 1, loop_card("LOOP", p.R2, p.d, 0.0), 1);
         const CardRun run = inductances_of(sources);
         ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
         const std::string &out = run.child.out;
         EXPECT_NEAR(value_of(out, "L10"), truth, 1e-6 * truth);
         EXPECT_EQ(value_of(out, "L01"), 0.0);
         // Each ring seen by its own field: an integration element is no
         // part of its source's field, so the conductor alone gives 0.
         EXPECT_EQ(value_of(out, "L00"), 0.0);
         EXPECT_EQ(value_of(out, "L11"), 0.0);
         EXPECT_NE(out.find("\n ************ Inductance between COIL series "
                            "***************************\n"),
                   std::string::npos);
         char line[128];
         snprintf(line, sizeof line, "      Series No. 2 -- No. 1 : %15.5e (H) ***\n",
                  value_of(out, "L10"));
         EXPECT_NE(out.find(line), std::string::npos) << out;
         const char *partial = divisions_in_second ? "*  Partial inductance from Ser. 2 to Ser. 1 coil 0 = "
                                                   : "*  Partial inductance from Ser. 1 to Ser. 2 coil 0 = ";
         EXPECT_NE(run.check.find(partial), std::string::npos) << run.check;
         // 12 divisions of 5 x 5 x 5 points, twice: once in the other
         // ring's field and once in the integrated ring's own source, which
         // has no field.
         EXPECT_EQ(value_of(out, "points"), 3000.0);
         EXPECT_NE(run.check.find("*** Time for Inductunce calculation  "), std::string::npos);
      }
   }
}

// Sources in different POTENTIAL regions have no mutual inductance and no
// printed line.
TEST(CoilInductance, DifferentRegionsGiveNothing) {
   const CardRun run = inductances_of(coil(1, 1, loop_card("LOOP", 0.1, 0.0, 0.0), 1) +
                                      coil(2, 2, loop_card("LOOP-", 0.1, 0.05, 0.0) + "4 2 2 2\n", 1));
   ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
   EXPECT_EQ(value_of(run.child.out, "L10"), 0.0);
   EXPECT_EQ(run.child.out.find("Series No. 2 -- No. 1"), std::string::npos);
   EXPECT_NE(run.child.out.find("Series No. 2 -- No. 2"), std::string::npos);
}

// A ring of 0.1 m with a square section of 2 mm: mu0 R (ln(8R/g) - 2) with
// g = 0.44705 c, the square's geometric mean distance; with the division
// card's default INT_Y of 0 (one point across the height) the ring of the
// same section but only a radial width integrates no less.
TEST(CoilInductance, SquareSectionRingByGeometricMeanDistance) {
   const double R = 0.1, c = 0.002;
   const double truth = MU0 * R * (std::log(8 * R / (0.44705 * c)) - 2);
   EXPECT_NEAR(truth, 6.0275e-7, 1e-4 * truth);
   const std::string ring = loop_card("LOOP", R, 0.0, c) + loop_card("LOOP-", R, 0.0, c) +
                            "12 5 5 5\n";
   const CardRun run = inductances_of(coil(1, 1, ring, 2));
   ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
   EXPECT_NEAR(value_of(run.child.out, "L00"), truth, 1e-3 * truth);
}

// "coil_inductances": one record of n x n doubles per write, read back in
// order; with CALC_IND off nothing is written or read.
TEST(CoilInductance, MatricesFile) {
   const CardRun run = run_block_reader(
       "SOURCE\n" + coil(1, 1, loop_card("LOOP", 0.1, 0.0, 0.0), 1) +
           coil(2, 1, loop_card("LOOP", 0.2, 0.0, 0.0), 1) + "END\n",
       [] {
          read_source_data();
          const double first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
          for (const int on : {1, 0}) {
             calculate_COIL_inductance = on;
             open_coil_inductances_file(1);
             write_coil_inductances_file(first);
             write_coil_inductances_file(second);
             close_coil_inductances_file();
             printf("size%d = %ld\n", on,
                    (long)read_whole_file(std::string(run_directory) + "coil_inductances").size());
             double back[4] = {0, 0, 0, 0};
             open_coil_inductances_file(0);
             read_coil_inductances_file(back);
             read_coil_inductances_file(back);
             close_coil_inductances_file();
             printf("back%d = %g %g %g %g\n", on, back[0], back[1], back[2], back[3]);
          }
          // the air-core copy of the present matrix
          double L[4] = {9, 8, 7, 6};
          field_sources.inductance = L;
          set_air_core_coil_inductances();
          printf("air = %g %g\n", field_sources.self_inductances[0], field_sources.self_inductances[3]);
          field_sources.inductance = nullptr;
       });
   ASSERT_EQ(run.child.status, 0) << run.child.err;
   const std::string &out = run.child.out;
   EXPECT_NE(out.find("size1 = 64\nback1 = 5 6 7 8\n"), std::string::npos) << out;
   // With CALC_IND off nothing is written or read: the file keeps its two
   // records.
   EXPECT_NE(out.find("size0 = 64\nback0 = 0 0 0 0\n"), std::string::npos) << out;
   EXPECT_NE(out.find("air = 9 6\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------- forces

const _EXTERNAL_FIELD *field_source = nullptr;
void field_of_source(const double *x, double *B) { B_source_field_at_a_point(field_source, x, B); }

const double B_uniform[3] = {0.3, -0.7, 1.1};
void uniform_field(const double *, double *B) {
   for (int k = 0; k < 3; k++) B[k] = B_uniform[k];
}

std::vector<VECTOR> forces_of(COIL_ELEMENT &element, const _FIELD_PARAMETER &slot,
                              double amplitude) {
   std::vector<VECTOR> rows((size_t)slot.NDIV, VECTOR{0, 0, 0});
   element.CalcForce(&slot, amplitude, rows.data());
   return rows;
}

// The integrated upper ring in the field of the lower one, both 1 A: four
// rows from -pi, each a quarter of I1 I2 dM/dz (attraction), no net
// sideways force; the amplitude scales them.
TEST(CoilForce, AxialForceBetweenCoaxialRings) {
   const double R = 0.1, d = 0.05, h = 1e-5;
   const double truth = (maxwell_mutual(R, R, d + h) - maxwell_mutual(R, R, d - h)) / (2 * h);
   EXPECT_NEAR(truth, -2.06937438e-6, 1e-6 * 2.06937438e-6);
   _EXTERNAL_FIELD lower = {};
   Z_SYMMETRIC_LOOP lower_ring;
   lower_ring.current = 1.0, lower_ring.radius = R;
   _FIELD_PARAMETER lower_slot = {&lower_ring, nullptr, 0, 0, 0, 0};
   int kind = LOOP_KIND;
   lower.no_elements = 1, lower.field_ids = &kind, lower.field = &lower_slot;
   field_source = &lower;
   setBfunc(field_of_source);

   Z_SYMMETRIC_LOOP upper;
   upper.current = 1.0, upper.radius = R, upper.center_z = d;
   const _FIELD_PARAMETER slot = {&upper, nullptr, 4, 5, 5, 5};
   for (const double amplitude : {1.0, -2.5}) {
      const std::vector<VECTOR> rows = forces_of(upper, slot, amplitude);
      VECTOR sum = {0, 0, 0};
      for (const VECTOR &F : rows) {
         EXPECT_NEAR(F.z, amplitude * truth / 4, 1e-6 * std::fabs(truth));
         sum.x += F.x, sum.y += F.y, sum.z += F.z;
      }
      EXPECT_NEAR(sum.z, amplitude * truth, 1e-6 * std::fabs(truth));
      EXPECT_LT(std::hypot(sum.x, sum.y), 1e-9 * std::fabs(truth));
      // The sideways force of each quarter points along the radius of its
      // middle: the rings' radial attraction or repulsion.
      for (int q = 0; q < 4; q++) {
         const double middle = -M_PI + (q + 0.5) * M_PI / 2;
         const VECTOR &F = rows[(size_t)q];
         EXPECT_NEAR(F.x * std::sin(middle) - F.y * std::cos(middle), 0.0,
                     1e-9 * std::hypot(F.x, F.y));
      }
   }
}

// In a uniform field a conductor feels I (end - start) x B, division by
// division, whatever the section; the rules of the division card count:
// full ones, INT_Z 0 (nested rules along the current), and the zero
// counts that once gave no force at all.
TEST(CoilForce, UniformFieldOnBarAndArc) {
   setBfunc(uniform_field);
   const struct {
      const char *name;
      int         x, y, z;
   } rules[] = {{"2 x 2 x 8", 2, 2, 8}, {"INT_Z 0", 3, 3, 0}, {"INT_Y 0", 5, 0, 8},
                {"no points", 0, 0, 0}};
   const auto expect_chord_force = [](const VECTOR &F, const double chord[3], double I) {
      const double truth[3] = {I * (chord[1] * B_uniform[2] - chord[2] * B_uniform[1]),
                               I * (chord[2] * B_uniform[0] - chord[0] * B_uniform[2]),
                               I * (chord[0] * B_uniform[1] - chord[1] * B_uniform[0])};
      const double scale = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] + truth[2] * truth[2]);
      EXPECT_NEAR(F.x, truth[0], 1e-9 * scale);
      EXPECT_NEAR(F.y, truth[1], 1e-9 * scale);
      EXPECT_NEAR(F.z, truth[2], 1e-9 * scale);
   };
   for (const auto &rule : rules) {
      SCOPED_TRACE(rule.name);
      GENERAL_CURRENT_ELEMENT bar;
      const double S[3] = {0.1, 0.2, -0.1}, E[3] = {0.4, 0.2, 0.3};
      bar.current = 5.0;
      for (int k = 0; k < 3; k++) bar.start[k] = S[k], bar.end[k] = E[k];
      bar.W1[1] = 0.01, bar.W2[0] = 0.016, bar.W2[2] = -0.012;
      const _FIELD_PARAMETER bar_slot = {&bar, nullptr, 3, rule.x, rule.y, rule.z};
      for (const VECTOR &F : forces_of(bar, bar_slot, 2.0)) {
         const double chord[3] = {(E[0] - S[0]) / 3, (E[1] - S[1]) / 3, (E[2] - S[2]) / 3};
         expect_chord_force(F, chord, 10.0);
      }

      ARC_ELEMENT arc;
      arc.current = 3.0, arc.radius = 0.2, arc.radial_w = 0.03, arc.axial_w = 0.05;
      arc.center[0] = 0.1, arc.center[1] = -0.2, arc.center[2] = 0.05;
      arc.alpha = 0.5, arc.beta = 0.35, arc.phi1 = -0.3, arc.phi2 = 1.2;
      const _FIELD_PARAMETER arc_slot = {&arc, nullptr, 2, rule.x, rule.y, rule.z};
      const std::vector<VECTOR> rows = forces_of(arc, arc_slot, 1.0);
      for (int d = 0; d < 2; d++) {
         // The chord of the centre line over the division, turned by beta
         // about x, then alpha about z.
         const double a = arc.phi1 + d * 0.75, b = a + 0.75, R = arc.radius;
         const double p[3] = {R * (std::cos(b) - std::cos(a)), R * (std::sin(b) - std::sin(a)), 0};
         const double q[3] = {p[0], p[1] * std::cos(arc.beta), p[1] * std::sin(arc.beta)};
         const double chord[3] = {q[0] * std::cos(arc.alpha) - q[1] * std::sin(arc.alpha),
                                  q[0] * std::sin(arc.alpha) + q[1] * std::cos(arc.alpha), q[2]};
         expect_chord_force(rows[(size_t)d], chord, 3.0);
      }
   }
}

// A slot without divisions gives no force and no inductance.
TEST(CoilForce, NoDivisionsNoRows) {
   setBfunc(uniform_field);
   Z_SYMMETRIC_LOOP ring;
   ring.current = 1.0, ring.radius = 0.1;
   const _FIELD_PARAMETER slot = {&ring, nullptr, 0, 5, 5, 5};
   VECTOR row = {1.0, 2.0, 3.0};
   ring.CalcForce(&slot, 1.0, &row);
   EXPECT_EQ(row.z, 3.0);
   EXPECT_EQ(ring.CalcInductance(&slot), 0.0);
}

// The row lines of each class, byte for byte.
TEST(CoilForce, RowLines) {
   Z_SYMMETRIC_LOOP ring;
   GENERAL_CURRENT_ELEMENT bar;
   ARC_ELEMENT arc;
   const VECTOR F = {1.5, -2.25e-7, 3e4};
   const struct {
      COIL_ELEMENT *element;
      const char   *line;
   } cases[] = {
      {&ring, "   12  LOOP 4    1.50000e+00    -2.25000e-07    3.00000e+04\n"},
      {&bar, "   12  GCE  4    1.50000e+00    -2.25000e-07    3.00000e+04\n"},
      {&arc, "   12  ARC  4    1.50000e+00    -2.25000e-07    3.00000e+04\n"},
   };
   for (const auto &c : cases) {
      char  *text = nullptr;
      size_t size = 0;
      FILE  *out = open_memstream(&text, &size);
      c.element->PrintForce(out, 12, 3, &F);
      fclose(out);
      EXPECT_EQ(std::string(text), c.line);
      free(text);
   }
}

}  // namespace
