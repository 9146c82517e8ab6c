// Permanent magnets with a demagnetization curve, worked by hand: the
// completion of a three-point curve (extension points, recoil slope,
// energies), the reversible law on the curve and the irreversible law that
// leaves the curve on a recoil line once its site is renewed below the
// knee; on the global axes and in a cylindrical frame, where the direction
// is radial at the element. Then the curves no law could use, each refused
// with its reason, and the memory's knee search and work-file record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "element/element_test_support.h"
#include "io/card_input.h"
#include "utility/ZDLIO.h"
#include "material/magnet_non_linear.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

namespace {

void in_child(const std::function<void()> &body) {
   const ChildResult child = run_in_child([&] {
      body();
      fflush(stdout);
      if (::testing::Test::HasFailure()) _exit(3);
   });
   EXPECT_EQ(child.status, 0) << child.out << child.err;
}

// A curve record owning arrays of the given points.
struct CURVE {
   B_H_CURVE_MAGNET c = {};
   CURVE(std::vector<double> H, std::vector<double> B, int extend, int id = 7) {
      c.id = id;
      c.n = (int)H.size();
      c.add_extend_point = extend;
      c.H = static_cast<double *>(CALLOC(c.n, sizeof(double), "b_h_curve->H"));
      c.B = static_cast<double *>(CALLOC(c.n, sizeof(double), "b_h_curve->B"));
      c.energy = static_cast<double *>(CALLOC(c.n, sizeof(double), "b_h_curve->energy"));
      for (int i = 0; i < c.n; i++) c.H[i] = H[(size_t)i], c.B[i] = B[(size_t)i];
   }
   ~CURVE() {
      FREE(&c.H, "b_h_curve->H");
      FREE(&c.B, "b_h_curve->B");
      FREE(&c.energy, "b_h_curve->energy");
   }
};

CURVE *worked_curve() {
   CURVE *curve = new CURVE({-4, -2, 0}, {0, 1, 1.5}, 1);
   make_demag_curve(&curve->c);
   return curve;
}

// One brick magnet element with its material, region and memory.
struct MAGNET_CASE {
   std::unique_ptr<CURVE>        curve{worked_curve()};
   MagnetNonlinear               magnet = {};
   _MagneticProperty             property = {};
   _MAT_PROPERTY                 material = {};
   _MAGNETIZED_REGION            region = {};
   std::unique_ptr<TEST_ELEMENT> element;
   const double                  nu = 1.0 / (1.3 * mu0);

   MAGNET_CASE(int type, const _COORDINATE *frame, const double centre[3]) {
      set_up_element_kinds();
      const AFFINE_MAP map = {{centre[0], centre[1], centre[2]}, {{0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}}};
      element.reset(new TEST_ELEMENT(HEXA_N8E12, map));
      _MagneticProperty *made = create_Magnetic_Property(MAGNETIC_MAGNET_NONLINEAR);
      property = *made;
      FREE(&made->parameter, "MagnetNonlinear");
      FREE(&made, "MagneticProperty");
      property.parameter = &magnet;
      magnet.TYPE = type;
      magnet.curve = &curve->c;
      magnet.MU = 1.3 * mu0;
      magnet.region = &region;
      region.dist_type = 4;
      region.coordinate = frame;
      region.data.magnetization[0] = 3.0;   // any length: the direction is what counts
      set_magnetization_direction(&magnet, &region);
      material.id = 2;
      material.source_type = 2;
      material.magnetized_region = &region;
      material.magnetic_property = &property;
      element->element.material = &material;
      initialize_Magnet_nonlinear_memory(1, &element->element);
   }
   ~MAGNET_CASE() { free_Magnet_nonlinear_memory(); }

   // H and dH/dB, and the true H, at B_par along the direction `axis` of
   // the global frame.
   void evaluate(double B_par, int axis, double *H, double (*D)[3], double *H_true) {
      double B[3] = {0.0, 0.0, 0.0}, energy = 0.0, unused = -7.0;
      B[axis] = B_par;
      property.H_and_dHdB(B, &element->element, 0.0, 0.0, 0.0, H, D);
      property.H_and_energy(B, &element->element, 0.0, 0.0, 0.0, H_true, &energy, &unused);
      EXPECT_EQ(unused, -7.0);
   }
};

}  // namespace

