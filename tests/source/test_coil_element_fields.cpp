// The fields of the kernel-backed coil elements as a COIL source receives
// them: each element's card data reaches the right kernel in the right
// order, the loop's meridian results become Cartesian vectors, and either
// kernel choice gives the field of the conductor. Truth is the Biot-Savart
// law integrated over the conductor, the filament ring's elliptic closed
// form and the on-axis forms; nothing here calls a kernel directly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "source/coil_assembly.h"
#include "source/coil_field_truth.h"

namespace {

// Sets integral_method for one test and puts the default back.
struct KernelChoice {
   explicit KernelChoice(int method) { integral_method = method; }
   ~KernelChoice() { integral_method = 0; }
};

const double mu0 = 4e-7 * truth::PI;

void expect_close(const double *value, const double *reference, double tolerance) {
   EXPECT_LT(truth::relative_difference(value, reference), tolerance)
       << value[0] << " " << value[1] << " " << value[2] << " vs " << reference[0] << " "
       << reference[1] << " " << reference[2];
}

void loop_fields(const Z_SYMMETRIC_LOOP &loop, const double x[3], double A[3], double B[3]) {
   loop.A_Field(x, A, nullptr);
   loop.B_Field(x, B, nullptr);
}

Z_SYMMETRIC_LOOP make_loop(double I, double R, double Zc, double RW, double AW) {
   Z_SYMMETRIC_LOOP loop;
   loop.current      = I;
   loop.radius       = R;
   loop.center_z     = Zc;
   loop.radial_width = RW;
   loop.axial_width  = AW;
   return loop;
}

}  // namespace

TEST(CoilLoopField, FilamentOnTheAxisAndTheHelmholtzPair) {
   const double R = 0.1, I = 1.0;
   for (const double z : {0.0, 0.03, -0.25}) {
      const Z_SYMMETRIC_LOOP loop = make_loop(I, R, 0.0, 0.0, 0.0);
      const double x[3] = {0.0, 0.0, z};
      double       A[3], B[3];
      loop_fields(loop, x, A, B);
      const double Bz = mu0 * I * R * R / (2.0 * std::pow(R * R + z * z, 1.5));
      EXPECT_EQ(A[0], 0.0);
      EXPECT_EQ(A[1], 0.0);
      EXPECT_EQ(A[2], 0.0);
      EXPECT_EQ(B[0], 0.0);
      EXPECT_EQ(B[1], 0.0);
      EXPECT_NEAR(B[2], Bz, 1e-12 * Bz);
   }
   const Z_SYMMETRIC_LOOP lower = make_loop(I, R, -R / 2, 0.0, 0.0),
                          upper = make_loop(I, R, R / 2, 0.0, 0.0);
   const double centre[3] = {0.0, 0.0, 0.0};
   double       b1[3], b2[3];
   lower.B_Field(centre, b1, nullptr);
   upper.B_Field(centre, b2, nullptr);
   EXPECT_NEAR(b1[2] + b2[2], 8.99176285573e-6, 1e-12 * 8.99176285573e-6);
   EXPECT_NEAR(b1[2] + b2[2], 8.0 * mu0 * I / (5.0 * std::sqrt(5.0) * R), 1e-12 * 9e-6);
}

// A zero width makes a filament whatever kernel is chosen; its A and B are
// the ring's closed forms turned into Cartesian components.
TEST(CoilLoopField, FilamentOffTheAxis) {
   const double R = 0.1, Zc = 0.02, I = 3.0;
   static const double points[][3] = {{0.05, 0.03, 0.07}, {-0.2, 0.1, -0.05}, {0.02, -0.3, 0.3}};
   for (const int method : {0, 1}) {
      KernelChoice choice(method);
      static const double widths[][2] = {{0.0, 0.01}, {0.02, 0.0}};   // radial, axial
      for (const auto &w : widths) {
         const Z_SYMMETRIC_LOOP loop = make_loop(I, R, Zc, w[0], w[1]);
         for (const auto &x : points) {
            SCOPED_TRACE(method);
            const double      rho = std::hypot(x[0], x[1]);
            const truth::Ring f   = truth::filament_ring(R, I, rho, x[2] - Zc);
            const double A_ref[3] = {-f.A_phi * x[1] / rho, f.A_phi * x[0] / rho, 0.0};
            const double B_ref[3] = {f.B_r * x[0] / rho, f.B_r * x[1] / rho, f.B_z};
            double       A[3], B[3];
            loop_fields(loop, x, A, B);
            expect_close(A, A_ref, 1e-6);
            expect_close(B, B_ref, 1e-6);
         }
      }
   }
}

