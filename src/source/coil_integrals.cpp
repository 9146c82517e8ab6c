// source/coil_integrals.cpp
// Forces and inductances of the conductors of loops, bars, arcs and meshed
// coils. A loop, bar or arc is cut into divisions; each division is a box
// of local coordinates (u across, v along the height, w along the current)
// whose points and current directions the element's division frame gives.
// The force of a division is the integral of t x B, its share of an
// inductance the integral of A.t, both over the box with the factor that
// turns the box into the conductor's volume times its current. A meshed
// coil integrates J x B and J.A over each brick in its local coordinates.
//
// The integrands are plain functions the Gauss rules call, so the element
// being integrated, the field function and the counts live in this file's
// state, set before each element and read by the integrands: the passes run
// on one thread.
#include "source/coil_integrals.h"

#include <cmath>
#include <vector>

#include "element/adaptive_integration.h"
#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "io/MERIX_post.h"
#include "io/PLOVE_post.h"
#include "io/file_type.h"
#include "json/libZDLOJson.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/b_integration.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/meshed_coil.h"
#include "source/source_fields.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/clock.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// ------------------------------------------------------------- the state

// No pass has set a field: the conductors feel none.
void no_field(const double *, double *B) { B[0] = B[1] = B[2] = 0.0; }

// Both cross-product integrands call this without a null test; setBfunc keeps that valid by
// storing no_field in place of a null pointer.
B_AT_A_POINT           Bfunc = no_field;
// Kept apart from Bfunc because calculate_COIL_forces first points Bfunc at the listed coils and
// needs this one again for its second pass.
B_AT_A_POINT           solution_field = no_field;
// The source whose vector potential the A.t and J.A integrands read. inductance_between sets it
// before any CalcInductance, which does not receive the source as an argument.
const _EXTERNAL_FIELD *integralSource = nullptr;
// Frame of the slot being integrated, replaced by each set_..._parameters call. The brick
// integrands do not use it: they work from the node coordinates.
const _COORDINATE     *coord = &GLOBAL_COORD;

// Bar: start of the present division, its axis step and half-widths.
double        start[3], dz[3];
// These point into the W1 and W2 arrays of the bar itself, so they hold only as long as that bar
// exists.
const double *dx = nullptr, *dy = nullptr;

// Arc or loop: the section, the present division's start angle and span,
// and the arc frame.
double radius, radial_width, axial_width, phi0, dphi;
// The cosines and sines are taken once per element, since arc_point needs them at every Gauss
// point.
double center[3], cosa, sina, cosb, sinb;

// Meshed coil: the brick being integrated.
const _MESHED_COIL_ELEMENT *coil_element = nullptr;

// One count per integrand call. calculate_COIL_forces clears the first and start_inductances the
// second, so each covers one calculation only.
int no_B_evaluation_points = 0;
int no_A_evaluation_points = 0;

// Where a local point (u, v, w) of the present division lies in the slot's
// frame, and the current direction there (its length is the length element
// of w).
typedef void (*DIVISION_POINT)(const double *uvw, double x[3], double t[3]);
// Null until a set_..._parameters function picks bar_point or arc_point; no bar, arc or loop
// integrand may run before that.
DIVISION_POINT division_point = nullptr;

// The local point (1, -1, 0.5) lies at start + W1 - W2 + dz / 2. The direction is the whole step
// dz and not a unit vector, so integrating w from 0 to 1 brings in the division's length.
void bar_point(const double *p, double x[3], double t[3]) {
   for (int k = 0; k < 3; k++) {
      x[k] = start[k] + p[0] * dx[k] + p[1] * dy[k] + p[2] * dz[k];
      t[k] = dz[k];
   }
}

// In the arc's plane, then turned by beta about x and alpha about z.
void arc_point(const double *p, double x[3], double t[3]) {
   // u and v run from -0.5 to 0.5 and multiply full widths: a radius of 1 and a radial width of
   // 0.2 give rho from 0.9 to 1.1.
   const double rho = radius + p[0] * radial_width, h = p[1] * axial_width;
   const double phi = phi0 + p[2] * dphi, c = std::cos(phi), s = std::sin(phi);
   // The tangent has length rho, not 1. The longer path at the outside of the section is thereby
   // weighted correctly, and only the angle step is left for the division's factor.
   const double plane_x[3] = {rho * c, rho * s, h}, plane_t[3] = {-rho * s, rho * c, 0.0};
   // Turns only, without a shift, so that the same steps serve the point and the tangent. The beta
   // turn must come first: the two rotations do not commute.
   const auto turn = [](const double *a, double *out) {
      const double y = a[1] * cosb - a[2] * sinb, z = a[1] * sinb + a[2] * cosb;
      out[0] = a[0] * cosa - y * sina;
      out[1] = a[0] * sina + y * cosa;
      out[2] = z;
   };
   turn(plane_x, x);
   turn(plane_t, t);
   // Only the point is moved to the centre; adding it to the tangent would change the current's
   // direction.
   for (int k = 0; k < 3; k++) x[k] += center[k];
}

