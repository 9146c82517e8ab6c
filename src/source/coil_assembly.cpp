// source/coil_assembly.cpp
// The rectangular and racetrack coils: their cards, the choice of the part
// of the coil that lies in the modelled region, the building of field and
// integration sub-elements from each coil's table of pieces, and the sums
// over them. The count of integration elements and their building come from
// the same table, so the array is always filled exactly.
#include "source/coil_assembly.h"

#include "settings/boundary_conditions.h"   // distance_for_judgement
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

static const char *const elements_label = "QV_COIL_Assembly::elements";

QV_COIL_Assembly::~QV_COIL_Assembly() { Destroy(); }

// Destroy also zeroes the counts, so no_elements is set after it, and a caller that needs
// no_integral_elements has to set it after this call. no_field_elements is left alone, which lets
// Initialize keep using it once the array has been replaced.
void QV_COIL_Assembly::Allocate(int n) {
   Destroy();
   no_elements = n;
   elements    = (COIL_ELEMENT **)CALLOC(n, sizeof(COIL_ELEMENT *), elements_label);
}

// The flags are read while the sub-elements are counted and built, so they have to be set before
// Read or Initialize runs; changing them later does not rebuild the coil. All-zero flags make
// modelled_part take the whole coil wherever its centre lies.
void QV_COIL_Assembly::SetSymmetry(const SYMMETRY *record) {
   source_symmetry = record != nullptr
                         ? mirror_symmetry(record->XSYM, record->YSYM, record->ZSYM)
                         : SYMMETRY{};
}

void QV_COIL_Assembly::Destroy() {
   // The assembly owns what build_pieces made with new, so the elements go first, while
   // no_elements still tells how many slots there are, and the array after them. A slot that is
   // still null is passed over by delete.
   if (elements != nullptr)
      for (int k = 0; k < no_elements; k++) delete elements[k];
   FREE(&elements, elements_label);
   no_elements = no_integral_elements = 0;
}

// --------------------------------------------------------------------- the sums

void QV_COIL_Assembly::A_Field(const double x[3], double A[3],
                               const _FIELD_PARAMETER *parameter) const {
   clear_vector(A);
   for (int k = 0; k < no_elements; k++) {
      // Integration elements describe the same conductor a second time; adding their field would
      // count that part of the coil twice.
      if (!elements[k]->field_element) continue;
      double a[3];
      elements[k]->A_Field(x, a, parameter);
      for (int i = 0; i < 3; i++) A[i] += a[i];
   }
}

void QV_COIL_Assembly::B_Field(const double x[3], double B[3],
                               const _FIELD_PARAMETER *parameter) const {
   clear_vector(B);
   for (int k = 0; k < no_elements; k++) {
      if (!elements[k]->field_element) continue;
      double b[3];
      elements[k]->B_Field(x, b, parameter);
      for (int i = 0; i < 3; i++) B[i] += b[i];
   }
}

// The caller gives the assembly NDIV rows (one when the slot has none), and
// each integration element writes one row per division of its own: so each
// writes into a scratch of the same rows, added row by row into the
// assembly's, and nothing is written past them.
void QV_COIL_Assembly::CalcForce(const _FIELD_PARAMETER *parameter, double amplitude,
                                 VECTOR *force) {
   // A missing parameter record, or an NDIV of 0 or 1, means a single row; an NDIV of 4 means four
   // rows in both the scratch and the caller's array.
   const int no_rows = parameter != nullptr && parameter->NDIV > 1 ? parameter->NDIV : 1;
   VECTOR   *rows    = nullptr;
   for (int k = 0; k < no_elements; k++) {
      // The scratch is made at the first element that has an integration volume and cleared for
      // each later one, because the rows are added to force after every element and old values
      // would be added again. The clearing treats the rows as one run of doubles, three to a
      // VECTOR. A coil with no such element leaves force as it was.
      if (elements[k]->NumIntegralVolume() == 0) continue;
      if (rows == nullptr)
         rows = (VECTOR *)CALLOC(no_rows, sizeof(VECTOR), "QV_COIL_Assembly::force rows");
      else
         zero_clear(&rows[0].x, 3 * no_rows);
      elements[k]->CalcForce(parameter, amplitude, rows);
      for (int row = 0; row < no_rows; row++) {
         force[row].x += rows[row].x;
         force[row].y += rows[row].y;
         force[row].z += rows[row].z;
      }
   }
   FREE(&rows, "QV_COIL_Assembly::force rows");
}