// On the axis of a ring of finite section, B is axial and equals the
// filament's on-axis field integrated over the section.
TEST(CoilLoopField, FiniteSectionOnTheAxis) {
   const double R = 0.1, Zc = 0.01, RW = 0.01, AW = 0.02, I = 50.0;
   const Z_SYMMETRIC_LOOP loop = make_loop(I, R, Zc, RW, AW);
   const truth::Rule      rule = truth::gauss_legendre(24);
   for (const int method : {0, 1}) {
      KernelChoice choice(method);
      const double x[3] = {0.0, 0.0, 0.07};
      double       A[3], B[3];
      loop_fields(loop, x, A, B);
      double Bz = 0.0;
      for (size_t i = 0; i < rule.x.size(); i++)
         for (size_t j = 0; j < rule.x.size(); j++) {
            const double r = R + RW / 2 * rule.x[i], z = Zc + AW / 2 * rule.x[j];
            const double dI = I / (RW * AW) * (RW / 2 * rule.w[i]) * (AW / 2 * rule.w[j]);
            Bz += mu0 * dI * r * r / (2.0 * std::pow(r * r + (x[2] - z) * (x[2] - z), 1.5));
         }
      EXPECT_EQ(A[0], 0.0);
      EXPECT_EQ(A[1], 0.0);
      EXPECT_EQ(B[0], 0.0);
      EXPECT_EQ(B[1], 0.0);
      // The alternative kernel narrows the section by a micrometre.
      EXPECT_NEAR(B[2], Bz, (method == 0 ? 1e-10 : 1e-4) * Bz);
   }
}

TEST(CoilLoopField, FiniteSectionAgainstCubature) {
   const double R = 0.1, Zc = 0.01, RW = 0.01, AW = 0.02, I = 50.0;
   const Z_SYMMETRIC_LOOP loop = make_loop(I, R, Zc, RW, AW);
   const truth::Arc       ring = {R, RW, AW, 0.0, 2.0 * truth::PI, I};
   const struct {
      double x[3];
      int    method;
      double tolerance;
   } cases[] = {
      {{0.08, 0.04, 0.02}, 0, 1e-5},   // near: 6 mm from the section
      {{0.3, -0.1, 0.2}, 0, 1e-5},
      {{0.3, -0.1, 0.2}, 1, 1e-4},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.method);
      KernelChoice choice(c.method);
      const double local[3] = {c.x[0], c.x[1], c.x[2] - Zc};
      double       A_ref[3], B_ref[3], A[3], B[3];
      truth::arc_field(ring, local, A_ref, B_ref, 128, 2, 24);
      loop_fields(loop, c.x, A, B);
      expect_close(A, A_ref, c.tolerance);
      expect_close(B, B_ref, c.tolerance);
   }
}

namespace {

// Turns about x by beta, then about z by alpha: the frame of a tilted arc.
void turn(double alpha, double beta, const double v[3], double out[3]) {
   const double cb = std::cos(beta), sb = std::sin(beta), ca = std::cos(alpha), sa = std::sin(alpha);
   const double y = v[1] * cb - v[2] * sb, z = v[1] * sb + v[2] * cb;
   out[0] = v[0] * ca - y * sa;
   out[1] = v[0] * sa + y * ca;
   out[2] = z;
}
void turn_back(double alpha, double beta, const double v[3], double out[3]) {
   const double cb = std::cos(beta), sb = std::sin(beta), ca = std::cos(alpha), sa = std::sin(alpha);
   const double x = v[0] * ca + v[1] * sa, y = -v[0] * sa + v[1] * ca;
   out[0] = x;
   out[1] = y * cb + v[2] * sb;
   out[2] = -y * sb + v[2] * cb;
}

// The Biot-Savart field at a global point of an arc given in its own frame.
void tilted_arc_truth(const truth::Arc &arc, const double C[3], double alpha, double beta,
                      const double P[3], double A[3], double B[3]) {
   const double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
   double       local[3], a[3], b[3];
   turn_back(alpha, beta, d, local);
   truth::arc_field(arc, local, a, b, 32, 2, 24);
   turn(alpha, beta, a, A);
   turn(alpha, beta, b, B);
}

}  // namespace