// No run of this build moves its coils: the point and direction of a
// conductor are where its card puts them.
void global_point_and_direction(const double *uvw, double xg[3], double tg[3]) {
   // The point and the tangent go through separate conversions because a frame's origin belongs in
   // a position but not in a direction.
   double x[3], t[3];
   division_point(uvw, x, t);
   global_position(coord, x, xg);
   global_vector(coord, t, tg, nullptr);
}

// Gives t x B without the current, which comes in through the division's factor. For t = (0, 0, 1)
// and B = (1, 0, 0) the result is (0, 1, 0).
void JcrossB(double *uvw, double *out) {
   no_B_evaluation_points++;
   double x[3], t[3], B[3];
   global_point_and_direction(uvw, x, t);
   Bfunc(x, B);
   out[0] = t[1] * B[2] - t[2] * B[1];
   out[1] = t[2] * B[0] - t[0] * B[2];
   out[2] = t[0] * B[1] - t[1] * B[0];
}

// The conductor's current is missing here too and comes from the factor in inductance_sum; neither
// place multiplies by a source amplitude.
void JdotA(double *uvw, double *out) {
   no_A_evaluation_points++;
   double x[3], t[3], A[3];
   global_point_and_direction(uvw, x, t);
   A_source_field_at_a_point(integralSource, x, A);
   out[0] = A[0] * t[0] + A[1] * t[1] + A[2] * t[2];
}

// ------------------------------------------------------------- divisions

// How an element is cut: count, box, the factor per unit amplitude, and the
// state of division d.
struct _DIVISIONS {
   // Number of divisions, and so the number of force rows add_forces touches.
   int    count;
   double lo[3], hi[3];
   // Holds the element's current and whatever the box and the tangent do not supply: the angle
   // step for an arc, one quarter for a bar.
   double factor;
   // Must be called for division d before that division is integrated, as it moves the file's
   // state there. brick_box leaves it null, so its result must not go to add_forces or
   // inductance_sum.
   void (*enter)(const _DIVISIONS &divisions, int d);
   double first[3];   // bar: its start; arc: the first angle in first[0]
};

// The start is worked out from the bar's first point each time, not stepped along, so divisions
// may be entered in any order and rounding does not build up. A bar from x = 0 to 1 in 4 divisions
// starts division 2 at 0.5.
void enter_bar_division(const _DIVISIONS &D, int d) {
   for (int k = 0; k < 3; k++) start[k] = D.first[k] + d * dz[k];
}
// An arc from 0 to pi/2 in 3 divisions has a step of pi/6, so division 2 starts at pi/3.
void enter_arc_division(const _DIVISIONS &D, int d) { phi0 = D.first[0] + d * dphi; }

// This box has volume 1, which is why the arc factor needs no correction for the section.
const double half_box_lo[3] = {-0.5, -0.5, 0.0}, half_box_hi[3] = {0.5, 0.5, 1.0};
// For bars: W1 and W2 are half-widths, so u and v must reach from -1 to 1 to cover the section.
const double unit_box_lo[3] = {-1.0, -1.0, 0.0}, unit_box_hi[3] = {1.0, 1.0, 1.0};

void set_box(_DIVISIONS &D, const double lo[3], const double hi[3]) {
   for (int k = 0; k < 3; k++) D.lo[k] = lo[k], D.hi[k] = hi[k];
}

// Fixes what stays the same over all divisions of an arc or loop. The angles are separate:
// arc_divisions sets dphi and enter_arc_division sets phi0, and arc_point needs all three to have
// run.
void set_arc_frame(const double c[3], double R, double RW, double AW, double alpha, double beta) {
   for (int k = 0; k < 3; k++) center[k] = c[k];
   radius = R, radial_width = RW, axial_width = AW;
   cosa = std::cos(alpha), sina = std::sin(alpha);
   cosb = std::cos(beta), sinb = std::sin(beta);
   division_point = arc_point;
}

// ndiv must be positive, as it divides the span. Check of the factor: 100 A at radius 2 over pi in
// 4 divisions has dphi = pi/4; the tangent's length averages 2 over the box, giving 100 * 2 * pi/4
// = 157 A m, the current times the division's length. A negative span makes dphi negative and so
// reverses the current.
_DIVISIONS arc_divisions(int ndiv, double current, double phi_first, double phi_span) {
   _DIVISIONS D = {};
   D.count = ndiv;
   dphi = phi_span / ndiv;
   set_box(D, half_box_lo, half_box_hi);
   D.factor = current * dphi;
   D.enter = enter_arc_division;
   D.first[0] = phi_first;
   return D;
}