// Uses the opposite choice to A_Field and B_Field: only elements whose field_element flag is off
// count. The result is therefore 0 when the card asks for no integration or no part of the coil is
// modelled, and for a half or quarter it covers that part alone.
double QV_COIL_Assembly::CalcInductance(const _FIELD_PARAMETER *parameter) {
   double sum = 0.0;
   for (int k = 0; k < no_elements; k++)
      if (!elements[k]->field_element) sum += elements[k]->CalcInductance(parameter);
   return sum;
}

void QV_COIL_Assembly::GetMeshData(MY_POINT *points, _DISPLAY_BRICK *bricks, int *no_points,
                                   int *no_bricks) const {
   *no_points = 0;
   *no_bricks = 0;
   // Both counters start from zero once and are then handed through every sub-element, field and
   // integration ones alike.
   for (int k = 0; k < no_elements; k++)
      elements[k]->GetMeshData(points, bricks, no_points, no_bricks);
}

void QV_COIL_Assembly::PrintForce(FILE *file, int series, int division,
                                  const VECTOR *force) const {
   // The row printed is force[0] whatever the division, so the caller has to pass a pointer to
   // that division's own row. The division number counts from 0 and is printed from 1.
   fprintf(file, " %4d  %4s%2d  %13.5e   %13.5e  %13.5e\n", series, Name(), division + 1,
           force[0].x, force[0].y, force[0].z);
}

// -------------------------------------------------------------------- the build

QV_COIL_Assembly::_MODELLED_PART QV_COIL_Assembly::modelled_part() const {
   if (!integral) return NO_PART;
   const int    xsym = source_symmetry.XSYM, ysym = source_symmetry.YSYM;
   const int    zsym = source_symmetry.ZSYM;
   // A centre within eps of a mirror plane counts as lying on it, so rounding in the card's
   // coordinates does not turn a half coil into a whole one or into none.
   const double eps  = distance_for_judgement;
   const double x = coil_center.x, y = coil_center.y, z = coil_center.z;
   if (xsym == -1 || ysym == -1) return NO_PART;
   if (zsym == 1) return NO_PART;
   // With an anti-symmetric z plane only coils below it are dropped; one on or above it goes on to
   // the x and y tests, which choose its part.
   if (zsym == -1 && z < -eps) return NO_PART;
   if (xsym == 0 && ysym == 0) return WHOLE_COIL;
   // The centre alone decides, not the coil's lengths. With a mirror at x = 0, a centre at x = 0.3
   // gives the whole coil, x = 0 the half x >= 0, and x = -0.3 nothing.
   if (xsym == 1 && ysym == 0) return x < -eps ? NO_PART : x > eps ? WHOLE_COIL : X_HALF;
   if (xsym == 0 && ysym == 1) return y < -eps ? NO_PART : y > eps ? WHOLE_COIL : Y_HALF;
   if (xsym == 1 && ysym == 1) {
      if (x < -eps || y < -eps) return NO_PART;
      return x > eps && y > eps ? WHOLE_COIL : QUARTER;
   }
   // Reached only by flags other than -1, 0 and 1, since the cases above cover every pairing of
   // those.
   return NO_PART;
}

// The pieces are filled in only to learn their number. The coil's members must not change between
// this count and SetIntegralElements, or the array would no longer match what is written into it.
int QV_COIL_Assembly::GetNumIntegralElements() const {
   const _MODELLED_PART part = modelled_part();
   if (part == NO_PART) return 0;
   _COIL_PIECE pieces[max_pieces];
   return coil_pieces(part, pieces);
}