// The listing of the completed curve in the check file.
static std::string completed_in_check(CURVE *curve) {
   FILE *check = tmpfile();
   FILE *before = ZDLIO::checkfout_;
   ZDLIO::checkfout_ = check;
   make_demag_curve(&curve->c);
   ZDLIO::checkfout_ = before;
   std::string text;
   rewind(check);
   for (int ch; (ch = fgetc(check)) != EOF;) text += (char)ch;
   fclose(check);
   return text;
}

TEST(MagnetCurve, WorkedExampleIsExtendedWithItsRecoilSlopeAndEnergies) {
   std::unique_ptr<CURVE> curve(new CURVE({-4, -2, 0}, {0, 1, 1.5}, 1));
   EXPECT_EQ(completed_in_check(curve.get()),
             "\n*check_magnet_curve 5\n"
             "-28.000000   -8.500000\n-14.000000   -5.000000\n-4.000000   0.000000\n"
             "-2.000000   1.000000\n0.000000   1.500000\n"
             "energy[4] = 0.000000\nenergy[3] = 0.500000\nenergy[2] = 1.500000\n"
             "energy[1] = 26.500000\nenergy[0] = 51.000000\n");
   const B_H_CURVE_MAGNET &c = curve->c;
   ASSERT_EQ(c.n, 5);
   const double H[] = {-28, -14, -4, -2, 0}, B[] = {-8.5, -5, 0, 1, 1.5}, E[] = {51, 26.5, 1.5, 0.5, 0};
   for (int i = 0; i < 5; i++) {
      EXPECT_NEAR(c.H[i], H[i], 1e-12) << i;
      EXPECT_NEAR(c.B[i], B[i], 1e-12) << i;
      EXPECT_NEAR(c.energy[i], E[i], 1e-12) << i;
   }
   EXPECT_NEAR(c.recoil_slope, 0.25, 1e-12);
}

// Global axes: direction x; cylindrical: the frame's radial axis, global y
// at an element centred on the y axis.
struct FRAME_CASE {
   const char *name;
   bool        cylindrical;
   int         axis;   // the global axis along the direction at the element
};