// A loop is an arc over the full turn with no tilt. Zero widths need no special case: all u and v
// then fall on the same point of the circle, and the box's volume of 1 leaves the value unchanged.
_DIVISIONS set_LOOP_parameters(const Z_SYMMETRIC_LOOP *loop, const _FIELD_PARAMETER *slot) {
   coord = slot->coordinate != nullptr ? slot->coordinate : &GLOBAL_COORD;
   const double c[3] = {0.0, 0.0, loop->center_z};
   set_arc_frame(c, loop->radius, loop->radial_width, loop->axial_width, 0.0, 0.0);
   return arc_divisions(slot->NDIV, loop->current, -M_PI, 2.0 * M_PI);
}

_DIVISIONS set_ARC_parameters(const ARC_ELEMENT *arc, const _FIELD_PARAMETER *slot) {
   coord = slot->coordinate != nullptr ? slot->coordinate : &GLOBAL_COORD;
   set_arc_frame(arc->center, arc->radius, arc->radial_w, arc->axial_w, arc->alpha, arc->beta);
   return arc_divisions(slot->NDIV, arc->current, arc->phi1, arc->phi2 - arc->phi1);
}

// Sets the bar state as well as returning the cut, so the result is good only until another
// element is set. With 100 A, length 2 and 4 divisions, the tangent is 0.5 long and integrates to
// 4 * 0.5 = 2 over the box; times 100 / 4 this is 50 A m, the current times the division's length.
_DIVISIONS set_GCE_parameters(const GENERAL_CURRENT_ELEMENT *bar, const _FIELD_PARAMETER *slot) {
   coord = slot->coordinate != nullptr ? slot->coordinate : &GLOBAL_COORD;
   _DIVISIONS D = {};
   D.count = slot->NDIV;
   for (int k = 0; k < 3; k++) {
      // The callers test has_divisions first, so NDIV is never 0 in this division.
      dz[k] = (bar->end[k] - bar->start[k]) / slot->NDIV;
      D.first[k] = bar->start[k];
   }
   dx = bar->W1, dy = bar->W2;
   set_box(D, unit_box_lo, unit_box_hi);
   // u and v over [-1, 1] span the whole section: the box is four times it.
   D.factor = bar->current / 4.0;
   D.enter = enter_bar_division;
   division_point = bar_point;
   return D;
}

// A direction of no Gauss points would integrate to 0 without a word: it
// takes the midpoint instead. Counts past the largest tabulated rule take
// that rule.
const int largest_rule = 12;
// Thus 0 gives 1 point, 5 stays 5 and 20 becomes 12.
int points_of(int n) { return n < 1 ? 1 : n > largest_rule ? largest_rule : n; }

// Used only by the nested rule, that is when INT_Z is 0; with fixed Gauss points along the current
// these values have no effect.
struct _ACCURACY {
   double eps;
   int    levels;
};
const _ACCURACY force_accuracy = {1e-6, 7}, inductance_accuracy = {1e-4, 6};

// INT_X x INT_Y x INT_Z Gauss points, or with INT_Z 0 the nested rules
// along the current.
void integrate_division(int n, GAUSS_POINT_INTEGRAND f, const _DIVISIONS &D,
                        const _FIELD_PARAMETER *slot, const _ACCURACY &accuracy, double *result) {
   // The two section directions use fixed rules in both cases; only the direction of the current
   // can be adaptive.
   const int nx = points_of(slot->INT_X), ny = points_of(slot->INT_Y);
   // The test must use the raw INT_Z, because points_of would turn 0 into 1 and the nested rule
   // would never be chosen. A negative INT_Z therefore gets the fixed rule with one point.
   if (slot->INT_Z != 0)
      gauss_3D_integration(n, f, D.lo, D.hi, nx, ny, points_of(slot->INT_Z), result);
   else
      gauss_2D_adaptive_1D_integration(n, f, D.lo, D.hi, accuracy.eps, accuracy.levels, nx, ny,
                                       result);
}

// Adds to the rows and never clears them, which lets two passes with different fields build up one
// total. The caller zeroes them beforehand and provides at least D.count rows.
void add_forces(const _DIVISIONS &D, const _FIELD_PARAMETER *slot, double amplitude,
                VECTOR *rows) {
   for (int d = 0; d < D.count; d++) {
      D.enter(D, d);
      double F[3];
      integrate_division(3, JcrossB, D, slot, force_accuracy, F);
      const double scale = D.factor * amplitude;
      rows[d].x += scale * F[0];
      rows[d].y += scale * F[1];
      rows[d].z += scale * F[2];
   }
}

// All divisions are equally long and share one factor, so it is applied once to the finished sum.
double inductance_sum(const _DIVISIONS &D, const _FIELD_PARAMETER *slot) {
   double sum = 0.0;
   for (int d = 0; d < D.count; d++) {
      D.enter(D, d);
      double value;
      integrate_division(1, JdotA, D, slot, inductance_accuracy, &value);
      sum += value;
   }
   return sum * D.factor;
}