// A tilted arc as the ARC card gives it, through both kernels.
TEST(CoilArcField, CardDataReachesTheKernel) {
   ARC_ELEMENT arc;
   arc.current   = 20.0;
   arc.center[0] = 0.1;
   arc.center[1] = -0.05;
   arc.center[2] = 0.2;
   arc.radius    = 0.2;
   arc.axial_w   = 0.02;
   arc.radial_w  = 0.01;
   arc.alpha     = 0.3;
   arc.beta      = 0.5;
   arc.phi1      = -0.4;
   arc.phi2      = 1.9;
   const truth::Arc own = {0.2, 0.01, 0.02, -0.4, 1.9, 20.0};
   const struct {
      double P[3];
      int    method;
      double tolerance;
   } cases[] = {
      {{0.25, 0.1, 0.3}, 0, 1e-5},
      {{0.25, 0.1, 0.3}, 1, 1e-4},
      {{0.6, 0.4, -0.3}, 0, 1e-5},
      {{0.6, 0.4, -0.3}, 1, 1e-4},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.method);
      KernelChoice choice(c.method);
      double       A_ref[3], B_ref[3], A[3], B[3];
      tilted_arc_truth(own, arc.center, arc.alpha, arc.beta, c.P, A_ref, B_ref);
      arc.A_Field(c.P, A, nullptr);
      arc.B_Field(c.P, B, nullptr);
      expect_close(A, A_ref, c.tolerance);
      expect_close(B, B_ref, c.tolerance);
   }
}

TEST(CoilArcField, FilamentArc) {
   FARC_ELEMENT farc;
   farc.current   = 7.0;
   farc.center[0] = -0.1;
   farc.center[2] = 0.05;
   farc.radius    = 0.15;
   farc.alpha     = -0.7;
   farc.beta      = 0.25;
   farc.phi1      = 0.2;
   farc.phi2      = 2.6;
   const double P[3] = {0.05, 0.2, -0.1};
   const double d[3] = {P[0] - farc.center[0], P[1] - farc.center[1], P[2] - farc.center[2]};
   double       local[3], a[3], b[3], A_ref[3], B_ref[3], A[3], B[3];
   turn_back(farc.alpha, farc.beta, d, local);
   truth::filament_arc_field(0.15, 0.2, 2.6, 7.0, local, a, b);
   turn(farc.alpha, farc.beta, a, A_ref);
   turn(farc.alpha, farc.beta, b, B_ref);
   farc.A_Field(P, A, nullptr);
   farc.B_Field(P, B, nullptr);
   expect_close(A, A_ref, 1e-6);
   expect_close(B, B_ref, 1e-6);
}