void QV_COIL_Assembly::build_pieces(_MODELLED_PART part, const MY_POINT &center, double I,
                                    double H, COIL_ELEMENT **out) const {
   // The table has max_pieces = 8 slots, exactly what a whole rectangular coil fills; a coil kind
   // with more pieces needs that constant raised.
   _COIL_PIECE  pieces[max_pieces];
   const int    n = coil_pieces(part, pieces);
   const double c[3] = {center.x, center.y, center.z};
   for (int k = 0; k < n; k++) {
      const _COIL_PIECE &piece = pieces[k];
      // For an arc only p is a position and is shifted by the centre; q holds angles and passes
      // unchanged. For a bar both ends are shifted. Every piece keeps the centre's z, so the coil
      // lies flat in one plane.
      if (piece.arc) {
         ARC_ELEMENT *arc = new ARC_ELEMENT;
         const double m[3] = {c[0] + piece.p[0], c[1] + piece.p[1], c[2]};
         arc->Initialize(I, m, piece.radius, width, H, piece.q[0], piece.q[1]);
         out[k] = arc;
      } else {
         GENERAL_CURRENT_ELEMENT *bar = new GENERAL_CURRENT_ELEMENT;
         const double S[3] = {c[0] + piece.p[0], c[1] + piece.p[1], c[2]};
         const double E[3] = {c[0] + piece.q[0], c[1] + piece.q[1], c[2]};
         bar->Initialize(I, S, E, width, H);
         // Every bar gets its kernel geometry, integration elements too: a
         // bar without it has no field to give if it is ever asked.
         bar->SetGCE();
         out[k] = bar;
      }
   }
}

void QV_COIL_Assembly::GetFullElements(const MY_POINT &center, double I, double H,
                                       COIL_ELEMENT **out) const {
   build_pieces(WHOLE_COIL, center, I, H, out);
}
void QV_COIL_Assembly::GetXHalfElements(const MY_POINT &center, double I, double H,
                                        COIL_ELEMENT **out) const {
   build_pieces(X_HALF, center, I, H, out);
}
void QV_COIL_Assembly::GetYHalfElements(const MY_POINT &center, double I, double H,
                                        COIL_ELEMENT **out) const {
   build_pieces(Y_HALF, center, I, H, out);
}
void QV_COIL_Assembly::GetQuarterElements(const MY_POINT &center, double I, double H,
                                          COIL_ELEMENT **out) const {
   build_pieces(QUARTER, center, I, H, out);
}

void QV_COIL_Assembly::SetIntegralElements() {
   const _MODELLED_PART part = modelled_part();
   MY_POINT c = coil_center;
   double   I = current, H = height;
   // A coil centred on the mirror plane z = 0 of an anti-symmetric model is
   // integrated over the upper half of its section only.
   if (source_symmetry.ZSYM == -1 && coil_center.z == 0.0) {
      // The upper half keeps the current density: with height 0.2 and current 1000 the section
      // runs from z = 0 to 0.1, so its centre is 0.05, its height 0.1 and its current 500, over
      // the same width.
      c.z = 0.25 * height;
      H   = 0.5 * height;
      I   = 0.5 * current;
   }
   // Integration elements start right behind the field ones, at slot 8 for a rectangular coil and
   // slot 4 for a racetrack.
   COIL_ELEMENT **out = elements + no_field_elements;
   switch (part) {
      case WHOLE_COIL: GetFullElements(c, I, H, out); break;
      case X_HALF: GetXHalfElements(c, I, H, out); break;
      case Y_HALF: GetYHalfElements(c, I, H, out); break;
      case QUARTER: GetQuarterElements(c, I, H, out); break;
      case NO_PART: break;
   }
}