// Stands before each set_..._parameters call, which would otherwise read a null slot or divide by
// zero. A false result means no force and an inductance of 0.
bool has_divisions(const _FIELD_PARAMETER *slot) { return slot != nullptr && slot->NDIV > 0; }

// A brick's volume element at a local point, its global position and its
// current density. A left-handed brick has a negative Jacobian: its volume
// is the magnitude.
const double *brick_point(const double *uvw, double x[3], double *volume) {
   // The caller must have pointed coil_element at a brick; nothing here checks it.
   const _V_ELEMENT *e = coil_element->element;
   double coordinates[8][3], dN[8][3], X[3][3];
   for (int k = 0; k < 8; k++) {
      coordinates[k][0] = e->nodes[k]->x;
      coordinates[k][1] = e->nodes[k]->y;
      coordinates[k][2] = e->nodes[k]->z;
   }
   // The gradients belong to the local point, so the Jacobian is found anew at each Gauss point;
   // in a distorted brick it varies from point to point.
   e->type->local_gradients_fn(uvw[0], uvw[1], uvw[2], dN);
   *volume = std::fabs(v_jacobian_of_coordinates(8, coordinates, dN, X));
   global_position_in_v_element(e, uvw[0], uvw[1], uvw[2], x);
   return current_density_at(coil_element, uvw[0], uvw[1], uvw[2]);
}

// J is a current density, so the product with the volume element is already a force and needs no
// further factor, unlike t x B of a bar or arc.
void JcrossB_MESHED_COIL(double *uvw, double *out) {
   no_B_evaluation_points++;
   double x[3], volume, B[3];
   const double *J = brick_point(uvw, x, &volume);
   Bfunc(x, B);
   out[0] = (J[1] * B[2] - J[2] * B[1]) * volume;
   out[1] = (J[2] * B[0] - J[0] * B[2]) * volume;
   out[2] = (J[0] * B[1] - J[1] * B[0]) * volume;
}

// The volume element and J together hold the conductor's volume and current, so the bricks' values
// can be summed as they are.
void JdotA_MESHED_COIL(double *uvw, double *out) {
   no_A_evaluation_points++;
   double x[3], volume, A[3];
   const double *J = brick_point(uvw, x, &volume);
   A_source_field_at_a_point(integralSource, x, A);
   out[0] = (A[0] * J[0] + A[1] * J[1] + A[2] * J[2]) * volume;
}

const double brick_lo[3] = {-1.0, -1.0, -1.0}, brick_hi[3] = {1.0, 1.0, 1.0};

// Serves only to hand the box to integrate_division. It is the same for all bricks, since the
// brick itself is chosen through coil_element.
_DIVISIONS brick_box() {
   _DIVISIONS D = {};
   D.count = 1;
   set_box(D, brick_lo, brick_hi);
   D.factor = 1.0;
   return D;
}

// One row of the force table, and the same values into the JSON summary.
void print_coil_force_row(FILE *file, const char *kind, int series, int number,
                          const VECTOR *force) {
   // The number is printed as given, so callers pass it counted from 1; the JSON entry uses the
   // same series and number.
   fprintf(file, " %4d  %s%2d  %13.5e   %13.5e  %13.5e\n", series, kind, number, force->x,
           force->y, force->z);
   std::vector<double> values = {force->x, force->y, force->z};
   _addZDLOJson_TagIDID2Vec("COIL_FORCE", series, number, values);
}

}  // namespace

// ------------------------------------------------------------- the classes

void Z_SYMMETRIC_LOOP::CalcForce(const _FIELD_PARAMETER *slot, double amplitude, VECTOR *rows) {
   // The test has to come first. The arguments are evaluated before add_forces starts, so the
   // loop's state is in place when the first division is entered.
   if (has_divisions(slot)) add_forces(set_LOOP_parameters(this, slot), slot, amplitude, rows);
}
void GENERAL_CURRENT_ELEMENT::CalcForce(const _FIELD_PARAMETER *slot, double amplitude,
                                        VECTOR *rows) {
   if (has_divisions(slot)) add_forces(set_GCE_parameters(this, slot), slot, amplitude, rows);
}
void ARC_ELEMENT::CalcForce(const _FIELD_PARAMETER *slot, double amplitude, VECTOR *rows) {
   if (has_divisions(slot)) add_forces(set_ARC_parameters(this, slot), slot, amplitude, rows);
}

double Z_SYMMETRIC_LOOP::CalcInductance(const _FIELD_PARAMETER *slot) {
   return has_divisions(slot) ? inductance_sum(set_LOOP_parameters(this, slot), slot) : 0.0;
}
double GENERAL_CURRENT_ELEMENT::CalcInductance(const _FIELD_PARAMETER *slot) {
   return has_divisions(slot) ? inductance_sum(set_GCE_parameters(this, slot), slot) : 0.0;
}
double ARC_ELEMENT::CalcInductance(const _FIELD_PARAMETER *slot) {
   return has_divisions(slot) ? inductance_sum(set_ARC_parameters(this, slot), slot) : 0.0;
}


