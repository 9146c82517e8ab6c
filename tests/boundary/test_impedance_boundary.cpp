// The surface admittance of linear and saturating conductors against the
// impedance models' closed forms, the A-H table of each material, and what
// the control input refuses or warns of about impedance surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boundary/impedance_boundary.h"
#include "material/bh_curve.h"
#include "material/material.h"
#include "material/material_fixture.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"

namespace {

// One conductor and one angular frequency serve all the admittance tests, so skin depths and
// expected values follow from them in closed form. Those tests fill a material's A-H table with
// set_A_H_relation() and then look admittances up in it; the table depends on the frequency and
// the material, so the order matters. The input tests run in a child process or through the
// program's control input, because a refusal ends the process.
const double MU0 = 1.2566370614359173e-6, SIGMA = 2e6, OMEGA = 2 * M_PI * 1e4;

// A saturating material wired up by hand: the surface material points to the property, the
// property to the curve, and the curve to the two vectors, all inside this object.
struct SATURATING {
   // Four points starting at the origin; B / H falls from 0.004 to 0.00016 along them, so the
   // curve saturates.
   std::vector<double>        H = {0, 100, 1000, 10000}, B = {0, 0.4, 1.2, 1.6};
   B_H_CURVE                  curve = {};
   NonlinearImpedanceProperty property = {};
   _SMAT_PROPERTY             smat = {};

   explicit SATURATING(int model, double K = 0.0, double HK = 1.0, double agarwal = 1.0) {
      curve.id = 1;
      curve.no_data = (int)H.size();
      curve.H = H.data();
      curve.B = B.data();
      property.sigma = SIGMA;
      property.mu = 50 * MU0;
      property.K = K;
      property.HK = HK;
      property.AGARWAL = agarwal;
      property.IMP_TYPE = model;
      property.b_h_curve.curve = &curve;
      // This number must appear in the message of the test whose table does not ascend.
      smat.id = 7;
      smat.type = 2;
      smat.prop.nonlinear_impedance = &property;
   }
   // A copy would keep pointers into the original and free the same table a second time.
   SATURATING(const SATURATING &) = delete;
   // Only the table is allocated outside the object; the vectors release their own storage.
   ~SATURATING() { FREE(&property.A_H_table, "b_h_curve->A"); }

