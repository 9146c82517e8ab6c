// source/coil_block.cpp
// The COIL block: option cards, element lines dispatched through the kind
// table, the cards of each element kind with their checks, the division card
// of the "-" keywords and the END card. The coordinate system named by the
// last COORDID card, and the evaluation settings of LINE_APPROX and
// INTEGRAL_METHOD, hold for the whole run: they are never reset between
// sources. The fields of the elements are computed elsewhere; this file only
// fills the elements from their cards.
#include "source/coil_block.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/field_sources.h"
#include "settings/b_integration.h"
#include "source/coil_assembly.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/strings.h"

using ZDLIO::_CARD_CHECK;

namespace {

// Pi / 180. Angles are multiplied by it once their card has passed its check, so 90 becomes about
// 1.5708.
const double degree = 0.017453292519943295;   // rad

// The system the next element line is given in.
const _COORDINATE *current_coordinate = &GLOBAL_COORD;

// Does nothing when no check file is open. The text is written as it stands, with no newline
// added, so headers carry their own and a % in an echoed line is harmless.
void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// A card whose values stand after the keyword on the line already read.
template <typename... DESTINATIONS>
void keyword_line_card(_FFILE *input, const char *header, const char *format, _CARD_CHECK check,
                       DESTINATIONS... destinations) {
   // Header and line are echoed before the values are parsed, so the check file already shows a
   // card that is then refused.
   write_to_check(header);
   write_to_check(ZDLIO::BUF);
   ZDLIO::_setfmt(format);
   // STR takes the keyword itself through the leading %s that the callers' formats begin with, so
   // the destinations match the fields from the second one on. The check runs on values already
   // stored, which is why callers' lambdas can look through the element pointer or at the shared
   // i1 and r1.
   ZDLIO::_readInputFile(input, header, format, check, STR, destinations...);
}

// Components beyond about 1e154 overflow to infinity here, and a NaN component gives NaN. Callers
// that divide by the root have to test for both.
double squared_length(const double v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
// Exact comparison with no tolerance: ends that differ in the last bit count as two points.
bool same_point(const double a[3], const double b[3]) {
   return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
bool positive(double v) { return v > 0.0; }   // a NaN is not

// Shared by the six-value cards of LINE, GCE, ARC and FGCE; each use must pass exactly six double
// destinations.
const char *const six_numbers = "%lf %lf %lf %lf %lf %lf";
const char *const angle_header =
    "*          ALPHA(deg)* BETA(deg) * PHI1(deg)   * PHI2(deg) *\n";

// ------------------------------------------------------------- element steps

COIL_ELEMENT *read_uniform(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *, bool) {
   UNIFORM_FIELD *e = new UNIFORM_FIELD;
   // The cast to unsigned lets one comparison refuse negative values too: -1 becomes a huge number
   // and fails, so only the forms 0, 1 and 2 pass, the ones UNIFORM_FIELD::A_Field tells apart.
   keyword_line_card(input, "*UNIF  *   BX(T)    *    BY(T)   *   BZ(T)    * A_FORM *\n",
                     "%s %lf %lf %lf %d", [e] { return (unsigned)e->A_form <= 2; }, &e->B[0],
                     &e->B[1], &e->B[2], &e->A_form);
   return e;
}

COIL_ELEMENT *read_dipole(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *, bool) {
   DIPOLE_FIELD *e = new DIPOLE_FIELD;
   keyword_line_card(input, "*DIPO   *  DBZDX(T/m) *\n", "%s %lf", ZDLIO::no_check, &e->dBz_dx);
   return e;
}

COIL_ELEMENT *read_line(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *, bool) {
   INFINITE_LINE *e = new INFINITE_LINE;
   keyword_line_card(input, "*LINE    * CURRENT(A) *\n", "%s %lf", ZDLIO::no_check, &e->current);
   // The card has no gauge column, so the value is fixed here; dump_line prints it.
   e->A_gauge = 0;
   // DX, DY, DZ go to a local vector because the element stores only the unit direction. The sum
   // is filled inside the check and used again after it for the division.
   double d[3], sum = 0.0;
   // An infinite sum would give a direction of NaNs.
   ZDLIO::readInputFile(
       input, "*            X0(m)    *  Y0(m)  *  Z0(m)   *   DX   *   DY   *   DZ    *\n",
       six_numbers,
       [&] {
          // A zero vector fails the first test and so does a NaN, since a comparison with NaN is
          // false.
          sum = squared_length(d);
          return sum > 0.0 && std::isfinite(sum);
       },
       &e->point[0], &e->point[1], &e->point[2], &d[0], &d[1], &d[2]);
   // A direction card of 3 4 0 gives sum 25 and the unit vector 0.6 0.8 0. The field formulas of
   // INFINITE_LINE rely on unit length.
   for (int k = 0; k < 3; k++) e->direction[k] = d[k] / std::sqrt(sum);
   return e;
}

// LOOP- with a division of 0 or 1 is cut into twelve.
COIL_ELEMENT *read_loop(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *slot, bool variant) {
   Z_SYMMETRIC_LOOP *e = new Z_SYMMETRIC_LOOP;
   // Zero widths are allowed, unlike a zero radius: with either width 0 the field methods treat
   // the loop as a filament and take the filament kernel.
   keyword_line_card(
       input, "*LOOP  * CURRENT(A) * RADIUS(m)* CENTER_Z(m)* RADIAL_W(m)*  AXIAL_W(m) *\n",
       "%s %lf %lf %lf %lf %lf",
       [e] { return e->radius > 0.0 && e->radial_width >= 0.0 && e->axial_width >= 0.0; },
       &e->current, &e->radius, &e->center_z, &e->radial_width, &e->axial_width);
   if (variant) {
      // read_integral_points has already turned a 0 into 1, so the one test on the next line
      // covers both. A division of 2 or more stays as given, and a plain LOOP keeps the 0 set by
      // read_element.
      read_integral_points(slot);
      if (slot->NDIV == 1) slot->NDIV = 12;
   }
   return e;
}

// The half-widths the bar's frame will have: W1 across the axis, and W2
// along the normal of the plane of axis and W1. Either below this share of
// the widths given is a bar without section, whose field is NaN.
bool bar_has_section(const GENERAL_CURRENT_ELEMENT *e) {
   double axis[3];
   for (int k = 0; k < 3; k++) axis[k] = e->end[k] - e->start[k];
   // The check on the end card has refused coincident ends before this runs. Should the length
   // still come out unusable, the NaNs it causes reach a and are refused there.
   const double length = std::sqrt(squared_length(axis));
   double e3[3], across[3];
   for (int k = 0; k < 3; k++) e3[k] = axis[k] / length;
   // W1 need not be given square to the axis; its part along the axis is taken off. With axis
   // (0,0,2) and W1 (0.1,0,0.3), e3 is (0,0,1), along is 0.3, and across is (0.1,0,0), so a is
   // 0.1.
   const double along = e->W1[0] * e3[0] + e->W1[1] * e3[1] + e->W1[2] * e3[2];
   for (int k = 0; k < 3; k++) across[k] = e->W1[k] - along * e3[k];
   const double a = std::sqrt(squared_length(across));
   // The limit scales with the widths, so the verdict does not depend on the size of the coil:
   // widths of 0.1 and 0.05 give a floor of 1.5e-13.
   const double floor =
       1e-12 * (std::sqrt(squared_length(e->W1)) + std::sqrt(squared_length(e->W2)));
   // Written as a negated >= so that a NaN is refused as well; a plain a < floor would let it
   // through. The test on 0 protects the division by a below, whatever the floor is.
   if (!(a >= floor) || a == 0.0) return false;
   // Unit normal of the plane of axis and W1: e3 and across are perpendicular, so their cross
   // product has length a. In the example above it is (0,1,0).
   const double e2[3] = {(e3[1] * across[2] - e3[2] * across[1]) / a,
                         (e3[2] * across[0] - e3[0] * across[2]) / a,
                         (e3[0] * across[1] - e3[1] * across[0]) / a};
   // Only the part of W2 along the normal counts, and its sign does not matter: W2 (0.02,-0.05,0)
   // gives b = 0.05 in the example. A W2 lying in the plane of axis and W1 gives 0 and is refused.
   const double b = std::fabs(e->W2[0] * e2[0] + e->W2[1] * e2[1] + e->W2[2] * e2[2]);
   return b >= floor && b > 0.0;
}

// A plain GCE gets its derived frame; a GCE- serves integration with its
// card values alone.
COIL_ELEMENT *read_gce(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *slot, bool variant) {
   GENERAL_CURRENT_ELEMENT *e = new GENERAL_CURRENT_ELEMENT;
   keyword_line_card(input, "*GCE    * CURRENT(A)*\n", "%s %lf", ZDLIO::no_check, &e->current);
   // Must be read before the section card, whose check computes the axis from these two ends.
   ZDLIO::readInputFile(
       input, "*            XS(m)  *   YS(m)  *  ZS(m)  *  XE(m)  *  YE(m)  *  ZE(m)  * \n",
       six_numbers, [e] { return !same_point(e->start, e->end); }, &e->start[0], &e->start[1],
       &e->start[2], &e->end[0], &e->end[1], &e->end[2]);
   // The cheap tests for a zero W1 or W2 come first; bar_has_section then catches vectors that are
   // not zero but span no section with the axis.
   ZDLIO::readInputFile(
       input, "*            W1X(m) *   W1Y(m) *  W1Z(m) *  W2X(m) *  W2Y(m) *  W2Z(m) *\n",
       six_numbers,
       [e] {
          return squared_length(e->W1) != 0.0 && squared_length(e->W2) != 0.0 &&
                 bar_has_section(e);
       },
       &e->W1[0], &e->W1[1], &e->W1[2], &e->W2[0], &e->W2[1], &e->W2[2]);
   if (variant) read_integral_points(slot);
   else e->SetGCE();
   return e;
}

// Angles are read in degrees; an ARC- division of 1 becomes one per started
// 30 degrees of the span, taken before the angles turn into radians.
COIL_ELEMENT *read_arc(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *slot, bool variant) {
   ARC_ELEMENT *e = new ARC_ELEMENT;
   keyword_line_card(input, "*ARC    *  current(A)  *\n", "%s %lf", ZDLIO::no_check, &e->current);
   // Axial width stands before radial width on this card, while the LOOP card has them the other
   // way round. The destinations follow the card, so they must not be reordered to match
   // read_loop.
   ZDLIO::readInputFile(
       input, "*          X(m)  *  Y(m)  *   Z(m)  * RADIUS(m)* AXIAL_W(m)*RADIAL_W(m)*\n",
       six_numbers,
       [e] { return positive(e->radius) && positive(e->axial_w) && positive(e->radial_w); },
       &e->center[0], &e->center[1], &e->center[2], &e->radius, &e->axial_w, &e->radial_w);
   // The end angle must be strictly larger, so an arc crossing 0 is written as 350 to 370, not 350
   // to 10. No upper limit is set on the span.
   ZDLIO::readInputFile(input, angle_header, "%lf %lf %lf %lf", [e] { return e->phi2 > e->phi1; },
                        &e->alpha, &e->beta, &e->phi1, &e->phi2);
   if (variant) {
      read_integral_points(slot);
      // Adding 0.999 rather than 1 before truncating keeps exact multiples from gaining a piece: a
      // span of 90 gives 3.999 and so 3, while 100 gives 4.33 and so 4.
      if (slot->NDIV == 1) slot->NDIV = (int)(std::fabs(e->phi2 - e->phi1) / 30.0 + 0.999);
   }
   // From here on the element holds radians, which arc_point passes to sin and cos and which the
   // dump line prints.
   e->alpha *= degree, e->beta *= degree, e->phi1 *= degree, e->phi2 *= degree;
   return e;
}

// The ends are all the geometry a filament has, so no width card follows, and the kind table gives
// it no "-" variant.
COIL_ELEMENT *read_filament(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *, bool) {
   FGENERAL_CURRENT_ELEMENT *e = new FGENERAL_CURRENT_ELEMENT;
   keyword_line_card(input, "*FGCE   * CURRENT(A)*\n", "%s %lf", ZDLIO::no_check, &e->current);
   ZDLIO::readInputFile(
       input, "*            XS(m)  *   YS(m)  *  ZS(m)  *  XE(m)  *  YE(m)  *  ZE(m)  *\n",
       six_numbers, [e] { return !same_point(e->start, e->end); }, &e->start[0], &e->start[1],
       &e->start[2], &e->end[0], &e->end[1], &e->end[2]);
   return e;
}

COIL_ELEMENT *read_filament_arc(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *, bool) {
   FARC_ELEMENT *e = new FARC_ELEMENT;
   keyword_line_card(input, "FARC    *  current(A)  *\n", "%s %lf", ZDLIO::no_check, &e->current);
   // Four values rather than the six of ARC, because a filament arc has no widths. The angle card
   // after it is the same and follows the same rule.
   ZDLIO::readInputFile(input, "*          X(m)  *  Y(m)  *   Z(m)  * RADIUS(m)*\n",
                        "%lf %lf %lf %lf", [e] { return positive(e->radius); }, &e->center[0],
                        &e->center[1], &e->center[2], &e->radius);
   ZDLIO::readInputFile(input, angle_header, "%lf %lf %lf %lf", [e] { return e->phi2 > e->phi1; },
                        &e->alpha, &e->beta, &e->phi1, &e->phi2);
   e->alpha *= degree, e->beta *= degree, e->phi1 *= degree, e->phi2 *= degree;
   return e;
}

COIL_ELEMENT *read_constant_potential(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *,
                                      bool) {
   CONST_A_FIELD *e = new CONST_A_FIELD;
   keyword_line_card(input, "*CONSTA  *   AX(T)    *    AY(T)   *   AZ(T)    *\n",
                     "%s %lf %lf %lf", ZDLIO::no_check, &e->A[0], &e->A[1], &e->A[2]);
   return e;
}

// Its pieces come from the coil mesh when the SOURCE block ends.
COIL_ELEMENT *read_meshed(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *slot,
                          bool variant) {
   MESHED_COIL *e = new MESHED_COIL;
   keyword_line_card(input, "* MESH   * CURRENT * MESH_ID *\n", "%s %lf %d",
                     [e] { return e->mesh_id > 0; }, &e->current, &e->mesh_id);
   // A run-wide flag, not one of this source: any MESH element in any source sets it, and nothing
   // in this reader clears it.
   field_sources.meshed_coil_present = 1;
   if (variant) read_integral_points(slot);
   return e;
}

// The source's mirror flags go in before the cards, its INTEG setting into
// the slot after them.
void read_assembly(QV_COIL_Assembly *e, _FFILE *input, const _EXTERNAL_FIELD *external,
                   _FIELD_PARAMETER *slot) {
   e->integral = false;
   // Passes the flags known at this point, null when no SYMMETRY card has come yet. The card
   // therefore has to stand before the RECT or RACE line it is meant for.
   e->SetSymmetry(external->symmetry);
   e->Read(input);
   // Without an INTEG card the slot keeps the division of 0 from read_element. With one, the four
   // numbers are copied, so an INTEG card after this line does not alter this slot.
   if (external->integ == nullptr) return;
   slot->NDIV = external->integ[0];
   slot->INT_X = external->integ[1];
   slot->INT_Y = external->integ[2];
   slot->INT_Z = external->integ[3];
}
COIL_ELEMENT *read_rectangle(_FFILE *input, _EXTERNAL_FIELD *external, _FIELD_PARAMETER *slot,
                             bool) {
   QV_RectangleCOIL *e = new QV_RectangleCOIL;
   read_assembly(e, input, external, slot);
   return e;
}
COIL_ELEMENT *read_racetrack(_FFILE *input, _EXTERNAL_FIELD *external, _FIELD_PARAMETER *slot,
                             bool) {
   QV_RaceTrackCOIL *e = new QV_RaceTrackCOIL;
   read_assembly(e, input, external, slot);
   return e;
}

// One face of a brick: four corners on one line. Every number must be
// there and finite: a short or blank line would make a brick without
// volume. Comment lines before it are counted like any line read.
void read_brick_face(_FFILE *input, const char *header, MY_POINT corners[4]) {
   write_to_check(header);
   char first[ZDLIO::LINE_LENGTH + 1];
   // Moves on to the next card and leaves it in BUF, from where it is echoed and then parsed
   // below. The first word copied out is not used.
   ZDLIO::readInputFileLine(input, first);
   write_to_check(ZDLIO::BUF);
   double v[12];
   ZDLIO::_setfmt("%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf");
   ZDLIO::_readInputFile(
       input, header, "", [&] {
          // The field count has to be tested first: v has no initial values, so on a short line
          // the loop would look at numbers that were never read.
          if (ZDLIO::strs_.no_fields < 12) return false;
          for (double x : v)
             if (!std::isfinite(x)) return false;
          return true;
       },
       &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
   // Three consecutive numbers make a corner: k = 1 takes v[3], v[4] and v[5].
   for (int k = 0; k < 4; k++) corners[k] = MY_POINT{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
}

COIL_ELEMENT *read_brick(_FFILE *input, _EXTERNAL_FIELD *external, _FIELD_PARAMETER *slot,
                         bool variant) {
   // Marks the whole source, not just this element. The field methods of a brick leave their
   // output untouched, so the source depends on being converted into meshed coils.
   external->into_meshed_coil = 1;
   BRICK_ELEMENT *e = new BRICK_ELEMENT;
   keyword_line_card(input, "BRICK    *  current(A)  *\n", "%s %lf", ZDLIO::no_check,
                     &e->current);
   // Corners of the two faces correspond by position: BRICK_ELEMENT::GetMeshData puts these four
   // at 0 to 3 and the end face at 4 to 7, in card order.
   read_brick_face(input,
                   "* SX1(m) * SY1(m) * SZ1(m) * SX2(m) * SY2(m) * SZ2(m) * SX3(m) * SY3(m) * "
                   "SZ3(m) * SX4(m) * SY4(m) * SZ4(m) \n",
                   e->start_face);
   read_brick_face(input,
                   "* EX1(m) * EY1(m) * EZ1(m) * EX2(m) * EY2(m) * EZ2(m) * EX3(m) * EY3(m) * "
                   "EZ3(m) * EX4(m) * EY4(m) * EZ4(m) \n",
                   e->end_face);
   if (variant) read_integral_points(slot);   // a division of 0 is already 1 there
   return e;
}

COIL_ELEMENT *read_external_magnetization(_FFILE *input, _EXTERNAL_FIELD *, _FIELD_PARAMETER *,
                                          bool) {
   EXMAG_FIELD *e = new EXMAG_FIELD;
   e->Read(input);
   return e;
}

// ----------------------------------------------------------- the dump lines

void print_values(FILE *out, const double *v, int n) {
   // Seventeen significant digits are enough to recover any double exactly, so two dumps differ
   // whenever a value differs in its last bit. The price is output such as 0.10000000000000001 for
   // 0.1.
   for (int k = 0; k < n; k++) fprintf(out, " %.17g", v[k]);
}
void print_corners(FILE *out, const MY_POINT *corners) {
   for (int k = 0; k < 4; k++) fprintf(out, " %.17g %.17g %.17g", corners[k].x, corners[k].y,
                                       corners[k].z);
}

// The static_cast is not checked at run time, here or in the dump functions below. It holds
// because dump_coil_source finds the function by the kind code that read_element stored from the
// same table row that made the element.
void dump_uniform(FILE *out, const COIL_ELEMENT *element) {
   const UNIFORM_FIELD *e = static_cast<const UNIFORM_FIELD *>(element);
   print_values(out, e->B, 3);
   fprintf(out, " %d", e->A_form);
}
void dump_dipole(FILE *out, const COIL_ELEMENT *element) {
   print_values(out, &static_cast<const DIPOLE_FIELD *>(element)->dBz_dx, 1);
}
void dump_line(FILE *out, const COIL_ELEMENT *element) {
   const INFINITE_LINE *e = static_cast<const INFINITE_LINE *>(element);
   print_values(out, &e->current, 1);
   print_values(out, e->point, 3);
   // The normalised direction, not the DX, DY, DZ of the card.
   print_values(out, e->direction, 3);
   fprintf(out, " %d", e->A_gauge);
}
void dump_loop(FILE *out, const COIL_ELEMENT *element) {
   const Z_SYMMETRIC_LOOP *e = static_cast<const Z_SYMMETRIC_LOOP *>(element);
   const double v[] = {e->current, e->radius, e->center_z, e->radial_width, e->axial_width};
   print_values(out, v, 5);
}
void dump_gce(FILE *out, const COIL_ELEMENT *element) {
   const GENERAL_CURRENT_ELEMENT *e = static_cast<const GENERAL_CURRENT_ELEMENT *>(element);
   print_values(out, &e->current, 1);
   print_values(out, e->start, 3);
   print_values(out, e->end, 3);
   print_values(out, e->W1, 3);
   print_values(out, e->W2, 3);
   fprintf(out, " |");
   // Set apart by the bar sign because they are derived and not on any card; read_gce calls SetGCE
   // for a plain GCE only.
   const double derived[] = {e->length, e->a, e->b};
   print_values(out, derived, 3);
}
void dump_arc(FILE *out, const COIL_ELEMENT *element) {
   const ARC_ELEMENT *e = static_cast<const ARC_ELEMENT *>(element);
   print_values(out, &e->current, 1);
   print_values(out, e->center, 3);
   // Widths in card order, axial first; the four angles are in radians.
   const double v[] = {e->radius, e->axial_w, e->radial_w, e->alpha, e->beta, e->phi1, e->phi2};
   print_values(out, v, 7);
}
void dump_filament(FILE *out, const COIL_ELEMENT *element) {
   const FGENERAL_CURRENT_ELEMENT *e = static_cast<const FGENERAL_CURRENT_ELEMENT *>(element);
   print_values(out, &e->current, 1);
   print_values(out, e->start, 3);
   print_values(out, e->end, 3);
}
void dump_filament_arc(FILE *out, const COIL_ELEMENT *element) {
   const FARC_ELEMENT *e = static_cast<const FARC_ELEMENT *>(element);
   print_values(out, &e->current, 1);
   print_values(out, e->center, 3);
   const double v[] = {e->radius, e->alpha, e->beta, e->phi1, e->phi2};
   print_values(out, v, 5);
}
void dump_constant_potential(FILE *out, const COIL_ELEMENT *element) {
   print_values(out, static_cast<const CONST_A_FIELD *>(element)->A, 3);
}
void dump_meshed(FILE *out, const COIL_ELEMENT *element) {
   const MESHED_COIL *e = static_cast<const MESHED_COIL *>(element);
   print_values(out, &e->current, 1);
   fprintf(out, " %d", e->mesh_id);
}
void dump_assembly(FILE *out, const COIL_ELEMENT *element) {
   // Serves both RECT and RACE, so it may use only members of their common base class.
   const QV_COIL_Assembly *e = static_cast<const QV_COIL_Assembly *>(element);
   print_values(out, &e->current, 1);
   fprintf(out, " %d", e->integral ? 1 : 0);
   const double v[] = {e->coil_center.x, e->coil_center.y, e->coil_center.z, e->width, e->height};
   print_values(out, v, 5);
   const SYMMETRY &s = e->source_symmetry;
   fprintf(out, " | %d %d %d", s.XSYM, s.YSYM, s.ZSYM);
}
void dump_brick(FILE *out, const COIL_ELEMENT *element) {
   const BRICK_ELEMENT *e = static_cast<const BRICK_ELEMENT *>(element);
   print_values(out, &e->current, 1);
   print_corners(out, e->start_face);
   print_corners(out, e->end_face);
}
void dump_nothing(FILE *, const COIL_ELEMENT *) {}

// ----------------------------------------------------------- the kind table

struct _ELEMENT_KIND {
   const char *keyword;
   // Stored in field_ids, and the way back from a slot to its row when dumping.
   int         code;
   bool        has_variant;   // keyword with "-" appended: an integration element
   // Returns a new element that read_element stores in the slot. The slot arrives with coordinate
   // and NDIV set, and a reader may overwrite NDIV.
   COIL_ELEMENT *(*read)(_FFILE *input, _EXTERNAL_FIELD *external, _FIELD_PARAMETER *slot,
                         bool variant);
   // Receives only elements made by the read function of the same row, which its cast depends on.
   void (*dump)(FILE *out, const COIL_ELEMENT *element);
};

// Rows are found by keyword or by code value, never by position, so their order need not follow
// the codes. A new kind needs a code in the header and a row here.
const _ELEMENT_KIND element_kinds[] = {
   {"UNIF", UNIF_KIND, false, read_uniform, dump_uniform},
   {"DIPO", DIPO_KIND, false, read_dipole, dump_dipole},
   {"LINE", LINE_KIND, false, read_line, dump_line},
   {"LOOP", LOOP_KIND, true, read_loop, dump_loop},
   {"GCE", GCE_KIND, true, read_gce, dump_gce},
   {"ARC", ARC_KIND, true, read_arc, dump_arc},
   {"FGCE", FGCE_KIND, false, read_filament, dump_filament},
   {"FARC", FARC_KIND, false, read_filament_arc, dump_filament_arc},
   {"CONSTA", CONSTA_KIND, false, read_constant_potential, dump_constant_potential},
   {"MESH", MESH_KIND, true, read_meshed, dump_meshed},
   {"RECT", RECT_KIND, false, read_rectangle, dump_assembly},
   {"RACE", RACE_KIND, false, read_racetrack, dump_assembly},
   {"BRICK", BRICK_KIND, true, read_brick, dump_brick},
   {"EXMAG", EXMAG_KIND, false, read_external_magnetization, dump_nothing},
};

// The kind of a keyword, and whether it is the "-" variant; null for none.
const _ELEMENT_KIND *element_kind(const char *keyword, bool *variant) {
   const size_t length = strlen(keyword);
   *variant = length > 1 && keyword[length - 1] == '-';
   // "ARC-" is looked up as "ARC" with variant true and is found. "LINE-" matches LINE, but that
   // row has no variant, so the result is null and the line is refused like an unknown keyword. A
   // lone "-" is left whole by the length test.
   std::string plain(keyword, *variant ? length - 1 : length);
   for (const _ELEMENT_KIND &kind : element_kinds)
      if (equal_string(plain.c_str(), kind.keyword))
         return *variant && !kind.has_variant ? nullptr : &kind;
   return nullptr;
}

const _ELEMENT_KIND *kind_of_code(int code) {
   for (const _ELEMENT_KIND &kind : element_kinds)
      if (kind.code == code) return &kind;
   return nullptr;
}

// ----------------------------------------------------------- option cards

void read_coordinate_id(_FFILE *input, _EXTERNAL_FIELD *) {
   // The option cards share the scratch variables i1 to i4 and r1, so each reader must use its
   // values before another card is read.
   keyword_line_card(input, "*COORDID * COORDINATE_ID *\n", "%s %d", [] { return i1 >= 0; }, &i1);
   current_coordinate = coordinate_pointer(i1);
}
void read_line_approximation(_FFILE *input, _EXTERNAL_FIELD *) {
   keyword_line_card(input, "*LINE_APPROX * LIMIT *\n", "%s %lf", [] { return r1 >= 0.0; }, &r1);
   // A limit of 0 leaves the one in force, which may come from an earlier source.
   if (r1 != 0.0) LINE_APP_LIMIT = r1;
}
void read_integral_method(_FFILE *input, _EXTERNAL_FIELD *) {
   keyword_line_card(input, "* INTEGRAL_METHOD * METHOD_NO *\n", "%s %d",
                     [] { return i1 >= 0; }, &i1);
   // The loop, bar and arc elements use their own kernels for 0 and the alternative ones for any
   // other value.
   integral_method = i1;
}
void read_delta(_FFILE *input, _EXTERNAL_FIELD *) {
   keyword_line_card(input, "*DELTA   * DELTA(m) *\n", "%s %lf", [] { return r1 > 0.0; }, &r1);
   write_to_check("   INTEG_DELTA is set to 1.0 in the version.\n!");
}
void read_integration_setting(_FFILE *input, _EXTERNAL_FIELD *external) {
   keyword_line_card(input, "*INTEG   * NDIV *  INTX *  INTY  * INTZ  *\n", "%s %d  %d  %d  %d",
                     [] { return i1 >= 0 && i2 >= 0 && i3 >= 0 && i4 >= 0; }, &i1, &i2, &i3,
                     &i4);
   // A source may hold several INTEG cards: each replaces the array of the one before and serves
   // the RECT and RACE lines after it.
   FREE(&external->integ, "external_field->integ");
   external->integ = int_allocate(4, "external_field->integ");
   // Only the division has a replacement for 0. The point counts stay 0 here, whereas
   // read_integral_points fills in defaults: 0 5 5 3 is stored as 1 5 5 3.
   external->integ[0] = i1 == 0 ? 1 : i1;
   external->integ[1] = i2;
   external->integ[2] = i3;
   external->integ[3] = i4;
}
void read_symmetry(_FFILE *input, _EXTERNAL_FIELD *external) {
   // Accepts -1, 0 and 1 only, tested on all three axes.
   const auto mirror_flag = [](int v) { return v >= -1 && v <= 1; };
   keyword_line_card(input, "*SYMMETRY * XSYM * YSYM * ZSYM  **\n", "%s %d  %d  %d",
                     [&] { return mirror_flag(i1) && mirror_flag(i2) && mirror_flag(i3); }, &i1,
                     &i2, &i3);
   FREE(&external->symmetry, "external_field->symmetry");
   external->symmetry =
       static_cast<SYMMETRY *>(CALLOC(1, sizeof(SYMMETRY), "external_field->symmetry"));
   *external->symmetry = mirror_symmetry(i1, i2, i3);
}
void read_conductivity(_FFILE *input, _EXTERNAL_FIELD *external) {
   keyword_line_card(input, "*CONDUCTIVITY * (S/m)  **\n", "%s %lf", [] { return r1 >= 0.0; },
                     &r1);
   external->conductivity = r1;
   write_to_check("   No use CONDUCTIVITY in the version.\n!");
}

struct _OPTION_CARD {
   const char *keyword;
   void (*read)(_FFILE *input, _EXTERNAL_FIELD *external);
};
const _OPTION_CARD option_cards[] = {
   {"COORDID", read_coordinate_id},   {"LINE_APPROX", read_line_approximation},
   {"INTEGRAL_METHOD", read_integral_method}, {"DELTA", read_delta},
   {"INTEG", read_integration_setting},      {"SYMMETRY", read_symmetry},
   {"CONDUCTIVITY", read_conductivity},
};

const _OPTION_CARD *option_card(const char *keyword) {
   for (const _OPTION_CARD &card : option_cards)
      if (equal_string(keyword, card.keyword)) return &card;
   return nullptr;
}

// One element line and the cards after it, into slot i.
void read_element(_FFILE *input, _EXTERNAL_FIELD *external, int i, const char *keyword) {
   bool variant = false;
   const _ELEMENT_KIND *kind = element_kind(keyword, &variant);
   // The error call has to end the run, since kind is used without a further test below.
   if (kind == nullptr) ZDLIO::readInputFileError(input);   // a blank line included
   _FIELD_PARAMETER *slot = &external->field[i];
   slot->coordinate = current_coordinate;
   // Must come before the reader is called: the reader of a "-" element replaces this 1 with its
   // card's division, and an assignment afterwards would undo it. A plain element keeps 0 unless
   // an INTEG setting is copied in.
   slot->NDIV = variant ? 1 : 0;
   external->field_ids[i] = kind->code;
   slot->type = kind->read(input, external, slot, variant);
}

}  // namespace

void read_integral_points(_FIELD_PARAMETER *slot) {
   int ndiv = 0, x = 0, y = 0, z = 0;
   // Reads from the control input directly instead of a passed stream; it is the same one
   // read_coil_data hands to the element readers.
   ZDLIO::readInputFile(ffile_control_input, "* NDIV * INT_X * INT_Y * INT_Z *\n", "%d %d %d %d",
                        [&] { return ndiv >= 0 && x >= 0 && y >= 0 && z >= 0; }, &ndiv, &x, &y,
                        &z);
   // The division never leaves here as 0, which the LOOP- and ARC- readers count on when they test
   // for 1. As an example, 0 0 3 0 becomes 1 5 3 3. With INT_Y at 0, INT_Y stays 0 and INT_Z is 5
   // whatever the card says.
   if (ndiv == 0) ndiv = 1;
   if (x == 0) x = 5;
   if (y == 0) z = 5;
   else if (z == 0) z = 3;
   slot->NDIV = ndiv, slot->INT_X = x, slot->INT_Y = y, slot->INT_Z = z;
}

void read_coil_data(_EXTERNAL_FIELD *external) {
   _FFILE *input = ffile_control_input;
   external->field_ids = int_allocate(external->no_elements, "external_field.field_ids");
   // Zeroed slots start with a null type and zero integration points, which is what a plain
   // element keeps and what the dump tests to skip an unfilled slot.
   external->field = static_cast<_FIELD_PARAMETER *>(
       CALLOC(external->no_elements, sizeof(_FIELD_PARAMETER), "external_field->field"));
   char keyword[ZDLIO::LINE_LENGTH + 1];
   // The index moves only after an element line, so option cards can stand between elements
   // without using up a slot. The loop ends once the last slot is filled, so an option card after
   // the last element is not accepted: END must come next.
   for (int i = 0; i < external->no_elements;) {
      ZDLIO::readInputFileLine(input, keyword);
      if (const _OPTION_CARD *option = option_card(keyword)) {
         option->read(input, external);
         continue;
      }
      read_element(input, external, i, keyword);
      i++;
   }
   // The buffer is reused as destination, and the check compares it after the new word has been
   // stored.
   ZDLIO::readInputFile(input, "*END of COIL *\n", "%s",
                        [&] { return equal_string(keyword, "END"); }, keyword);
}

void dump_coil_source(FILE *out, const char *prefix, const _EXTERNAL_FIELD *external) {
   fprintf(out, "%s.coil = elements %d into_meshed_coil %d conductivity %.17g\n", prefix,
           external->no_elements, external->into_meshed_coil, external->conductivity);
   // This line and the symmetry line appear only if the source had the card, so a missing line
   // means no card rather than zeros.
   if (const int *integ = external->integ)
      fprintf(out, "%s.integ = %d %d %d %d\n", prefix, integ[0], integ[1], integ[2], integ[3]);
   if (const SYMMETRY *s = external->symmetry)
      fprintf(out, "%s.symmetry = %d %d %d\n", prefix, s->XSYM, s->YSYM, s->ZSYM);
   for (int i = 0; i < external->no_elements; i++) {
      const _FIELD_PARAMETER &slot = external->field[i];
      const _ELEMENT_KIND *kind = kind_of_code(external->field_ids[i]);
      // Skips a slot without an element or with a code the table does not know, instead of calling
      // through a null pointer.
      if (slot.type == nullptr || kind == nullptr) continue;
      // A slot without a coordinate system prints -1, which no COORDID card can name because
      // negative ids are refused.
      fprintf(out, "%s.slot %d = %d %s coord %d div %d %d %d %d :", prefix, i, kind->code,
              slot.type->Name(), slot.coordinate != nullptr ? slot.coordinate->COORD_ID : -1,
              slot.NDIV, slot.INT_X, slot.INT_Y, slot.INT_Z);
      kind->dump(out, slot.type);
      fputc('\n', out);
   }
}