void Z_SYMMETRIC_LOOP::PrintForce(FILE *file, int series, int division,
                                  const VECTOR *force) const {
   // Divisions count from 0 in the code and from 1 in the table.
   print_coil_force_row(file, "LOOP", series, division + 1, force);
}
void GENERAL_CURRENT_ELEMENT::PrintForce(FILE *file, int series, int division,
                                         const VECTOR *force) const {
   // The kind is padded to four characters so that the columns line up with those of LOOP and
   // MESH.
   print_coil_force_row(file, "GCE ", series, division + 1, force);
}
void ARC_ELEMENT::PrintForce(FILE *file, int series, int division, const VECTOR *force) const {
   print_coil_force_row(file, "ARC ", series, division + 1, force);
}

// A meshed coil has one row per brick, whatever its divisions.
void MESHED_COIL::CalcForce(const _FIELD_PARAMETER *slot, double amplitude, VECTOR *rows) {
   // NDIV only switches the integration on here; its size does not matter, while INT_X, INT_Y and
   // INT_Z still set the points within each brick.
   if (!has_divisions(slot)) return;
   const _DIVISIONS D = brick_box();
   for (int e = 0; e < no_elems; e++) {
      // Must precede the integration: the integrand has no argument that tells it which brick it
      // is in.
      coil_element = &elems[e];
      double F[3];
      integrate_division(3, JcrossB_MESHED_COIL, D, slot, force_accuracy, F);
      rows[e].x += amplitude * F[0];
      rows[e].y += amplitude * F[1];
      rows[e].z += amplitude * F[2];
   }
}

// Like the other inductances, this takes A from integralSource, which must be set beforehand.
double MESHED_COIL::CalcInductance(const _FIELD_PARAMETER *slot) {
   if (!has_divisions(slot)) return 0.0;
   const _DIVISIONS D = brick_box();
   double sum = 0.0;
   for (int e = 0; e < no_elems; e++) {
      coil_element = &elems[e];
      double value;
      integrate_division(1, JdotA_MESHED_COIL, D, slot, inductance_accuracy, &value);
      sum += value;
   }
   return sum;
}

// Prints all rows of the coil in one call, so force must point at the coil's first row and the
// caller must not repeat the call per division.
void MESHED_COIL::PrintForce(FILE *file, int series, int, const VECTOR *force) const {
   for (int e = 0; e < no_elems; e++) print_coil_force_row(file, "MESH", series, e + 1, &force[e]);
}

// ------------------------------------------------------------- the table

namespace {

bool divided_kind(int kind) {
   return kind == LOOP_KIND || kind == GCE_KIND || kind == ARC_KIND || kind == RECT_KIND ||
          kind == RACE_KIND;
}

// The cast is unchecked: use it only for a slot whose kind is MESH_KIND.
int meshed_coil_rows(const _FIELD_PARAMETER &slot) {
   return static_cast<const MESHED_COIL *>(slot.type)->no_elems;
}

// Valid only for a source of type COIL_SOURCE, which callers establish first because the cast
// cannot tell.
_EXTERNAL_FIELD *external_of(const _FIELD_SOURCE &source) {
   return static_cast<_EXTERNAL_FIELD *>(source.field);
}

// visit(source, slot, kind, first row, rows) for every slot that has force
// rows, in row order.
template <typename VISIT>
void for_each_force_slot(VISIT visit) {
   // The force pass, the table and the output file all find their rows through this one walk, so
   // they agree on which row belongs to which division. A bar of 4 divisions, a meshed coil of 10
   // bricks and an arc of 3 start at rows 0, 4 and 14.
   int cursor = 0;
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (source.source_type != COIL_SOURCE) continue;
      const _EXTERNAL_FIELD *external = external_of(source);
      for (int i = 0; i < external->no_elements; i++) {
         const _FIELD_PARAMETER &slot = external->field[i];
         const int kind = external->field_ids[i];
         // An element that only makes a field takes no rows, and the cursor does not move for it.
         if (slot.NDIV == 0) continue;
         int rows = 0;
         if (divided_kind(kind)) rows = slot.NDIV;
         else if (kind == MESH_KIND) rows = meshed_coil_rows(slot);
         else continue;
         visit(source, slot, kind, cursor, rows);
         cursor += rows;
      }
   }
}

// The field of the coils the B-integration card lists, at their present
// amplitudes.
void listed_coils_B(const double *point, double *B) {
   // The result is overwritten, so with no matching source the field is zero.
   B[0] = B[1] = B[2] = 0.0;
   const _B_INTEGRATION_POINTS &b = B_integration_points;
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (source.source_type != COIL_SOURCE ||
          !int_included(b.no_coil_series, b.coil_series, source.series_no))
         continue;
      double b_source[3];
      B_source_field_at_a_point(external_of(source), point, b_source);
      for (int k = 0; k < 3; k++) B[k] += source.amplitude * b_source[k];
   }
}

