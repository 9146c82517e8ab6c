// boundary/boundary_cards.cpp
// The cards of the boundary-condition block, in their fixed order. Every card
// read is checked in full, so a faulty card is a card error with its own
// number; the outer boundary with its expansion card, the symmetry planes and
// the A0 lines are read, while what this build does not hold (periodic and
// sliding conditions, the conditions a two-dimensional model implies) stops
// the run as not built before any of its cards is read.
#include <cmath>

#include "boundary/boundary_cond.h"
#include "boundary/far_boundary.h"
#include "io/ZDLIO.h"
#include "io/files.h"
#include "io/input_check.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"
#include "mesh/plane.h"
#include "utility/allocate.h"
#include "utility/exit.h"

using ZDLIO::readInputFile;

enum { FAR_BOUNDARY_EXPANSION = 2 };
// The radial tables of the far-boundary element matrices hold
// MAX_BOUNDARY_TERMS terms, so a longer expansion is refused rather than
// read past them.

static void read_expansion_card(_FFILE *input) {
   int    no_terms = 0, normal = 0;
   double center[3] = {0.0, 0.0, 0.0};
   readInputFile(input, "* NO_BE_TERMS * BE_CENTER X(m), Y(m), Z(m) * NORMAL *\n",
                 "%d %lf %lf %lf %d",
                 [&] {
                    return no_terms >= 0 && no_terms <= MAX_BOUNDARY_TERMS &&
                           (normal == -1 || normal == 0);
                 },
                 &no_terms, &center[0], &center[1], &center[2], &normal);
   no_boundary_terms = no_terms;
   for (int k = 0; k < 3; k++) boundary_element_center[k] = center[k];
   normal_boundary_term = normal == -1 ? 0 : 1;
}

static void read_far_boundary_card(_FFILE *input) {
   int condition = 0;
   readInputFile(input, "* FAR_BOUNDARY_CONDITION \n", "%d",
                 [&] { return condition >= 0 && condition <= 3; }, &condition);
   far_boundary_condition = condition;
   if (condition == FAR_BOUNDARY_EXPANSION) read_expansion_card(input);
}

// An infinite distance passes "greater than 0" but would make every pair of
// points coincide, so only a finite one is taken.
static void read_distance_card(_FFILE *input) {
   double distance = 0.0;
   readInputFile(input, "* DISTANCE_JUDGE(m) *\n", "%lf",
                 [&] { return std::isfinite(distance) && distance > 0.0; }, &distance);
   distance_for_judgement = distance;
   distance_for_judgement2 = distance * distance;
}

// The A0 lines: a count, then one card per line with its start and end
// point; only the first line card comes under the column header.
static void read_A0_lines(_FFILE *input) {
   int count = 0;
   readInputFile(input, "* NO_A0_LINES *\n", "%d", [&] { return count >= 0; }, &count);
   no_A_fixed_lines = count;
   A_fixed_lines = nullptr;
   if (count == 0) return;
   A_fixed_lines = (LINE *)CALLOC(count, sizeof(LINE), "A_fixed_lines");
   static const char *const line_header =
       "*    SX(m) *    SY(m)  *    SZ(m)  *    EX(m)  *    EY(m)  *    EZ(m)  *\n";
   for (int k = 0; k < count; k++) {
      LINE *l = &A_fixed_lines[k];
      // A line of no length has no direction and would fix nothing.
      readInputFile(
          input, k == 0 ? line_header : "", "%lf %lf %lf %lf %lf %lf",
          [l] { return l->x0 != l->x1 || l->y0 != l->y1 || l->z0 != l->z1; }, &l->x0, &l->y0,
          &l->z0, &l->x1, &l->y1, &l->z1);
   }
}

// The first CYCLIC card: both layouts carry eight fields in the same places.
struct _CYCLIC_CARD {
   int    cyclic, symmetricity, division, surface_mat_id;
   double fittness;
   int    line_input, no_cyclics, slide_option;
};

static void read_cyclic_card(_FFILE *input, const char *header, _CYCLIC_CARD *c,
                             ZDLIO::_CARD_CHECK check) {
   readInputFile(input, header, "%d %d %d %d %lf %d %d %d", check, &c->cyclic, &c->symmetricity,
                 &c->division, &c->surface_mat_id, &c->fittness, &c->line_input, &c->no_cyclics,
                 &c->slide_option);
}

// Without rotor meshes: CYCLIC 0 declares no condition; the sliding fields are
// read and not used.
static void read_first_cyclic_card_without_sliding(_FFILE *input) {
   _CYCLIC_CARD c = {};
   read_cyclic_card(input,
                    "* CYCLIC  *  SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * "
                    "LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n",
                    &c,
                    [&] {
                       return c.cyclic == 0 ||
                              (c.cyclic >= 1 && c.cyclic <= 5 && isswitch(c.symmetricity));
                    });
   // N_CYCLIC above 1 announces further CYCLIC cards even after CYCLIC 0.
   if (c.cyclic != 0 || c.no_cyclics > 1) stop_not_built("the cyclic conditions");
}

// With rotor meshes (MOTION 2) the card always declares a periodic condition
// with its sliding face, so an accepted card is never empty.
static void read_first_cyclic_card_with_sliding(_FFILE *input) {
   _CYCLIC_CARD c = {};
   read_cyclic_card(input,
                    "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * "
                    "LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n",
                    &c,
                    [&] {
                       const bool sliding_face =
                           (c.division > 0 && c.surface_mat_id > 0 && c.fittness >= 0.0 &&
                            c.fittness < 0.5) ||
                           c.surface_mat_id == -1;
                       return c.cyclic >= 1 && c.cyclic <= 3 && isswitch(c.symmetricity) &&
                              isswitch(c.line_input) && c.no_cyclics >= 0 && sliding_face;
                    });
   stop_not_built("the sliding conditions");
}

// Not made here: the automatic BN0 planes or periodic condition that a
// two-dimensional model (GEOMETRY 1 or 2) implies, and the rotational image
// symmetry of inputs of release 8.2 on, which follows the B-integration
// block and so is never reached in this build.
void read_boundary_conditions() {
   // An extruded two-dimensional model always gets symmetry planes or a
   // periodic condition of its own, which this build cannot make.
   if (geometry_2D.GEOMETRY == 1 || geometry_2D.GEOMETRY == 2)
      stop_not_built("the two-dimensional symmetry conditions");
   _FFILE *input = ffile_control_input;
   read_far_boundary_card(input);
   read_distance_card(input);
   Bn0_planes = read_planes(input, "* NO_BN0_PLANES *\n");
   Ht0_planes = read_planes(input, "* NO_HT0_PLANES *\n");
   read_A0_lines(input);
   if (calculation.rotor_motion != 0) read_first_cyclic_card_with_sliding(input);
   else read_first_cyclic_card_without_sliding(input);
   cyclics.count = 0;
   cyclics.cyclic = nullptr;
}
