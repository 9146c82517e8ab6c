// source/coil_element.cpp
// What each analytic coil element gives for each operation: the closed-form
// fields of the uniform, gradient, line and constant-potential elements, the
// choice of field kernel for loops, bars and arcs, the display meshes, and
// the two Initialize forms the assemblies build their parts with. Forces and
// inductances are in coil_integrals.cpp, meshed coils in meshed_coil.cpp and
// the external magnetization in external_magnetization.cpp.
#include "source/coil_element.h"

#include <cmath>

#include "utility/exit.h"


// ---------------------------------------------------------------- closed forms

void UNIFORM_FIELD::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   // Three gauges of the same field: curl A = B in each.
   switch (A_form) {
      case 1:
         A[0] = B[1] * x[2];
         A[1] = B[2] * x[0];
         A[2] = B[0] * x[1];
         break;
      case 2:
         A[0] = -B[2] * x[1];
         A[1] = -B[0] * x[2];
         A[2] = -B[1] * x[0];
         break;
      default:   // 0, and any value the card reader would refuse
         A[0] = (B[1] * x[2] - B[2] * x[1]) / 2.0;
         A[1] = (B[2] * x[0] - B[0] * x[2]) / 2.0;
         A[2] = (B[0] * x[1] - B[1] * x[0]) / 2.0;
         break;
   }
}

void UNIFORM_FIELD::B_Field(const double *, double B_out[3], const _FIELD_PARAMETER *) const {
   for (int k = 0; k < 3; k++) B_out[k] = B[k];
}

void DIPOLE_FIELD::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   A[0] = 0.0;
   A[1] = dBz_dx * (x[0] * x[0] - x[2] * x[2]) / 2.0;
   A[2] = 0.0;
}

void DIPOLE_FIELD::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   B[0] = dBz_dx * x[2];
   B[1] = 0.0;
   B[2] = dBz_dx * x[0];
}

// mu0 / (2 pi), written as the literal the closed forms use.
static const double line_factor = 2e-7;

void INFINITE_LINE::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   double d[3];
   points_vector(point, x, d);
   const double s = scalar_product(d, direction);
   // Rounding can leave the squared distance of a point on the line a little
   // below 0; the floor keeps the logarithm finite there.
   const double r2 = scalar_product(d, d) - s * s;
   const double r  = std::fmax(std::sqrt(std::fmax(r2, 0.0)), 1e-10);
   const double a  = -line_factor * current * std::log(r);
   for (int k = 0; k < 3; k++) A[k] = a * direction[k];
}

void INFINITE_LINE::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   double d[3], u_cross_d[3];
   points_vector(point, x, d);
   vector_product(direction, d, u_cross_d);
   const double q = std::fmax(scalar_product(u_cross_d, u_cross_d), 1e-20);
   for (int k = 0; k < 3; k++) B[k] = line_factor * current * u_cross_d[k] / q;
}

void CONST_A_FIELD::A_Field(const double *, double A_out[3], const _FIELD_PARAMETER *) const {
   for (int k = 0; k < 3; k++) A_out[k] = A[k];
}

void CONST_A_FIELD::B_Field(const double *, double B[3], const _FIELD_PARAMETER *) const {
   clear_vector(B);
}

// A brick has no field of its own: its source is converted into meshed coils
// before any field is asked for, so the output is left as it is.
void BRICK_ELEMENT::A_Field(const double *, double *, const _FIELD_PARAMETER *) const {}
void BRICK_ELEMENT::B_Field(const double *, double *, const _FIELD_PARAMETER *) const {}

// ------------------------------------------------------------- kernel choices

// Below this radius a point lies on the loop's axis, where A vanishes and B
// is axial.
static const double on_axis_radius = 1e-10;

static bool is_filament(const Z_SYMMETRIC_LOOP *loop) {
   return loop->radial_width == 0.0 || loop->axial_width == 0.0;
}