// Bfunc must be set beforehand. Each slot gets a pointer to its own first row and adds to what an
// earlier pass left there.
void force_pass(VECTOR *rows) {
   for_each_force_slot([&](const _FIELD_SOURCE &source, const _FIELD_PARAMETER &slot, int,
                           int first, int) {
      integralSource = external_of(source);
      slot.type->CalcForce(&slot, source.amplitude, rows + first);
   });
}

void print_force_table(const VECTOR *rows) {
   FILE *out = ffile_print_out->stream;
   fputs("*** COIL Forces ****************************************************************"
         "************************\n",
         out);
   fputs("  Ser. Type Div.    Fx(N)          Fy(N)          Fz(N)\n", out);
   for_each_force_slot([&](const _FIELD_SOURCE &source, const _FIELD_PARAMETER &slot, int kind,
                           int first, int count) {
      // A meshed coil prints its own block of rows; going through the loop below would print the
      // block once per brick.
      if (kind == MESH_KIND) {
         slot.type->PrintForce(out, source.series_no, 0, rows + first);
         return;
      }
      for (int d = 0; d < count; d++)
         slot.type->PrintForce(out, source.series_no, d, rows + first + d);
   });
   fputc('\n', out);
}

}  // namespace

void setBfunc(B_AT_A_POINT function) { Bfunc = function != nullptr ? function : no_field; }

// Takes effect in the second pass of the next calculate_COIL_forces; a null function makes that
// pass add nothing.
void set_solution_field_of_COIL_forces(B_AT_A_POINT function) {
   solution_field = function != nullptr ? function : no_field;
}

int COIL_force_evaluation_points() { return no_B_evaluation_points; }
int COIL_inductance_evaluation_points() { return no_A_evaluation_points; }

// Never smaller than the number of rows for_each_force_slot visits, but it can be larger: it also
// counts the bricks of a meshed coil with NDIV 0 and the divisions of kinds that have no force
// rows.
int count_COIL_integral_elements() {
   int count = 0;
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (source.source_type != COIL_SOURCE) continue;
      const _EXTERNAL_FIELD *external = external_of(source);
      for (int i = 0; i < external->no_elements; i++)
         count += external->field_ids[i] == MESH_KIND ? meshed_coil_rows(external->field[i])
                                                      : external->field[i].NDIV;
   }
   return count;
}

// forces must hold three doubles for each element counted by count_COIL_integral_elements. Each
// row ends as the sum of two passes, one in the field of the listed coils and one in the solution
// field.
void calculate_COIL_forces(double *forces) {
   _StopWatch *watch = createStopWatch();
   startWatch(watch);
   no_B_evaluation_points = 0;
   VECTOR *rows = reinterpret_cast<VECTOR *>(forces);
   const int count = count_COIL_integral_elements();
   // Cleared once, before both passes; clearing between them would lose the listed coils' part.
   for (int r = 0; r < count; r++) rows[r] = VECTOR{0.0, 0.0, 0.0};

   setBfunc(listed_coils_B);
   force_pass(rows);

   GAUSS *one_point = nullptr;
   // The one-point rule is installed only after the first pass, so it is in force for the solution
   // field alone.
   if (B_integration_points.integ_opt == 1) {
      one_point = create_gauss(1, 1, 1);
      set_gauss(one_point);
   }
   setBfunc(solution_field);
   force_pass(rows);
   // The one-point rule is freed here, so the global rule has to be installed again before
   // anything else integrates.
   if (one_point != nullptr) {
      free_gauss(one_point);
      set_gauss(global_gauss);
   }

   // Printed after the second pass, when the rows hold the full forces.
   print_force_table(rows);
   stopWatch(watch);
   fprintf(ffile_check->stream,
           "*** Time for force calculation %15.5e (sec) , Evaluation points: %d ***\n",
           getUserTime(watch), no_B_evaluation_points);
   FREE(&watch, "StopWatch");
}

namespace {
enum { PLOVE_FORMAT = 4, MERIX_FORMAT = 6, HDF5_FORMAT = 100 };
enum { COIL_FORCE_KIND = 105, ELEMENT_FORCES = 6 };
}  // namespace