// The coil kind must have set no_field_elements first. The integration elements are counted before
// Allocate, which needs the total, and their number is stored after it, since Allocate resets it.
// A racetrack centred on an x mirror plane gets 4 + 3 = 7 slots.
void QV_COIL_Assembly::Initialize() {
   const int n = GetNumIntegralElements();
   Allocate(no_field_elements + n);
   no_integral_elements = n;
   GetFullElements(coil_center, current, height, elements);
   if (!integral) return;
   SetIntegralElements();
   // Clearing the flag is what separates the two sets: A_Field and B_Field then skip these
   // elements, and CalcInductance takes them.
   for (int k = no_field_elements; k < no_elements; k++) elements[k]->field_element = false;
}

// -------------------------------------------------------------------- the cards

void QV_COIL_Assembly::read_first_card(_FFILE *input, const char *header) {
   if (ZDLIO::checkfout_ != nullptr) {
      fputs(header, ZDLIO::checkfout_);
      fputs(ZDLIO::BUF, ZDLIO::checkfout_);
   }
   // Starts at 0, so integration stays off unless the card gives a value; any non-zero number
   // turns it on.
   int integral_flag = 0;
   ZDLIO::_setfmt("%s %lf %d");
   ZDLIO::_readInputFile(input, header, "%s %lf %d", STR, &current, &integral_flag);
   integral = integral_flag != 0;
}

static bool positive(double v) { return v > 0.0; }   // a NaN is not

void QV_RectangleCOIL::Read(_FFILE *input) {
   read_first_card(input, "*RECT    *  VARIABLE::CURRENT(A)  * INTEGRAL *\n");
   ZDLIO::readInputFile(
       input,
       "*   X(m)   *   Y(m)   *   Z(m)   *   A(m)   *   B(m)   *   R(m)   *   W(m)   *   H(m)   *\n",
       "%lf %lf %lf %lf %lf %lf %lf %lf",
       [this] {
          // Zero is refused as well as negative values, so a corner radius of 0 does not pass. The
          // centre is not tested and may have any sign.
          return positive(half_length_x) && positive(half_length_y) &&
                 positive(corner_radius) && positive(width) && positive(height);
       },
       &coil_center.x, &coil_center.y, &coil_center.z, &half_length_x, &half_length_y,
       &corner_radius, &width, &height);
   Initialize();
}

void QV_RaceTrackCOIL::Read(_FFILE *input) {
   read_first_card(input, "*RACE    *  current(A)  * INTEGRAL *\n");
   ZDLIO::readInputFile(
       input, "*   X(m)   *   Y(m)   *   Z(m)   *   A(m)   *   R(m)   *   W(m)   *   H(m)   *\n",
       "%lf %lf %lf %lf %lf %lf %lf",
       [this] {
          return positive(half_length) && positive(arc_radius) && positive(width) &&
                 positive(height);
       },
       &coil_center.x, &coil_center.y, &coil_center.z, &half_length, &arc_radius, &width,
       &height);
   Initialize();
}

void QV_RectangleCOIL::Initialize() {
   // Has to equal the count coil_pieces returns for WHOLE_COIL, because it both sizes the array
   // and places the integration elements.
   no_field_elements = 8;
   QV_COIL_Assembly::Initialize();
}

void QV_RaceTrackCOIL::Initialize() {
   no_field_elements = 4;
   QV_COIL_Assembly::Initialize();
}

// ------------------------------------------------------------ the coils' pieces

static const double half_pi = 1.5707963267948966;
static const double pi      = 3.141592653589793;

typedef QV_COIL_Assembly::_COIL_PIECE _PIECE;

static _PIECE bar(double sx, double sy, double ex, double ey) {
   return {false, {sx, sy}, {ex, ey}, 0.0};
}
static _PIECE arc(double cx, double cy, double phi1, double phi2, double radius) {
   return {true, {cx, cy}, {phi1, phi2}, radius};
}