   // Y for a linearly polarised A at the table's point k.
   COMPLEX admittance_at_point(int k) {
      // The table is filled for this frequency before its entry k is read on the next line.
      set_A_H_relation(OMEGA, &property);
      // A real vector along x peaks at its own length, so the lookup lands exactly on point k,
      // with its H and B.
      const double A_re[3] = {property.A_H_table[k], 0, 0}, A_im[3] = {0, 0, 0};
      COMPLEX      Y;
      get_nonlinear_surface_admittance(OMEGA, &smat, A_re, A_im, &Y);
      return Y;
   }
};

// Z = j omega / Y.
double impedance_angle(const COMPLEX &Y) { return std::atan2(Y.re, Y.im); }
// Multiplying out, Z = omega (Y.im + j Y.re) / |Y|^2: the resistance is its real part, and the
// angle above is taken from the same two components.
double resistance(const COMPLEX &Y) { return OMEGA * Y.im / (Y.re * Y.re + Y.im * Y.im); }

TEST(SurfaceAdmittance, ModelsGiveTheirResistanceAndAngleAtEveryPointOfTheCurve) {
   const struct {
      int    model;
      double factor, angle;   // R sigma delta, arg Z
   } models[] = {{1, 16 / (3 * M_PI), std::atan(0.5)}, {2, 1.786, std::atan(4 / (3 * M_PI))}};
   // Point 0 is left out because H and B are both zero there and the skin depth would be 0 / 0.
   for (const auto &m : models)
      for (int k = 1; k < 4; k++) {
         // The trace number joins model and point: 23 is model 2 at point 3.
         SCOPED_TRACE(m.model * 10 + k);
         SATURATING   s(m.model, 0.0, 1.0, 2.0);
         // The 2.0 beside B is the AGARWAL factor passed in the line above; it scales B in the
         // skin depth.
         const double delta = std::sqrt(2 * s.H[k] / (SIGMA * OMEGA * 2.0 * s.B[k]));
         const COMPLEX Y = s.admittance_at_point(k);
         EXPECT_NEAR(resistance(Y) * SIGMA * delta, m.factor, 1e-12 * m.factor);
         EXPECT_NEAR(impedance_angle(Y), m.angle, 1e-12);
      }
}

TEST(SurfaceAdmittance, BlendedModelsWithoutKAreTheLinearImpedanceOfMu) {
   for (int model : {3, 4}) {
      SATURATING    s(model, 0.0, 100.0);
      const COMPLEX Y = s.admittance_at_point(2);
      // With Z = (1 + j) / (sigma delta) and delta^2 = 2 / (omega mu sigma), j omega / Z has equal
      // parts sqrt(sigma omega / (2 mu)).
      const double  linear = std::sqrt(SIGMA * OMEGA / (2 * 50 * MU0));
      EXPECT_NEAR(Y.re, linear, 1e-12 * linear);
      EXPECT_NEAR(Y.im, linear, 1e-12 * linear);
   }
}

// The table holds A = H |Z| / omega; between points H and B go with the
// same fraction of the step in A.
TEST(SurfaceAdmittance, TableRisesAndInterpolatesBetweenPoints) {
   SATURATING s(2);
   set_A_H_relation(OMEGA, &s.property);
   const double *A = s.property.A_H_table;
   EXPECT_EQ(A[0], 0.0);
   for (int k = 1; k < 4; k++) EXPECT_GT(A[k], A[k - 1]);
   // Halfway in A between points 1 and 2 the lookup should give H = 550 and B = 0.8, the middle of
   // both steps.
   const double mid = 0.5 * (A[1] + A[2]);
   const double H = 0.5 * (s.H[1] + s.H[2]), B = 0.5 * (s.B[1] + s.B[2]);
   const double A_re[3] = {0, mid, 0}, A_im[3] = {0, 0, 0};
   COMPLEX      Y;
   get_nonlinear_surface_admittance(OMEGA, &s.smat, A_re, A_im, &Y);
   const double delta = std::sqrt(2 * H / (SIGMA * OMEGA * B));
   EXPECT_NEAR(resistance(Y) * SIGMA * delta, 1.786, 1e-12);
}

// The peak of the rotating or swinging real field over a cycle.
TEST(SurfaceAdmittance, PolarisedAGivesItsPeakLength) {
   SATURATING s(1);
   set_A_H_relation(OMEGA, &s.property);
   const double a = s.property.A_H_table[2];
   // The circular field keeps the length a through the whole cycle; adding the squares of both
   // parts would give sqrt(2) a instead. The linear one has the length a because 0.36 + 0.64 = 1.
   const double circular_re[3] = {a, 0, 0}, circular_im[3] = {0, a, 0};
   const double linear_re[3] = {0.6 * a, 0.8 * a, 0}, none[3] = {0, 0, 0};
   COMPLEX      circular, linear, point;
   get_nonlinear_surface_admittance(OMEGA, &s.smat, circular_re, circular_im, &circular);
   get_nonlinear_surface_admittance(OMEGA, &s.smat, linear_re, none, &linear);
   point = s.admittance_at_point(2);
   EXPECT_NEAR(circular.re, point.re, 1e-9 * point.re);
   EXPECT_NEAR(linear.re, point.re, 1e-9 * point.re);
   // A zero field reads point 1 of the curve.
   COMPLEX zero;
   get_nonlinear_surface_admittance(OMEGA, &s.smat, none, none, &zero);
   EXPECT_NEAR(zero.re, s.admittance_at_point(1).re, 1e-9 * zero.re);
}

// Two materials on one curve keep tables of their own.
TEST(SurfaceAdmittance, MaterialsSharingACurveKeepTheirOwnTables) {
   SATURATING a(1), b(1);
   b.property.b_h_curve.curve = &a.curve;
   // Four times the conductivity halves |Z|, which goes with 1 / sqrt(sigma), and so halves A at
   // the same H.
   b.property.sigma = 4 * SIGMA;
   set_A_H_relation(OMEGA, &a.property);
   set_A_H_relation(OMEGA, &b.property);
   EXPECT_NE(a.property.A_H_table, b.property.A_H_table);
   EXPECT_NEAR(a.property.A_H_table[2], 2 * b.property.A_H_table[2], 1e-12 * a.property.A_H_table[2]);
}

// ---- refusals and the warning ---------------------------------------------------------

TEST(SurfaceImpedanceInput, TableThatDoesNotAscendStopsNamingTheMaterial) {
   const ChildResult child = run_in_child([] {
      static SATURATING s(1);
      // A goes with sqrt(H B) in this model: point 2 gives sqrt(1200) = 34.6 but point 3 only
      // sqrt(100) = 10, so the table falls at its last step.
      s.H[3] = 1e6;   // a curve the card reader would refuse: the table falls
      s.B[3] = 1e-4;
      smat_properties = &s.smat;
      no_smat_properties = 1;
      impedance_boundary_condition = 1;
      set_impedance_properties(OMEGA);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** surface material 7: its A-H table does not ascend. Job stops.\n"),
             std::string::npos)
       << child.err;
}

// The last number of the first material card is the count of surface materials; the test with two
// of them raises it from 1 to 2.
LeadingCards impedance_run(const std::string &analysis, const std::string &smat_cards) {
   LeadingCards cards;
   cards.analysis = analysis;
   cards.materials = {"1 0 1", "1 0 0 0 1 0 0 0 0 0", smat_cards};
   return cards;
}

TEST(SurfaceImpedanceInput, SaturatingImpedanceOutsideACRunsStopsAtTheAnalysisCard) {
   for (const char *analysis : {"0 0 0 1 0 2 0 0", "1 0 0 0 0 2 0 0"}) {
      SCOPED_TRACE(analysis);
      const MaterialRun run = run_control_input(impedance_run(analysis, "31 1 5.8e7 1 0"));
      expect_stop_with(run, "*** NON_LINEAR 2 (non-linear surface impedance) needs an AC run. Job stops.\n",
                       true);
      // The header of the material cards is absent from the check file, so the run stopped before
      // reading them.
      EXPECT_EQ(run.check.find("NO_MAT_IDS"), std::string::npos);
   }
}

TEST(SurfaceImpedanceInput, ImpedanceSurfacesOfTimeSteppedRunsEarnOneWarningEach) {
   LeadingCards cards = impedance_run("0 0 0 1 0 0 0 0", "31 1 5.8e7 1 0");
   cards.materials = {"1 0 2", "1 0 0 0 1 0 0 0 0 0", "31 1 5.8e7 1 0", "32 1 1.e6 1 0"};
   const MaterialRun run = run_control_input(cards);
   // Status 0 shows that the warning does not end the run.
   EXPECT_EQ(run.child.status, 0) << run.check << run.child.err;
   for (const char *id : {"31", "32"}) {
      const std::string line =
          std::string("*** warning *** surface impedance SMAT ") + id + " acts only in AC runs.\n";
      const size_t at = run.check.find(line);
      EXPECT_NE(at, std::string::npos) << run.check;
      // The search resumes one character past the first match, so a repeated warning would be
      // found.
      EXPECT_EQ(run.check.find(line, at + 1), std::string::npos);
   }
}

}  // namespace