static const _COORDINATE CYLINDER = {4, COORDINATE_CYLINDRICAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
static const FRAME_CASE frames[] = {{"global", false, 0}, {"cylindrical", true, 1}};

TEST(MagnetLaw, ReversibleMagnetFollowsItsCurve) {
   for (const FRAME_CASE &f : frames) {
      SCOPED_TRACE(f.name);
      in_child([&] {
         const double on_y[3] = {0.0, 2.0, 0.0}, origin[3] = {0.0, 0.0, 0.0};
         MAGNET_CASE  m(0, f.cylindrical ? &CYLINDER : &GLOBAL_COORD, f.cylindrical ? on_y : origin);
         EXPECT_EQ(m.region.data.magnetization[f.cylindrical ? 0 : 0], 1.5);   // Br along d
         EXPECT_EQ(memories.no_records, 0);   // a reversible magnet keeps no memory
         double H[3], D[3][3], H_true[3];
         m.evaluate(1.0, f.axis, H, D, H_true);
         const int across = 2;
         EXPECT_NEAR(H_true[f.axis], -2.0, 1e-12);
         EXPECT_NEAR(H[f.axis], -2.0 + m.nu * 1.5, 1e-12 * m.nu);
         EXPECT_NEAR(D[f.axis][f.axis], 4.0, 1e-12);
         EXPECT_NEAR(D[across][across], m.nu, 1e-12 * m.nu);
         EXPECT_NEAR(D[f.axis][across], 0.0, 1e-12);
         // At the remanence point the secant takes its limit, the last slope.
         m.evaluate(1.5, f.axis, H, D, H_true);
         EXPECT_NEAR(H_true[f.axis], 0.0, 1e-12);
         EXPECT_NEAR(D[f.axis][f.axis], 4.0, 1e-12);
      });
   }
}

TEST(MagnetLaw, IrreversibleMagnetRecoilsFromItsRenewedWorkingPoint) {
   for (const FRAME_CASE &f : frames) {
      SCOPED_TRACE(f.name);
      in_child([&] {
         const double on_y[3] = {0.0, 2.0, 0.0}, origin[3] = {0.0, 0.0, 0.0};
         MAGNET_CASE  m(1, f.cylindrical ? &CYLINDER : &GLOBAL_COORD, f.cylindrical ? on_y : origin);
         ASSERT_EQ(memories.no_records, 1);
         double H[3], D[3][3], H_true[3];
         set_Magnet_nonlinear_renewal(1);
         double B[3] = {0, 0, 0};
         B[f.axis] = 0.5;
         m.property.H_and_dHdB(B, &m.element->element, 0, 0, 0, H, D);
         set_Magnet_nonlinear_renewal(0);
         const _MAGNET_MEMORY &r = memories.records[0];
         EXPECT_NEAR(r.B, 0.5, 1e-12);
         EXPECT_NEAR(r.H, -3.0, 1e-12);
         EXPECT_NEAR(memories.bmax[0], 0.5, 1e-12);
         EXPECT_NEAR(r.dBr, 0.25, 1e-12);
         struct {
            double B_par, H, slope;
         } after[] = {{1.0, -1.0, 4.0}, {0.3, -3.4, 2.0}, {0.5, -3.0, 4.0}};
         for (const auto &a : after) {
            SCOPED_TRACE(a.B_par);
            m.evaluate(a.B_par, f.axis, H, D, H_true);
            EXPECT_NEAR(H_true[f.axis], a.H, 1e-12);
            EXPECT_NEAR(H[f.axis], a.H + m.nu * 1.5, 1e-12 * m.nu);
            EXPECT_NEAR(D[f.axis][f.axis], a.slope, 1e-12);
         }
         // Renewal above the knee moves neither the knee nor the remanence.
         set_Magnet_nonlinear_renewal(1);
         m.evaluate(1.2, f.axis, H, D, H_true);
         set_Magnet_nonlinear_renewal(0);
         EXPECT_NEAR(r.B, 1.2, 1e-12);
         EXPECT_NEAR(memories.bmax[0], 0.5, 1e-12);
         EXPECT_NEAR(r.dBr, 0.25, 1e-12);
         EXPECT_EQ(get_Magnet_nonlinear_memory0(), &memories.records[0]);
      });
   }
}

// The knee of a recoil line, found from a point on it: the line of slope
// 0.25 through (-3, 0.5) meets the curve there again.
TEST(MagnetMemory, KneeSearchFindsWhereTheRecoilLineMeetsTheCurve) {
   std::unique_ptr<CURVE> curve(worked_curve());
   EXPECT_NEAR(get_Bmin_for_restart(&curve->c, 1.25, 1.0), 0.5, 1e-12);
   // From a point already below the knee, the same knee.
   EXPECT_NEAR(get_Bmin_for_restart(&curve->c, 1.25, 0.2), 0.5, 1e-12);
   EXPECT_NEAR(get_Bmin_for_restart(&curve->c, 1.25, 1.4), 1.25, 1e-12);   // above Br: Br
   EXPECT_NEAR(get_Bmin_for_restart(&curve->c, 1.5, 0.7), 1.5, 1e-12);     // no loss yet
}

TEST(MagnetCurve, CurvesNoLawCouldUseAreRefusedWithTheirReason) {
   static const struct {
      std::vector<double> H, B;
      int                 extend;
      const char         *reason;
   } cases[] = {
       {{-4, -2, 0}, {0, 1, 0.9}, 0, "B does not rise from point to point"},
       {{-4, -2, -1}, {0, 1, 1.5}, 0, "the last point has H other than 0"},
       {{-4, 0, 0}, {0, 1, 1.5}, 0, "the last two points have the same H"},
       {{-4, -4, 0}, {0, 1, 1.5}, 1, "the first two points have the same H"},
       {{-4, 0}, {0, 1.5}, 1, "the first and last segments are parallel, so the extension is undefined"},
   };
   for (const auto &k : cases) {
      SCOPED_TRACE(k.reason);
      const CardRun run = run_cards_in_child("", [&](_FFILE *) {
         CURVE curve(k.H, k.B, k.extend, 3);
         make_demag_curve(&curve.c);
      });
      const std::string message =
          std::string("***** Magnet_B_H_curve No. 3 is not valid: ") + k.reason + ". Job stops.\n";
      EXPECT_EQ(run.child.status, 1);
      EXPECT_EQ(run.child.err.substr(0, message.size()), message);
   }
   // Without the extension a two-point curve is whole.
   CURVE two({-4, 0}, {0, 1.5}, 0);
   make_demag_curve(&two.c);
   EXPECT_NEAR(two.c.recoil_slope, 1.5 / 4, 1e-15);
   EXPECT_NEAR(two.c.energy[0], 0.5 * 1.5 * 4, 1e-12);
}