// The centre line: sides y = +-(B + R) and x = +-(A + R), quarter circles of
// radius R about (+-A, +-B), counter-clockwise seen from +z.
int QV_RectangleCOIL::coil_pieces(_MODELLED_PART part, _PIECE pieces[max_pieces]) const {
   const double A = half_length_x, B = half_length_y, R = corner_radius;
   switch (part) {
      case WHOLE_COIL:
         // With A = 0.1, B = 0.2 and R = 0.05 this side runs from (0.1, 0.25) to (-0.1, 0.25). The
         // arc in slot 4 starts at (0.15, 0.2), where the side in slot 3 ends, and finishes where
         // this one starts, so the loop closes.
         pieces[0] = bar(A, B + R, -A, B + R);
         pieces[1] = bar(-A - R, B, -A - R, -B);
         pieces[2] = bar(-A, -B - R, A, -B - R);
         pieces[3] = bar(A + R, -B, A + R, B);
         pieces[4] = arc(A, B, 0.0, half_pi, R);
         pieces[5] = arc(-A, B, half_pi, pi, R);
         // The angles are negative so that the second stays the larger: -pi to -pi/2 runs from (-A
         // - R, -B) to (-A, -B - R).
         pieces[6] = arc(-A, -B, -pi, -half_pi, R);
         pieces[7] = arc(A, -B, -half_pi, 0.0, R);
         return 8;
      case X_HALF:
         // The two sides that cross x = 0 are cut there and keep their direction, so the current
         // still runs the same way round as in the whole coil.
         pieces[0] = bar(A, B + R, 0.0, B + R);
         pieces[1] = bar(0.0, -B - R, A, -B - R);
         pieces[2] = bar(A + R, -B, A + R, B);
         pieces[3] = arc(A, B, 0.0, half_pi, R);
         pieces[4] = arc(A, -B, -half_pi, 0.0, R);
         return 5;
      case Y_HALF:
         pieces[0] = bar(A, B + R, -A, B + R);
         pieces[1] = bar(-A - R, B, -A - R, 0.0);
         pieces[2] = bar(A + R, 0.0, A + R, B);
         pieces[3] = arc(A, B, 0.0, half_pi, R);
         pieces[4] = arc(-A, B, half_pi, pi, R);
         return 5;
      case QUARTER:
         pieces[0] = bar(A, B + R, 0.0, B + R);
         pieces[1] = bar(A + R, 0.0, A + R, B);
         pieces[2] = arc(A, B, 0.0, half_pi, R);
         return 3;
      case NO_PART: break;
   }
   return 0;
}

// The centre line: sides y = +-R for |x| <= A, half circles of radius R
// about (+-A, 0), counter-clockwise seen from +z.
int QV_RaceTrackCOIL::coil_pieces(_MODELLED_PART part, _PIECE pieces[max_pieces]) const {
   const double A = half_length, R = arc_radius;
   switch (part) {
      case WHOLE_COIL:
         pieces[0] = bar(A, R, -A, R);
         pieces[1] = bar(-A, -R, A, -R);
         pieces[2] = arc(A, 0.0, -half_pi, half_pi, R);
         // The end angle is 3 pi / 2 rather than -pi / 2, which keeps it above the start angle;
         // the arc passes through (-A - R, 0).
         pieces[3] = arc(-A, 0.0, half_pi, 4.71238898038469, R);
         return 4;
      case X_HALF:
         pieces[0] = bar(A, R, 0.0, R);
         pieces[1] = bar(0.0, -R, A, -R);
         pieces[2] = arc(A, 0.0, -half_pi, half_pi, R);
         return 3;
      case Y_HALF:
         // The straight sides run along x, so the plane y = 0 cuts none of them; it halves the two
         // end arcs instead.
         pieces[0] = bar(A, R, -A, R);
         pieces[1] = arc(A, 0.0, 0.0, half_pi, R);
         pieces[2] = arc(-A, 0.0, half_pi, pi, R);
         return 3;
      case QUARTER:
         pieces[0] = bar(A, R, 0.0, R);
         pieces[1] = arc(A, 0.0, 0.0, half_pi, R);
         return 2;
      case NO_PART: break;
   }
   return 0;
}