// The loop kernels work in the meridian plane and give r A_phi, B_r, B_z.
void Z_SYMMETRIC_LOOP::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   const double rho = std::sqrt(x[0] * x[0] + x[1] * x[1]);
   if (rho < on_axis_radius) {
      clear_vector(A);
      return;
   }
   double psi;   // r A_phi
   if (is_filament(this)) {
      psi = psi_(rho, x[2], radius, center_z, current);
   } else if (integral_method == 0) {
      field_param work = {};
      work.A_flag = 1;
      double b_r, b_z;
      field_LOOP(rho, x[2], radius, center_z, radial_width, axial_width, current, &psi, &b_r,
                 &b_z, &work);
   } else {
      double r = rho, z = x[2], R0 = radius, Zc = center_z, RW = radial_width,
             AW = axial_width, I = current, b_r, b_z;
      int first = 3, last = 3;
      fldloo_(&r, &z, &R0, &Zc, &RW, &AW, &I, &psi, &b_r, &b_z, &first, &last);
   }
   const double rho2 = rho * rho;
   A[0] = -psi * x[1] / rho2;
   A[1] = psi * x[0] / rho2;
   A[2] = 0.0;
}

void Z_SYMMETRIC_LOOP::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   const double rho = std::sqrt(x[0] * x[0] + x[1] * x[1]);
   double b_r = 0.0, b_z = 0.0;
   if (is_filament(this)) {
      bring0_(rho, x[2], radius, center_z, current, &b_r, &b_z);
   } else if (integral_method == 0) {
      field_param work = {};
      work.B_flag = 1;
      double psi;
      field_LOOP(rho, x[2], radius, center_z, radial_width, axial_width, current, &psi, &b_r,
                 &b_z, &work);
   } else {
      double r = rho, z = x[2], R0 = radius, Zc = center_z, RW = radial_width,
             AW = axial_width, I = current, psi;
      int first = 1, last = 2;
      fldloo_(&r, &z, &R0, &Zc, &RW, &AW, &I, &psi, &b_r, &b_z, &first, &last);
   }
   if (rho < on_axis_radius) {
      B[0] = 0.0;
      B[1] = 0.0;
   } else {
      B[0] = b_r * x[0] / rho;
      B[1] = b_r * x[1] / rho;
   }
   B[2] = b_z;
}

// The packed order of the alternative bar kernel.
static void pack_bar(const _GCE_RECORD *bar, double packed[13]) {
   for (int k = 0; k < 3; k++) {
      packed[k]     = bar->start[k];
      packed[3 + k] = bar->W1[k];
      packed[6 + k] = bar->W2[k];
      packed[9 + k] = bar->end[k];
   }
   packed[12] = bar->current;
}

static void pack_arc(const _ARC_RECORD *arc, double packed[11]) {
   packed[0]  = arc->center[0];
   packed[1]  = arc->center[1];
   packed[2]  = arc->center[2];
   packed[3]  = arc->radius;
   packed[4]  = arc->alpha;
   packed[5]  = arc->beta;
   packed[6]  = arc->phi1;
   packed[7]  = arc->phi2;
   packed[8]  = arc->axial_w;
   packed[9]  = arc->radial_w;
   packed[10] = arc->current;
}

// The two kernels of an element of rectangular section: its own, or with
// integral_method set the alternative one on the packed record.
template <class RECORD, int PACKED> struct SECTION_KERNELS {
   void (*field)(const RECORD *, const double P[3], double A[3], double B[3], field_param *);
   void (*pack)(const RECORD *, double packed[PACKED]);
   void (*packed_field)(const double P[3], const double packed[PACKED], const int *IA, const int *IB,
                        double A[3], double B[3]);
};

static const SECTION_KERNELS<_GCE_RECORD, 13> bar_kernels = {field_GCE, pack_bar, fldgce_};
static const SECTION_KERNELS<_ARC_RECORD, 11> arc_kernels   = {field_ARC, pack_arc, fldarc_};

// want_A selects A; the output not asked for goes to a scratch vector.
template <class RECORD, int PACKED, class ELEMENT>
static void section_field(const SECTION_KERNELS<RECORD, PACKED> &kernels, const ELEMENT *element,
                          const double x[3], double out[3], int want_A) {
   double scratch[3];
   double *A = want_A ? out : scratch;
   double *B = want_A ? scratch : out;
   if (integral_method == 0) {
      field_param work = {};
      work.A_flag = want_A;
      work.B_flag = !want_A;
      kernels.field(element, x, A, B, &work);
   } else {
      double packed[PACKED];
      kernels.pack(element, packed);
      int IA = want_A, IB = !want_A;
      kernels.packed_field(x, packed, &IA, &IB, A, B);
   }
}