// A bar laid in a coil plane by Initialize, its geometry derived, through
// both kernels; and the straight filament against its closed form.
TEST(CoilBarField, InitializedBarAndFilament) {
   const double S[3] = {0.1, 0.2, -0.05}, E[3] = {0.4, 0.5, -0.05};
   GENERAL_CURRENT_ELEMENT bar;
   bar.Initialize(80.0, S, E, 0.02, 0.04);
   bar.SetGCE();
   const double r = std::sqrt(0.5);
   // The section: e3 along the axis, e1 = ez x e3 across it, e2 = ez.
   const truth::Bar own = {{0.25, 0.35, -0.05}, {-r, r, 0.0}, {0.0, 0.0, 1.0}, {r, r, 0.0},
                           0.01, 0.02, std::sqrt(0.18) / 2.0, 80.0};
   const struct {
      double P[3];
      int    method;
      double tolerance;
   } cases[] = {
      {{0.3, 0.2, 0.0}, 0, 1e-8},
      {{0.0, 0.6, 0.1}, 0, 1e-8},
      // The alternative kernel shortens the bar by two micrometres.
      {{0.0, 0.6, 0.1}, 1, 1e-5},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.method);
      KernelChoice choice(c.method);
      double       A_ref[3], B_ref[3], A[3], B[3];
      truth::bar_field(own, c.P, A_ref, B_ref);
      bar.A_Field(c.P, A, nullptr);
      bar.B_Field(c.P, B, nullptr);
      expect_close(A, A_ref, c.tolerance);
      expect_close(B, B_ref, c.tolerance);
   }

   // B = mu0 I / (4 pi rho) (cos theta1 - cos theta2) about the filament.
   FGENERAL_CURRENT_ELEMENT filament;
   filament.current = 5.0;
   for (int k = 0; k < 3; k++) {
      filament.start[k] = S[k];
      filament.end[k]   = E[k];
   }
   const double P[3] = {0.3, 0.2, 0.1};
   double       u[3], d[3], n[3], B[3];
   points_vector(S, E, u);
   const double L = vector_length(u);
   normalize_vector(u);
   points_vector(S, P, d);
   const double s = scalar_product(d, u);
   vector_product(u, d, n);
   const double rho = vector_length(n);
   const double cos1 = s / std::hypot(s, rho), cos2 = (s - L) / std::hypot(s - L, rho);
   const double size = mu0 * 5.0 / (4.0 * truth::PI * rho) * (cos1 - cos2);
   const double B_ref[3] = {size * n[0] / rho, size * n[1] / rho, size * n[2] / rho};
   filament.B_Field(P, B, nullptr);
   expect_close(B, B_ref, 1e-12);
}

namespace {

// The Biot-Savart field of a rectangular or racetrack coil in the plane
// z = cz, built here from the bars and arcs of its centre line.
struct CoilTruth {
   std::vector<truth::Bar> bars;
   struct PlacedArc {
      truth::Arc arc;
      double     x, y;
   };
   std::vector<PlacedArc> arcs;
   double                 cz = 0.0;

   void add_bar(double sx, double sy, double ex, double ey, double W, double H, double I) {
      const double L = std::hypot(ex - sx, ey - sy), dx = (ex - sx) / L, dy = (ey - sy) / L;
      bars.push_back({{(sx + ex) / 2, (sy + ey) / 2, cz}, {-dy, dx, 0.0}, {0.0, 0.0, 1.0},
                      {dx, dy, 0.0}, W / 2, H / 2, L / 2, I});
   }
   void field(const double P[3], double A[3], double B[3]) const {
      for (int k = 0; k < 3; k++) A[k] = B[k] = 0.0;
      for (const truth::Bar &b : bars) {
         double a[3], f[3];
         truth::bar_field(b, P, a, f, 16, 1);
         for (int k = 0; k < 3; k++) A[k] += a[k], B[k] += f[k];
      }
      for (const PlacedArc &p : arcs) {
         const double local[3] = {P[0] - p.x, P[1] - p.y, P[2] - cz};
         double       a[3], f[3];
         truth::arc_field(p.arc, local, a, f, 8, 1, 16);
         for (int k = 0; k < 3; k++) A[k] += a[k], B[k] += f[k];
      }
   }
};

}  // namespace