// Expects the rows calculate_COIL_forces filled, with the sources and their slots unchanged since
// then, because the rows are found again by position.
void output_MESHED_COIL_force(double *forces, FILE *stream, int step, double time) {
   const _FILE_TYPE &t = output_file_type;
   const VECTOR     *rows = reinterpret_cast<const VECTOR *>(forces);
   if (post_data_file == HDF5_FORMAT) t.write_file_header(stream, COIL_FORCE_KIND);
   t.set_stored_area(count_COIL_integral_elements(), 4, 0, 0, 1, 0);
   if (post_data_file == MERIX_FORMAT) MERIX_write_step_header(stream, step, time);
   t.write_step(stream, step, ELEMENT_FORCES, time);
   t.write_eval_header(stream, step, ELEMENT_FORCES, time, "ELEMENT - FX, FY, FZ, |F| _ JXB", 4);
   for_each_force_slot([&](const _FIELD_SOURCE &, const _FIELD_PARAMETER &slot, int kind,
                           int first, int count) {
      // Only bricks are written, but the walk still passes over the other slots so that first
      // stays right.
      if (kind != MESH_KIND) return;
      const MESHED_COIL *coil = static_cast<const MESHED_COIL *>(slot.type);
      for (int k = 0; k < count; k++) {
         const VECTOR &F = rows[first + k];
         // The fourth value is the magnitude: a force of (3, 4, 0) gives 5.
         double values[4] = {F.x, F.y, F.z, std::sqrt(F.x * F.x + F.y * F.y + F.z * F.z)};
         // Bricks without force are left out, so the file can hold fewer entries than the count
         // announced above.
         if (values[3] == 0.0) continue;
         t.write_eval_data(stream, coil->elems[k].element->number, 4, values, 8);
      }
   });
   t.write_terminator2(stream);
   if (post_data_file == PLOVE_FORMAT) PLOVE_force_J_B(stream, time);
   else t.post_data_output(stream, step, "LFOR", 60, 2, time);
   if (post_data_file == MERIX_FORMAT) MERIX_write_step_end(stream);
   fflush(stream);
}

// ------------------------------------------------------------- inductances

namespace {

bool integrated_kind(int kind) { return divided_kind(kind) || kind == MESH_KIND; }

// The sum over the integrated slots of `conductor` of J.A of `field`, with
// the partial terms in "check" under the printed series numbers.
double inductance_between(const _FIELD_SOURCE &conductor, const _FIELD_SOURCE &field,
                          int shown_from, int shown_to) {
   // The roles are not interchangeable: field supplies A through this pointer, while conductor
   // supplies the volumes and currents integrated over.
   integralSource = external_of(field);
   const _EXTERNAL_FIELD *external = external_of(conductor);
   double sum = 0.0;
   for (int i = 0; i < external->no_elements; i++) {
      _FIELD_PARAMETER &slot = external->field[i];
      if (slot.NDIV == 0 || !integrated_kind(external->field_ids[i])) continue;
      const double term = slot.type->CalcInductance(&slot);
      // A zero term would not change the sum; skipping it only keeps its line out of "check".
      if (term == 0.0) continue;
      fprintf(ffile_check->stream,
              "*  Partial inductance from Ser. %d to Ser. %d coil %d = %15.5e\n", shown_from,
              shown_to, i, term);
      fflush(ffile_check->stream);
      sum += term;
   }
   return sum;
}

// Only the lowest two bits count: regions 1 and 5 are the same (5 & 3 = 1), 1 and 2 are not.
bool same_region(const _FIELD_SOURCE &a, const _FIELD_SOURCE &b) {
   return (external_of(a)->potential_region & 3) == (external_of(b)->potential_region & 3);
}

const _MOTION *motion_of(const _FIELD_SOURCE &s) { return external_of(s)->motion; }

// Takes indices from 0 and prints them from 1, unlike inductance_between, whose callers add the 1
// themselves.
void print_inductance(int si, int sj, double value) {
   fprintf(ffile_print_out->stream, "      Series No. %d -- No. %d : %15.5e (H) ***\n", si + 1,
           sj + 1, value);
   fflush(ffile_print_out->stream);
}

// The watch returned must be handed to end_inductances, which stops and frees it.
_StopWatch *start_inductances(const char *heading) {
   _StopWatch *watch = createStopWatch();
   startWatch(watch);
   no_A_evaluation_points = 0;
   fputs(heading, ffile_print_out->stream);
   fflush(ffile_print_out->stream);
   return watch;
}

void end_inductances(_StopWatch *watch) {
   fputc('\n', ffile_print_out->stream);
   stopWatch(watch);
   fprintf(ffile_check->stream,
           "*** Time for Inductunce calculation  %15.5e (sec) , Evaluation points: %d ***\n",
           getUserTime(watch), no_A_evaluation_points);
   FREE(&watch, "StopWatch");
}

}  // namespace

