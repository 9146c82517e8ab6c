// boundary/cyclic_condition.cpp
// One periodic condition from its kind and the kind's cards, and the
// rotational image symmetry the first condition implies. The CYCLIC cards
// themselves (which kind, how many, which mesh) belong to the block reader;
// here a kind outside 1..5 is no error, just a record of kind 0 that reads
// nothing, because the CYCLIC card checks already decide what a card may hold.
#include <climits>
#include <cmath>

#include "boundary/boundary_cond.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::readInputFile;

static const double degree = 0.017453292519943295;   // rad
static const double full_turn = 6.283185307179586;    // rad

static const char *const displacement_header = "*   DX(m) *   DY(m) *   DZ(m) *\n";

static void set_angle(_CYCLIC *cyclic, double angle) {
   cyclic->angle = angle;
   cyclic->cos_angle = std::cos(angle);
   cyclic->sin_angle = std::sin(angle);
}

// A translation runs along the positive direction of one coordinate axis:
// exactly one part positive, the other two zero.
static void read_translation(_FFILE *input, _CYCLIC *cyclic) {
   double *d = cyclic->displacement;
   readInputFile(input, displacement_header, "%lf %lf %lf",
                 [d] {
                    int positive = 0, zero = 0;
                    for (int k = 0; k < 3; k++) {
                       if (d[k] > 0.0) positive++;
                       if (d[k] == 0.0) zero++;
                    }
                    return positive == 1 && zero == 2;
                 },
                 &d[0], &d[1], &d[2]);
}

// The z axis gets A fixed under an anti-periodic rotation: A0 lines are
// unbounded, so the segment from the origin to (0, 0, 1) covers the axis.
static void append_z_axis_line() {
   A_fixed_lines = static_cast<LINE *>(
       REALLOC(A_fixed_lines, (unsigned long)(no_A_fixed_lines + 1) * sizeof(LINE),
               "A_fixed_lines"));
   A_fixed_lines[no_A_fixed_lines] = LINE{0.0, 0.0, 0.0, 0.0, 0.0, 1.0};
   no_A_fixed_lines++;
}

// Only a half-turn period needs a line to split its two halves; the card that
// moves it from 90 degrees came with release 11.1, and older inputs are told
// in the check file which value they got.
static double read_separating_angle(_FFILE *input, double angle_in_degrees) {
   double separating = 90.0;
   if (angle_in_degrees != 180.0) return separating;
   if (frelease >= 11.1) {
      readInputFile(input, "* SEPERATE_ANGLE(deg) *\n", "%lf",
                    [&] { return std::isfinite(separating); }, &separating);
      return separating;
   }
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "* SEPERATE_ANGLE(deg) : use default 90deg *\n*   %lf\n", separating);
   return separating;
}

static void read_rotation(_FFILE *input, _CYCLIC *cyclic) {
   double angle = 0.0;
   readInputFile(input, "*   ANGLE(deg) *\n", "%lf",
                 [&] { return angle > 0.0 && angle <= 360.0; }, &angle);
   set_angle(cyclic, angle * degree);
   cyclic->separate_angle = read_separating_angle(input, angle) * degree;
}

static void read_screw(_FFILE *input, _CYCLIC *cyclic) {
   double *d = cyclic->displacement;
   readInputFile(input, "*   DX(m) *   DY(m) *   DZ(m) *  PITCH  * DEFORM *\n",
                 "%lf %lf %lf %lf %d",
                 [cyclic, d] {
                    return d[0] == 0.0 && d[1] == 0.0 && d[2] != 0.0 && std::isfinite(d[2]) &&
                           cyclic->pitch != 0.0 && std::isfinite(cyclic->pitch) &&
                           isswitch(cyclic->deform);
                 },
                 &d[0], &d[1], &d[2], &cyclic->pitch, &cyclic->deform);
   // The length of the shift sets the angle; its sign comes from PITCH.
   set_angle(cyclic, std::fabs(d[2]) * full_turn / cyclic->pitch);
}

static bool not_all_zero(const double v[3]) {
   return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) &&
          (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0);
}

// The record keeps the sum of the two parts; the axis is that of the
// second part's first non-zero component.
static void read_two_vectors(_FFILE *input, _CYCLIC *cyclic) {
   double *d = cyclic->displacement;
   readInputFile(input, displacement_header, "%lf %lf %lf", [d] { return not_all_zero(d); },
                 &d[0], &d[1], &d[2]);
   double p[3] = {0.0, 0.0, 0.0};
   readInputFile(input, "*   PX(m) *   PY(m) *   PZ(m) *\n", "%lf %lf %lf",
                 [&p] { return not_all_zero(p); }, &p[0], &p[1], &p[2]);
   cyclic->axis = p[0] != 0.0 ? 0 : (p[1] != 0.0 ? 1 : 2);
   for (int k = 0; k < 3; k++) d[k] += p[k];
}

void set_cyclic_condition(int index, int type, _CYCLIC *cyclic, int symmetricity, int mesh_no) {
   cyclic->type = type >= CYCLIC_TRANSLATION && type <= CYCLIC_TWO_VECTORS ? type : CYCLIC_NONE;
   cyclic->index = (unsigned)index & 3u;
   cyclic->symmetricity = symmetricity;
   cyclic->mesh_no = mesh_no;
   _FFILE *input = ffile_control_input;
   switch (cyclic->type) {
      case CYCLIC_TRANSLATION: read_translation(input, cyclic); break;
      case CYCLIC_ROTATION:
         // Appended before the angle is read, so it exists even when that
         // card is refused.
         if (symmetricity == 1) append_z_axis_line();
         read_rotation(input, cyclic);
         break;
      case CYCLIC_ROTATION_MIRROR: read_rotation(input, cyclic); break;
      case CYCLIC_SCREW: read_screw(input, cyclic); break;
      case CYCLIC_TWO_VECTORS: read_two_vectors(input, cyclic); break;
      default: break;
   }
}

// The count adds 0.1 before truncating, so a period that divides the turn
// a hair short of exactly still counts whole.
_CYCLIC_IMAGE_SYMMETRY cyclic_image_symmetry(const _CYCLICS *conditions, double release,
                                             int b_integration_read) {
   _CYCLIC_IMAGE_SYMMETRY s = {0, 0, 0, 0};
   if (release < 8.2 || !b_integration_read || conditions->count == 0) return s;
   const _CYCLIC &first = conditions->cyclic[0];
   if (first.type != CYCLIC_ROTATION && first.type != CYCLIC_ROTATION_MIRROR) return s;
   // Held in int range: the B integration refuses a count it cannot image.
   const double turns = full_turn / first.angle + 0.1;
   const int    n = turns < (double)INT_MAX ? (int)turns : INT_MAX;
   s.applies = 1;
   s.rotation_count = first.symmetricity == 1 ? -n : n;
   s.rotation_kind = first.type == CYCLIC_ROTATION ? 0 : 1;
   s.clears_z = first.type == CYCLIC_ROTATION_MIRROR ? 1 : 0;
   return s;
}