TEST(CoilAssemblyField, CentreAndNearbyFieldAgainstCubature) {
   const double pi = truth::PI, I = 120.0, W = 0.04, H = 0.08;
   const double cx = 0.1, cy = -0.2, cz = 0.05;

   QV_RectangleCOIL rect;
   rect.current       = I;
   rect.coil_center   = {cx, cy, cz};
   rect.half_length_x = 0.3;
   rect.half_length_y = 0.2;
   rect.corner_radius = 0.1;
   rect.width         = W;
   rect.height        = H;
   rect.Initialize();
   CoilTruth rect_truth;
   {
      const double A = 0.3, B = 0.2, R = 0.1;
      rect_truth.cz = cz;
      rect_truth.add_bar(cx + A, cy + B + R, cx - A, cy + B + R, W, H, I);
      rect_truth.add_bar(cx - A - R, cy + B, cx - A - R, cy - B, W, H, I);
      rect_truth.add_bar(cx - A, cy - B - R, cx + A, cy - B - R, W, H, I);
      rect_truth.add_bar(cx + A + R, cy - B, cx + A + R, cy + B, W, H, I);
      rect_truth.arcs = {{{R, W, H, 0, pi / 2, I}, cx + A, cy + B},
                         {{R, W, H, pi / 2, pi, I}, cx - A, cy + B},
                         {{R, W, H, -pi, -pi / 2, I}, cx - A, cy - B},
                         {{R, W, H, -pi / 2, 0, I}, cx + A, cy - B}};
   }

   QV_RaceTrackCOIL race;
   race.current     = I;
   race.coil_center = {cx, cy, cz};
   race.half_length = 0.3;
   race.arc_radius  = 0.15;
   race.width       = W;
   race.height      = H;
   race.Initialize();
   CoilTruth race_truth;
   {
      const double A = 0.3, R = 0.15;
      race_truth.cz = cz;
      race_truth.add_bar(cx + A, cy + R, cx - A, cy + R, W, H, I);
      race_truth.add_bar(cx - A, cy - R, cx + A, cy - R, W, H, I);
      race_truth.arcs = {{{R, W, H, -pi / 2, pi / 2, I}, cx + A, cy},
                         {{R, W, H, pi / 2, 3 * pi / 2, I}, cx - A, cy}};
   }

   const struct {
      const QV_COIL_Assembly *coil;
      const CoilTruth        *truth;
   } coils[] = {{&rect, &rect_truth}, {&race, &race_truth}};
   // At the centre A vanishes by symmetry and B is axial; off the centre
   // both have every component.
   static const double centre[3] = {0.1, -0.2, 0.05}, off[3] = {0.3, -0.1, 0.15};
   for (const auto &c : coils) {
      SCOPED_TRACE(c.coil->Name());
      double A_ref[3], B_ref[3], A[3], B[3];
      c.truth->field(centre, A_ref, B_ref);
      c.coil->B_Field(centre, B, nullptr);
      expect_close(B, B_ref, 1e-5);
      c.coil->A_Field(centre, A, nullptr);
      EXPECT_LT(truth::norm(A), 1e-10 * truth::norm(B));
      c.truth->field(off, A_ref, B_ref);
      c.coil->A_Field(off, A, nullptr);
      c.coil->B_Field(off, B, nullptr);
      expect_close(A, A_ref, 1e-5);
      expect_close(B, B_ref, 1e-5);
   }
}

// Away from the winding a racetrack coil's field is free of divergence and
// curl; many threads evaluating one coil at once get the serial values.
TEST(CoilAssemblyField, SourceFreeAndThreadSafe) {
   QV_RaceTrackCOIL race;
   race.current     = 10.0;
   race.half_length = 0.3;
   race.arc_radius  = 0.15;
   race.width       = 0.04;
   race.height      = 0.08;
   race.Initialize();
   const truth::Field field = [&](const double *x, double *B) { race.B_Field(x, B, nullptr); };
   for (const auto &P : {std::vector<double>{0.1, 0.05, 0.2}, std::vector<double>{0.5, 0.1, -0.1}}) {
      double div, curl[3], B[3];
      race.B_Field(P.data(), B, nullptr);
      truth::div_and_curl(field, P.data(), 1e-2 * 0.1, &div, curl);
      const double scale = truth::norm(B) / 0.1;   // T/m over the distance to the winding
      EXPECT_LT(std::fabs(div), 1e-3 * scale);
      EXPECT_LT(truth::norm(curl), 1e-3 * scale);
   }

   const int           n = 256;
   std::vector<double> points(3 * n), serial(3 * n), parallel(3 * n);
   for (int k = 0; k < n; k++) {
      points[3 * k]     = -0.6 + 1.2 * k / n;
      points[3 * k + 1] = 0.15 + 0.1 * std::sin(k);
      points[3 * k + 2] = 0.02 * std::cos(3.0 * k);
   }
   for (int k = 0; k < n; k++) race.B_Field(&points[3 * k], &serial[3 * k], nullptr);
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
   for (int k = 0; k < n; k++) race.B_Field(&points[3 * k], &parallel[3 * k], nullptr);
   for (int k = 0; k < 3 * n; k++) EXPECT_EQ(parallel[k], serial[k]) << k;
}