// L is a square matrix by rows, its side the number of all sources and not just of coils: with 3
// sources the pair si = 2, sj = 1 is L[7]. Only the diagonal and the lower triangle are touched,
// and values are added, so the caller decides what L starts from.
void calculate_COIL_inductances(double *L) {
   _StopWatch *watch = start_inductances(
       "\n ************ Inductance between COIL series ***************************\n");
   const int n = field_sources.no_field_sources;
   for (int si = 0; si < n; si++) {
      const _FIELD_SOURCE &a = field_sources.data[si];
      if (a.source_type != COIL_SOURCE) continue;
      for (int sj = 0; sj <= si; sj++) {
         const _FIELD_SOURCE &b = field_sources.data[sj];
         if (b.source_type != COIL_SOURCE || !same_region(a, b)) continue;
         // The inductance of a pair is the same from either side, so which of the two is
         // integrated over matters only when one has no integrated conductor.
         double value = inductance_between(a, b, si + 1, sj + 1);
         // A source with no integrated conductor is seen from the other one.
         if (si != sj && value == 0.0) value = inductance_between(b, a, sj + 1, si + 1);
         value *= region_multi;
         print_inductance(si, sj, value);
         L[si * n + sj] += value;
      }
   }
   end_inductances(watch);
}

// Assigns where calculate_COIL_inductances adds, and leaves the diagonal alone: motion does not
// alter a coil's inductance with itself.
void calculate_COIL_mutual_inductances(double *L) {
   _StopWatch *watch = start_inductances(
       "\n ************ Mutual Inductance between COIL series ***************************\n");
   const int n = field_sources.no_field_sources;
   for (int si = 1; si < n; si++) {
      const _FIELD_SOURCE &a = field_sources.data[si];
      if (a.source_type != COIL_SOURCE) continue;
      for (int sj = 0; sj < si; sj++) {
         const _FIELD_SOURCE &b = field_sources.data[sj];
         if (b.source_type != COIL_SOURCE) continue;
         if (!same_region(a, b)) {
            // An entry may hold a value from before, so it is cleared here and not just skipped.
            L[si * n + sj] = 0.0;
            continue;
         }
         // Two sources with the same motion, or both with none, keep their relative position, so
         // the value already in L stands.
         if (motion_of(a) == motion_of(b)) continue;
         // If b has a motion, the integral runs over the conductors of a in the potential of b;
         // otherwise it runs over those of b.
         double value = motion_of(b) != nullptr ? inductance_between(a, b, si + 1, sj + 1)
                                                : inductance_between(b, a, sj + 1, si + 1);
         if (value == 0.0) value = inductance_between(b, a, sj + 1, si + 1);
         value *= region_multi;
         print_inductance(si, sj, value);
         L[si * n + sj] = value;
      }
   }
   end_inductances(watch);
}

// ------------------------------------------------------------- the file

_FFILE *ffile_coil_inductances = nullptr;

namespace {
// The full square is stored, including the upper triangle. The conversion comes before the product
// because 50000 sources would give 2.5e9, more than a 32-bit int holds.
unsigned long matrix_size() {
   const unsigned long n = (unsigned long)field_sources.no_field_sources;
   return n * n;
}
}  // namespace

void open_coil_inductances_file(int write) {
   if (write) {
      // A repeated call for writing keeps the open file; opening it again with "w" would erase the
      // matrices already written.
      if (ffile_coil_inductances != nullptr) return;
      ffile_coil_inductances = ffile_create("coil_inductances", BINARY_FILE);
      ffile_open(ffile_coil_inductances, "w");
      return;
   }
   if (ffile_coil_inductances == nullptr)
      ffile_coil_inductances = ffile_create("coil_inductances", BINARY_FILE);
   ffile_open(ffile_coil_inductances, "r");
}

// Each call adds one matrix, and the file holds no step number: reading has to follow the order of
// writing.
void write_coil_inductances_file(const double *L) {
   if (ffile_coil_inductances == nullptr || calculate_COIL_inductance == 0) return;
   blocked_write(L, sizeof(double), matrix_size(), ffile_coil_inductances);
}

// When there is no file or no inductance is asked for, L is left as it was. A read that yields
// nothing ends the run, since later steps would otherwise use stale values.
void read_coil_inductances_file(double *L) {
   if (ffile_coil_inductances == nullptr || calculate_COIL_inductance == 0) return;
   if (blocked_read(L, sizeof(double), matrix_size(), ffile_coil_inductances) <= 0)
      stop_damaged_file("coil_inductances", "it holds fewer matrices than the run has steps");
}

// The file record is kept after closing, so open_coil_inductances_file can open the same file for
// reading.
void close_coil_inductances_file() {
   if (ffile_coil_inductances != nullptr) ffile_close(ffile_coil_inductances);
}

// Keeps a copy of the present inductances that later changes to the matrix do not reach. With no
// matrix the copy is all zeros, so self_inductances always has its full size afterwards.
void set_air_core_coil_inductances() {
   const unsigned long size = matrix_size();
   double *copy = real_allocate(size, "field_sources.self_inductances");
   for (unsigned long k = 0; k < size; k++)
      copy[k] = field_sources.inductance != nullptr ? field_sources.inductance[k] : 0.0;
   // The previous copy is released only once the new one is filled, and field_sources then owns
   // the new array.
   FREE(&field_sources.self_inductances, "field_sources.self_inductances");
   field_sources.self_inductances = copy;
}