void GENERAL_CURRENT_ELEMENT::A_Field(const double x[3], double A[3],
                                      const _FIELD_PARAMETER *) const {
   section_field(bar_kernels, this, x, A, 1);
}

void GENERAL_CURRENT_ELEMENT::B_Field(const double x[3], double B[3],
                                      const _FIELD_PARAMETER *) const {
   section_field(bar_kernels, this, x, B, 0);
}

void ARC_ELEMENT::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   section_field(arc_kernels, this, x, A, 1);
}

void ARC_ELEMENT::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   section_field(arc_kernels, this, x, B, 0);
}

// Filaments have one kernel whatever integral_method says.
static void filament_bar_field(const FGENERAL_CURRENT_ELEMENT *bar, const double x[3],
                               double out[3], int want_A) {
   double packed[7] = {bar->start[0], bar->start[1], bar->start[2], bar->end[0],
                       bar->end[1],   bar->end[2],   bar->current};
   double scratch[3];
   int    IA = want_A, IB = !want_A;
   fldfgce_(x, packed, &IA, &IB, want_A ? out : scratch, want_A ? scratch : out);
}

void FGENERAL_CURRENT_ELEMENT::A_Field(const double x[3], double A[3],
                                       const _FIELD_PARAMETER *) const {
   filament_bar_field(this, x, A, 1);
}

void FGENERAL_CURRENT_ELEMENT::B_Field(const double x[3], double B[3],
                                       const _FIELD_PARAMETER *) const {
   filament_bar_field(this, x, B, 0);
}

static void filament_arc_field(const FARC_ELEMENT *arc, const double x[3], double out[3],
                               int want_A) {
   double packed[9] = {arc->center[0], arc->center[1], arc->center[2],
                       arc->radius,    arc->alpha,     arc->beta,
                       arc->phi1,      arc->phi2,      arc->current};
   double scratch[3];
   int    IA = want_A, IB = !want_A;
   fldfarc_(x, packed, &IA, &IB, want_A ? out : scratch, want_A ? scratch : out);
}

void FARC_ELEMENT::A_Field(const double x[3], double A[3], const _FIELD_PARAMETER *) const {
   filament_arc_field(this, x, A, 1);
}

void FARC_ELEMENT::B_Field(const double x[3], double B[3], const _FIELD_PARAMETER *) const {
   filament_arc_field(this, x, B, 0);
}

// ------------------------------------------------------------------- Initialize

void GENERAL_CURRENT_ELEMENT::Initialize(double I, const double S[3], const double E[3],
                                         double width, double height) {
   static const double ez[3] = {0.0, 0.0, 1.0};
   current = I;
   double d[3];
   for (int k = 0; k < 3; k++) {
      start[k] = S[k];
      end[k]   = E[k];
   }
   points_vector(S, E, d);
   normalize_vector(d);
   vector_product(ez, d, W1);
   for (int k = 0; k < 3; k++) {
      W1[k] *= width / 2.0;
      W2[k] = ez[k] * height / 2.0;
   }
}

void ARC_ELEMENT::Initialize(double I, const double C[3], double R, double RW, double AW,
                             double PHI1, double PHI2) {
   current = I;
   for (int k = 0; k < 3; k++) center[k] = C[k];
   radius   = R;
   radial_w = RW;
   axial_w  = AW;
   alpha        = 0.0;
   beta         = 0.0;
   phi1         = PHI1;
   phi2         = PHI2;
}

// ---------------------------------------------------------------- display meshes

// Past this many sections a display arc says nothing more.
static const int max_display_sections = 1 << 20;

