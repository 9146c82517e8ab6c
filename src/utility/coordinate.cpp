// utility/coordinate.cpp
// Local coordinate systems: the COORDINATE block, the table it fills, the
// lookup by id, the transforms and the constructors from a direction. The
// vector and tensor transforms each have one kernel over a local basis, fed
// either the system's axes or the cylindrical basis at a point, so the
// cartesian and the cylindrical forms cannot drift apart. Axes are made unit
// through a scaled length, so an axis given in huge or tiny numbers neither
// overflows nor underflows on the way.
#include "utility/coordinate.h"

#include <cfloat>
#include <cmath>

#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/strings.h"

const _COORDINATE GLOBAL_COORD = {
   0, COORDINATE_GLOBAL, 0.0, 0.0, 0.0, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
};

// The declared systems in the order of the block; filled once, never freed,
// since users keep plain pointers into it.
static _COORDINATE *coordinates    = nullptr;
static int          no_coordinates = 0;

// ---- 3-vectors -------------------------------------------------------------

static inline double dot(const double *a, const double *b) {
   return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static inline void copy3(const double *from, double *to) {
   const double x = from[0], y = from[1], z = from[2];
   to[0] = x, to[1] = y, to[2] = z;
}

// out = a x b; out must be neither a nor b.
static inline void cross(const double *a, const double *b, double *out) {
   out[0] = a[1] * b[2] - a[2] * b[1];
   out[1] = a[2] * b[0] - a[0] * b[2];
   out[2] = a[0] * b[1] - a[1] * b[0];
}

static bool is_finite3(const double *v) {
   return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

static double largest_magnitude(const double *v) {
   return std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
}

// unit = v / |v|, with v first scaled by its largest component so that the
// squares neither overflow nor vanish. False for a zero or non-finite v.
static bool unit_direction(const double *v, double *unit) {
   if (!is_finite3(v)) return false;
   const double scale = largest_magnitude(v);
   if (scale == 0.0) return false;
   const double w[3] = {v[0] / scale, v[1] / scale, v[2] / scale};
   const double length = std::sqrt(dot(w, w));
   for (int k = 0; k < 3; k++) unit[k] = w[k] / length;
   return true;
}

// v -= (v.axis) axis for a unit axis.
static void remove_component(double *v, const double *axis) {
   const double along = dot(v, axis);
   for (int k = 0; k < 3; k++) v[k] -= along * axis[k];
}

// The x axis from a seed and the unit z axis: the seed's part perpendicular to
// z, made unit. The projection is taken twice: when the seed lies close to z
// the first pass cancels most digits and leaves a part along z of the order of
// the rounding divided by the perpendicular part, which the second removes.
// False when the perpendicular part is not above min_fraction of the seed.
static bool perpendicular_x_axis(const double *seed, const double *ez, double min_fraction,
                                 double *ex) {
   const double scale = largest_magnitude(seed);
   if (scale == 0.0) return false;
   double x[3] = {seed[0] / scale, seed[1] / scale, seed[2] / scale};
   const double seed_length = std::sqrt(dot(x, x));
   remove_component(x, ez);
   if (!(std::sqrt(dot(x, x)) > min_fraction * seed_length)) return false;
   remove_component(x, ez);
   return unit_direction(x, ex);
}

// ---- the local basis at a point --------------------------------------------

// cos and sin of the cylindrical angle of the global point P: from the local
// cartesian x', y' alone, without a trigonometric call. On the axis the angle
// is 0. A radius whose square would vanish or overflow is taken scaled.
static inline void cylinder_angle(const _COORDINATE *S, const double *P, double *c, double *s) {
   const double d[3] = {P[0] - S->X0, P[1] - S->Y0, P[2] - S->Z0};
   double       x = dot(d, S->EX), y = dot(d, S->EY);
   const double rho2 = x * x + y * y;
   if (!(rho2 >= DBL_MIN && rho2 <= DBL_MAX)) {
      if (x == 0.0 && y == 0.0) {
         *c = 1.0, *s = 0.0;
         return;
      }
      const double scale = std::fmax(std::fabs(x), std::fabs(y));
      x /= scale, y /= scale;
      const double rho = std::sqrt(x * x + y * y);
      *c = x / rho, *s = y / rho;
      return;
   }
   const double inverse_rho = 1.0 / std::sqrt(rho2);
   *c = x * inverse_rho, *s = y * inverse_rho;
}

// e_r and e_t of a cylindrical system at the global point P.
static inline void cylinder_basis(const _COORDINATE *S, const double *P, double *e_r, double *e_t) {
   double c, s;
   cylinder_angle(S, P, &c, &s);
   for (int k = 0; k < 3; k++) {
      e_r[k] = c * S->EX[k] + s * S->EY[k];
      e_t[k] = -s * S->EX[k] + c * S->EY[k];
   }
}

// The kernels below take the local basis as three unit vectors in global
// components: the system's own axes, or e_r, e_t, e_z at a point. They read
// the axes in place rather than copying them, which keeps the cartesian path
// free of stack traffic.

static inline void components_on(const double *v, const double *e0, const double *e1,
                                 const double *e2, double *out) {
   const double x = dot(v, e0), y = dot(v, e1), z = dot(v, e2);
   out[0] = x, out[1] = y, out[2] = z;
}

static inline void combination_of(const double *v, const double *e0, const double *e1,
                                  const double *e2, double *out) {
   const double a = v[0], b = v[1], c = v[2];
   for (int k = 0; k < 3; k++) out[k] = a * e0[k] + b * e1[k] + c * e2[k];
}

// Tg = R Tl R^T with R's columns e0, e1, e2.
static inline void tensor_on(const double Tl[3][3], const double *e0, const double *e1,
                             const double *e2, double Tg[3][3]) {
   double TlRt[3][3];   // Tl R^T
   for (int j = 0; j < 3; j++)
      for (int b = 0; b < 3; b++)
         TlRt[j][b] = Tl[j][0] * e0[b] + Tl[j][1] * e1[b] + Tl[j][2] * e2[b];
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
         Tg[a][b] = e0[a] * TlRt[0][b] + e1[a] * TlRt[1][b] + e2[a] * TlRt[2][b];
}

static inline bool uses_point(const _COORDINATE *S, const double *P) {
   return S->TYPE == COORDINATE_CYLINDRICAL && P != nullptr;
}

// (x', y', z') of the global point P, whatever the TYPE. out may be P.
static inline void cartesian_coordinates(const _COORDINATE *S, const double *P, double *out) {
   const double d[3] = {P[0] - S->X0, P[1] - S->Y0, P[2] - S->Z0};
   out[0] = dot(d, S->EX);
   out[1] = dot(d, S->EY);
   out[2] = dot(d, S->EZ);
}

// O + p[0] EX + p[1] EY + p[2] EZ, whatever the TYPE. out may be p.
static inline void cartesian_point(const _COORDINATE *S, const double *p, double *out) {
   const double a = p[0], b = p[1], c = p[2];
   out[0] = S->X0 + a * S->EX[0] + b * S->EY[0] + c * S->EZ[0];
   out[1] = S->Y0 + a * S->EX[1] + b * S->EY[1] + c * S->EZ[1];
   out[2] = S->Z0 + a * S->EX[2] + b * S->EY[2] + c * S->EZ[2];
}

// ---- transforms ----------------------------------------------------------------

void local_vector(const _COORDINATE *S, const double *v, double *out, const double *P) {
   if (S->TYPE == COORDINATE_GLOBAL) {
      copy3(v, out);
   } else if (uses_point(S, P)) {
      double e_r[3], e_t[3];
      cylinder_basis(S, P, e_r, e_t);
      components_on(v, e_r, e_t, S->EZ, out);
   } else {
      components_on(v, S->EX, S->EY, S->EZ, out);
   }
}

void global_vector(const _COORDINATE *S, const double *v, double *out, const double *P) {
   if (S == nullptr || S->TYPE == COORDINATE_GLOBAL) {
      copy3(v, out);
   } else if (uses_point(S, P)) {
      double e_r[3], e_t[3];
      cylinder_basis(S, P, e_r, e_t);
      combination_of(v, e_r, e_t, S->EZ, out);
   } else {
      combination_of(v, S->EX, S->EY, S->EZ, out);
   }
}

void global_position(const _COORDINATE *S, const double *p, double *out) {
   if (S->TYPE == COORDINATE_GLOBAL) copy3(p, out);
   else cartesian_point(S, p, out);
}

void local_position(const _COORDINATE *S, const double *P, double *out) {
   if (S->TYPE == COORDINATE_GLOBAL) copy3(P, out);
   else cartesian_coordinates(S, P, out);
}

void global_matrix(const _COORDINATE *S, const double Tl[3][3], double Tg[3][3], const double *P) {
   if (S->TYPE == COORDINATE_GLOBAL) {
      for (int i = 0; i < 3; i++) copy3(Tl[i], Tg[i]);
   } else if (uses_point(S, P)) {
      double e_r[3], e_t[3];
      cylinder_basis(S, P, e_r, e_t);
      tensor_on(Tl, e_r, e_t, S->EZ, Tg);
   } else {
      tensor_on(Tl, S->EX, S->EY, S->EZ, Tg);
   }
}

void translate_xyz_to_rtz(const _COORDINATE *S, double *p) {
   double local[3];
   cartesian_coordinates(S, p, local);
   const double r = std::hypot(local[0], local[1]);
   p[0] = r;
   p[1] = r == 0.0 ? 0.0 : std::atan2(local[1], local[0]);   // atan2(0, -0) would give pi
   p[2] = local[2];
}

void translate_rtz_to_xyz(const _COORDINATE *S, double *p) {
   const double local[3] = {p[0] * std::cos(p[1]), p[0] * std::sin(p[1]), p[2]};
   cartesian_point(S, local, p);
}

// ---- systems from a direction ------------------------------------------------------

// EX from the z axis (a, b, c): in the x-z plane when the axis leans toward z,
// else in the x-y plane. An axis along z that is shorter than the unit
// direction callers pass also takes the x-z plane, which has a length there.
static void x_axis_of_direction(const double *ez, double *ex) {
   const double a = ez[0], b = ez[1], c = ez[2];
   if (c < -0.5 || c > 0.5 || (a == 0.0 && b == 0.0)) {
      const double length = std::sqrt(c * c + a * a);
      ex[0] = c / length, ex[1] = 0.0, ex[2] = -a / length;
   } else {
      const double length = std::sqrt(b * b + a * a);
      ex[0] = -b / length, ex[1] = a / length, ex[2] = 0.0;
   }
}

void local_coordinate_of_a_direction(const _COORDINATE *S, const double *d, _COORDINATE *R,
                                     const double *P) {
   double ez[3], ex[3], ey[3];
   global_vector(S, d, ez, P);
   x_axis_of_direction(ez, ex);
   cross(ez, ex, ey);
   copy3(ez, R->EZ);
   copy3(ex, R->EX);
   copy3(ey, R->EY);
   R->TYPE = COORDINATE_CARTESIAN;
}

[[noreturn]] static void stop_without_direction(const double *axis) {
   error_message("**** The direction (%g, %g, %g) cannot be the axis of a coordinate system. "
                 "Job stops.\n",
                 axis[0], axis[1], axis[2]);
   EXIT(1);
}

static _COORDINATE *new_coordinate() {
   return static_cast<_COORDINATE *>(CALLOC(1, sizeof(_COORDINATE), "COORDINATE"));
}

const _COORDINATE *to_local_coordinate_of_a_direction(const _COORDINATE *S, const double *d) {
   if (S->TYPE == COORDINATE_CYLINDRICAL) return S;
   double global_d[3], unit[3];
   global_vector(S, d, global_d, nullptr);
   if (!unit_direction(global_d, unit)) stop_without_direction(global_d);
   _COORDINATE *R = new_coordinate();
   local_coordinate_of_a_direction(S, d, R, nullptr);
   R->X0 = S->X0, R->Y0 = S->Y0, R->Z0 = S->Z0;
   return R;
}

const _COORDINATE *create_coordinate_with_z_axis(double x0, double y0, double z0, double nx,
                                                 double ny, double nz) {
   if (x0 == 0.0 && y0 == 0.0 && z0 == 0.0 && nx == 0.0 && ny == 0.0 && nz > 0.0)
      return &GLOBAL_COORD;
   const double axis[3] = {nx, ny, nz};
   double       ez[3], ex[3];
   if (!unit_direction(axis, ez)) stop_without_direction(axis);
   // The seed is never parallel to the axis: y when the axis is along x.
   const double seed[3] = {ez[1] == 0.0 && ez[2] == 0.0 ? 0.0 : 1.0,
                           ez[1] == 0.0 && ez[2] == 0.0 ? 1.0 : 0.0, 0.0};
   if (!perpendicular_x_axis(seed, ez, 0.0, ex)) stop_without_direction(axis);
   _COORDINATE *R = new_coordinate();
   R->X0 = x0, R->Y0 = y0, R->Z0 = z0;
   copy3(ez, R->EZ);
   copy3(ex, R->EX);
   cross(ez, ex, R->EY);
   return R;
}

// ---- the COORDINATE block --------------------------------------------------------

static const char keyword_header[] = "*COORDINATE * NO_COORDINATES *\n";
static const char origin_header[] =
    "*  COORD_ID  *   TYPE      *    X0    *    Y0     *   Z0    *\n";
static const char x_axis_header[] =
    "*                           *    EX_X  *    EX_Y   *   EX_Z  *\n";
static const char z_axis_header[] =
    "*                           *    EZ_X  *    EZ_Y   *   EZ_Z  *\n";

// The keyword goes to STR, which holds any field of a card, so a long keyword
// such as "COORDINATES" is read whole and only its first five letters count.
// Each system takes a card at least: a count beyond the cards left sizes
// nothing (a block cut short inside its systems stops at the card it lacks).
static bool keyword_and_count_valid() {
   return equal_n_string(STR, "COORDINATE", 5) && i1 >= 0 &&
          ZDLIO::cards_ahead_hold(ffile_control_input, i1);
}

// A non-finite origin would turn every point of the system into NaN.
static bool id_and_origin_valid() {
   return i1 >= 1 && (i2 == COORDINATE_CARTESIAN || i2 == COORDINATE_CYLINDRICAL) &&
          std::isfinite(r3) && std::isfinite(r4) && std::isfinite(r5);
}

// The z axis as given, made unit; the x axis kept in the plane of the given x
// and z directions; y = z x x. False when either axis has no direction or the
// x axis is parallel to z within 1e-12 of its length: the plane it should
// span with z is then lost to rounding.
static bool complete_axes(const double *ex_given, const double *ez_given, double *ex, double *ey,
                          double *ez) {
   if (!is_finite3(ex_given) || !unit_direction(ez_given, ez)) return false;
   if (!perpendicular_x_axis(ex_given, ez, 1e-12, ex)) return false;
   cross(ez, ex, ey);
   return true;
}

static void read_one_system(_FFILE *input, _COORDINATE *system) {
   ZDLIO::readInputFile(input, origin_header, "%d %d %lf %lf %lf", id_and_origin_valid, &i1, &i2,
                        &r3, &r4, &r5);
   system->COORD_ID = i1;
   system->TYPE     = i2;
   system->X0 = r3, system->Y0 = r4, system->Z0 = r5;

   ZDLIO::readInputFile(input, x_axis_header, "%lf %lf %lf", &r3, &r4, &r5);
   const double ex_given[3] = {r3, r4, r5};

   // An axis without direction is refused on the z-axis card, where both axes
   // are known.
   double ex[3], ey[3], ez[3];
   ZDLIO::readInputFile(
       input, z_axis_header, "%lf %lf %lf",
       [&] {
          const double ez_given[3] = {r3, r4, r5};
          return complete_axes(ex_given, ez_given, ex, ey, ez);
       },
       &r3, &r4, &r5);
   copy3(ex, system->EX);
   copy3(ey, system->EY);
   copy3(ez, system->EZ);
}

void read_coordinate() {
   _FFILE *input = ffile_control_input;
   ZDLIO::readInputFile(input, keyword_header, "%s %d", keyword_and_count_valid, STR, &i1);
   const int count = i1;
   if (count == 0) return;
   coordinates = static_cast<_COORDINATE *>(CALLOC(count, sizeof(_COORDINATE), "COORDINATE"));
   for (int k = 0; k < count; k++) {
      read_one_system(input, &coordinates[k]);
      no_coordinates = k + 1;
   }
}

const _COORDINATE *coordinate_pointer(int id) {
   if (id == 0) return &GLOBAL_COORD;
   for (int k = 0; k < no_coordinates; k++)
      if (coordinates[k].COORD_ID == id) return &coordinates[k];
   error_message("**** Coordinate ID %d is not found. *******\n", id);
   EXIT(1);
}