int arc_display_sections(double delta) {
   if (!(delta > 0.0) || !std::isfinite(delta)) return 6;
   double step = 0.5235987755982988;   // 30 degrees: halved below to one per 15
   double n;
   do {
      // A span below 1e-4 of a half step rounds to no section at all, and
      // the step would become infinite and the count stay 0 for ever.
      n    = std::fmax(std::floor(delta / (step / 2.0) + 0.9999), 1.0);
      step = delta / n;
   } while (n <= 5.0);
   return n > max_display_sections ? max_display_sections : (int)n;
}

// A point of an arc at radius rho, angle phi and height h: turned about x by
// beta, then about z by alpha, then moved to the centre.
static MY_POINT arc_point(const double center[3], double alpha, double beta, double rho,
                          double phi, double h) {
   const double px = rho * std::cos(phi), py = rho * std::sin(phi), pz = h;
   const double cb = std::cos(beta), sb = std::sin(beta);
   const double qx = px, qy = py * cb - pz * sb, qz = py * sb + pz * cb;
   const double ca = std::cos(alpha), sa = std::sin(alpha);
   return {qx * ca - qy * sa + center[0], qx * sa + qy * ca + center[1], qz + center[2]};
}

void ARC_ELEMENT::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *no_points,
                              int *no_bricks) const {
   const double delta = phi2 - phi1;
   const int    n     = arc_display_sections(delta);
   const double r_in = radius - radial_w / 2.0, r_out = radius + radial_w / 2.0;
   const double h = axial_w / 2.0;
   // (radius, height) of the section's corners, in the order of a brick face.
   const double corner[4][2] = {{r_in, -h}, {r_in, h}, {r_out, h}, {r_out, -h}};
   const int first = *no_points;
   for (int j = 0; j <= n; j++) {
      const double phi = phi1 + j * delta / n;
      for (int c = 0; c < 4; c++)
         points[first + 4 * j + c] = arc_point(center, alpha, beta, corner[c][0], phi, corner[c][1]);
   }
   for (int j = 0; j < n; j++)
      for (int k = 0; k < 8; k++) bricks[*no_bricks + j][k] = first + 4 * j + k;
   *no_points += 4 * (n + 1);
   *no_bricks += n;
}

static void append_brick(const MY_POINT corners[8], MY_POINT *points, _DISPLAY_BRICK *bricks,
                         int *no_points, int *no_bricks) {
   for (int k = 0; k < 8; k++) {
      points[*no_points + k]  = corners[k];
      bricks[*no_bricks][k]   = *no_points + k;
   }
   *no_points += 8;
   *no_bricks += 1;
}

void GENERAL_CURRENT_ELEMENT::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks,
                                          int *no_points, int *no_bricks) const {
   // Signs of w1 and w2 at the four corners of a face.
   static const double sign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
   MY_POINT corners[8];
   for (int face = 0; face < 2; face++) {
      const double *c = face == 0 ? start : end;
      for (int k = 0; k < 4; k++) {
         double p[3];
         for (int i = 0; i < 3; i++) p[i] = c[i] + sign[k][0] * W1[i] + sign[k][1] * W2[i];
         corners[4 * face + k] = {p[0], p[1], p[2]};
      }
   }
   append_brick(corners, points, bricks, no_points, no_bricks);
}

void BRICK_ELEMENT::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *no_points,
                                int *no_bricks) const {
   MY_POINT corners[8];
   for (int k = 0; k < 4; k++) {
      corners[k]     = start_face[k];
      corners[4 + k] = end_face[k];
   }
   append_brick(corners, points, bricks, no_points, no_bricks);
}

void FGENERAL_CURRENT_ELEMENT::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *,
                                           int *) const {
   points[0]    = {start[0], start[1], start[2]};
   points[1]    = {end[0], end[1], end[2]};
   bricks[0][0] = 0;
   bricks[0][1] = 1;
}

void FARC_ELEMENT::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *no_points,
                               int *no_bricks) const {
   const double delta = phi2 - phi1;
   const int    n     = arc_display_sections(delta);
   for (int i = 0; i <= n; i++)
      points[i] = arc_point(center, alpha, beta, radius, phi1 + i * delta / n, 0.0);
   for (int i = 0; i < n; i++) {
      bricks[i][0] = i;
      bricks[i][1] = i + 1;
   }
   *no_points = n + 1;
   *no_bricks = n;
}
