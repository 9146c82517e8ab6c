// boundary/boundary_cards.cpp
// The cards of the boundary-condition block, in their fixed order. Every card
// read is checked in full, so a faulty card is a card error with its own
// number. In rotor-mesh runs the CYCLIC cards also declare the sliding faces
// that repeat with their conditions.
#include <cmath>

#include "boundary/boundary_cond.h"
#include "mesh/plane.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::count_cards_ahead;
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
   readInputFile(input, "* NO_A0_LINES *\n", "%d",
                 [&] { return count >= 0 && count_cards_ahead(input, count) == count; }, &count);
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

// A node or edge keeps at most three partner links, each tagged by the
// two-bit index of its condition, so a fourth condition would alias.
enum { MAX_CONDITIONS = 3 };

// A magnetic analysis: neither electrostatic, static current conduction nor
// static heat conduction.
static bool is_magnetic() {
   return calculation.static_type == 0 && calculation.heat_conduction == 0;
}

static bool is_two_dimensional() {
   return geometry_2D.GEOMETRY == 1 || geometry_2D.GEOMETRY == 2;
}

// A two-dimensional model is closed by symmetry planes when it is magnetic
// and keeps them (ADD_SYMMETRY not -1); otherwise by a periodic condition.
static int no_automatic_conditions() {
   return is_two_dimensional() && (!is_magnetic() || geometry_2D.ADD_SYMMETRY == 0) ? 1 : 0;
}

static void add_automatic_planes() {
   if (!is_magnetic() || geometry_2D.ADD_SYMMETRY == 0) return;
   if (geometry_2D.GEOMETRY == 1) {
      Bn0_planes = add_plane(Bn0_planes, 0.0, 0.0, 1.0, 0.0);
      Bn0_planes = add_plane(Bn0_planes, 0.0, 0.0, 1.0, -geometry_2D.DELTA_Z);
   } else if (geometry_2D.GEOMETRY == 2) {
      const double h = geometry_2D.DELTA_THETA / 2.0;
      Bn0_planes = add_plane(Bn0_planes, std::sin(h), std::cos(h), 0.0, 0.0);
      Bn0_planes = add_plane(Bn0_planes, -std::sin(h), std::cos(h), 0.0, 0.0);
   }
}

// The condition count u + a of the first card: N_CYCLIC 0 counts as 1.
static int no_conditions(const _CYCLIC_CARD &c) {
   const int from_cards = c.cyclic == 0 ? 0 : (c.no_cyclics == 0 ? 1 : c.no_cyclics);
   return from_cards + no_automatic_conditions();
}

// What both layouts refuse beyond their own checks: more conditions than
// the links can tell apart.
static bool count_fits(const _CYCLIC_CARD &c) { return no_conditions(c) <= MAX_CONDITIONS; }

static void read_cyclic_card(_FFILE *input, const char *header, _CYCLIC_CARD *c,
                             ZDLIO::_CARD_CHECK check) {
   readInputFile(input, header, "%d %d %d %d %lf %d %d %d", check, &c->cyclic, &c->symmetricity,
                 &c->division, &c->surface_mat_id, &c->fittness, &c->line_input, &c->no_cyclics,
                 &c->slide_option);
}

// Without rotor meshes the sliding fields are read and not used. A negative
// N_CYCLIC after a condition would make the count negative, and N_CYCLIC
// above 1 after CYCLIC 0 would announce cards with no element to fill, so
// both are refused.
static void read_first_cyclic_card_without_sliding(_FFILE *input, _CYCLIC_CARD *c) {
   read_cyclic_card(input,
                    "* CYCLIC  *  SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * "
                    "LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n",
                    c, [c] {
                       if (c->cyclic == 0) return c->no_cyclics <= 1 && count_fits(*c);
                       return c->cyclic >= 1 && c->cyclic <= 5 && isswitch(c->symmetricity) &&
                              c->no_cyclics >= 0 && count_fits(*c);
                    });
}

// With rotor meshes (MOTION 2) the card always declares a periodic condition
// with its sliding face, so an accepted card is never empty.
static void read_first_cyclic_card_with_sliding(_FFILE *input, _CYCLIC_CARD *c) {
   read_cyclic_card(input,
                    "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS * "
                    "LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n",
                    c, [c] {
                       const bool sliding_face =
                           (c->division > 0 && c->surface_mat_id > 0 && c->fittness >= 0.0 &&
                            c->fittness < 0.5) ||
                           c->surface_mat_id == -1;
                       return c->cyclic >= 1 && c->cyclic <= 3 && isswitch(c->symmetricity) &&
                              isswitch(c->line_input) && c->no_cyclics >= 0 && sliding_face &&
                              count_fits(*c);
                    });
   free_sliding_faces(&sliding_faces);
   sliding_faces.LINE_INPUT = c->line_input;
   sliding_faces.nonconformal = 0;
}

void read_sliding_face_lines(_FFILE *input, _SLIDING_FACE *face) {
   LINE first = {};
   int  mesh_no = 0, no_lines = 0;
   readInputFile(input,
                 "*    SX(m) *    SY(m)  *    SZ(m)  *    EX(m)  *    EY(m)  *    EZ(m)  * MESH_NO "
                 "* NO_LINES *\n",
                 "%lf %lf %lf %lf %lf %lf %d %d",
                 [&] {
                    return mesh_no >= 0 && mesh_no < number_of_meshes && no_lines >= 0 &&
                           (no_lines <= 1 ||
                            count_cards_ahead(input, no_lines - 1) == no_lines - 1);
                 },
                 &first.x0, &first.y0, &first.z0, &first.x1, &first.y1, &first.z1, &mesh_no,
                 &no_lines);
   if (no_lines == 0) no_lines = 1;
   face->no_lines = no_lines;
   face->mesh_no = mesh_no;
   face->line = static_cast<LINE *>(CALLOC(no_lines, sizeof(LINE), "sliding_face->line"));
   face->line[0] = first;
   for (int k = 1; k < no_lines; k++) {
      LINE *l = &face->line[k];
      readInputFile(input, "", "%lf %lf %lf %lf %lf %lf", [] { return true; }, &l->x0, &l->y0,
                    &l->z0, &l->x1, &l->y1, &l->z1);
   }
}

static void declare_face(_FFILE *input, int index, int division, int surface_mat_id,
                         double fitness, int division_option, const _CYCLIC *cyclic) {
   _SLIDING_FACE *face = &sliding_faces.faces[index];
   face->no_division = division;
   face->surface_mat_id = surface_mat_id;
   face->moving_direction_mat_id = division_option != 0 ? division : 0;
   face->fitness = fitness;
   face->nonconformal = 0;
   face->cyclic = cyclic;
   if (sliding_faces.LINE_INPUT == 1) read_sliding_face_lines(input, face);
}

// A list of faces sharing the condition: the count, then per face its card
// (and its lines).
static void declare_face_list(_FFILE *input, const _CYCLIC *cyclic) {
   int count = 0;
   readInputFile(input, "* NUMBER_SLIDING_FACES *\n", "%d",
                 [&] { return count >= 1 && count_cards_ahead(input, count) == count; }, &count);
   const int first = sliding_faces.count;
   append_sliding_faces(&sliding_faces, count);
   for (int k = 0; k < count; k++) {
      int    division = 0, surface_mat_id = 0, division_option = 0;
      double fitness = 0.0;
      readInputFile(input, "* DIVISION * SURFACE_MAT_ID * FITNESS * DIV_OPTION *\n",
                    "%d %d %lf %d",
                    [&] {
                       return division >= 1 && surface_mat_id >= 1 && fitness >= 0.0 &&
                              fitness < 0.5;
                    },
                    &division, &surface_mat_id, &fitness, &division_option);
      declare_face(input, first + k, division, surface_mat_id, fitness, division_option, cyclic);
   }
}

// Declares the sliding faces tied to a condition: SURFACE_MAT_ID > 0 one
// face, -1 a list. Outside MOTION 2 runs it does nothing.
static void set_slide_condition(_FFILE *input, int surface_mat_id, int division, double fittness,
                                const _CYCLIC *cyclic, int slide_option) {
   if (!calculation.rotor_motion) return;
   if (surface_mat_id > 0) {
      append_sliding_faces(&sliding_faces, 1);
      declare_face(input, sliding_faces.count - 1, division, surface_mat_id, fittness,
                   slide_option, cyclic);
   } else if (surface_mat_id == -1) {
      declare_face_list(input, cyclic);
   }
}

// Without rotor meshes: a kind (5 is not offered here), its symmetricity
// and the mesh it holds in.
static void read_further_card_without_sliding(_FFILE *input, _CYCLIC *element, int index) {
   int type = 0, symmetricity = 0, mesh_no = 0;
   readInputFile(input, "* CYCLIC     *  SYMMETRICITY * MESH_NO *\n", "%d %d %d",
                 [&] {
                    return type == 0 || (type >= 1 && type <= 4 && isswitch(symmetricity) &&
                                         mesh_no >= 0 && mesh_no <= 2);
                 },
                 &type, &symmetricity, &mesh_no);
   set_cyclic_condition(index, type, element, symmetricity, mesh_no);
}

// With rotor meshes the card carries no mesh number; the condition holds in
// all meshes, as the first card's does, rather than taking DIVISION for one.
static void read_further_card_with_sliding(_FFILE *input, _CYCLIC *element, int index) {
   int    type = 0, symmetricity = 0, division = 0, surface_mat_id = 0, slide_option = 0;
   int    unused = 0;
   double fittness = 0.0;
   readInputFile(input, "* CYCLIC  *  SYMMETRICITY * DIVISION * SURFACE_MAT_ID * FITTNESS *\n",
                 "%d %d %d %d %lf %d %d",
                 [&] {
                    const bool sliding_face = (division >= 0 && surface_mat_id >= 0 &&
                                               fittness >= 0.0 && fittness < 0.5) ||
                                              surface_mat_id == -1;
                    return type >= 1 && type <= 3 && isswitch(symmetricity) && sliding_face;
                 },
                 &type, &symmetricity, &division, &surface_mat_id, &fittness, &slide_option,
                 &unused);
   set_cyclic_condition(index, type, element, symmetricity, 0);
   set_slide_condition(input, surface_mat_id, division, fittness, element, slide_option);
}

// The CYCLIC cards and the conditions they declare: the automatic condition
// of a two-dimensional model first, then the first card's, then one per
// further card, each read with its own cards right after its CYCLIC card.
static void read_cyclic_conditions(_FFILE *input) {
   _CYCLIC_CARD c = {};
   const bool rotor = calculation.rotor_motion != 0;
   if (rotor) read_first_cyclic_card_with_sliding(input, &c);
   else read_first_cyclic_card_without_sliding(input, &c);
   const int automatic = no_automatic_conditions();
   const int count = no_conditions(c);
   cyclics.count = count;
   cyclics.cyclic = nullptr;
   if (count == 0) return;
   cyclics.cyclic = static_cast<_CYCLIC *>(CALLOC(count, sizeof(_CYCLIC), "cyclics.cyclic"));
   if (automatic == 1) {
      _CYCLIC &a = cyclics.cyclic[0];
      a.index = 0;
      a.symmetricity = 0;
      a.mesh_no = 0;
      if (geometry_2D.GEOMETRY == 1) {
         a.type = CYCLIC_TRANSLATION;
         a.displacement[2] = geometry_2D.DELTA_Z;
      } else {
         a.type = CYCLIC_ROTATION;
         a.angle = geometry_2D.DELTA_THETA;
         a.cos_angle = std::cos(a.angle);
         a.sin_angle = std::sin(a.angle);
      }
   }
   if (c.cyclic == 0) return;
   _CYCLIC *first = &cyclics.cyclic[automatic];
   set_cyclic_condition(automatic, c.cyclic, first, c.symmetricity, 0);
   if (rotor)
      set_slide_condition(input, c.surface_mat_id, c.division, c.fittness, first, c.slide_option);
   for (int k = 1; k < c.no_cyclics; k++) {
      _CYCLIC *further = &cyclics.cyclic[automatic + k];
      if (rotor) read_further_card_with_sliding(input, further, automatic + k);
      else read_further_card_without_sliding(input, further, automatic + k);
   }
}

void read_boundary_conditions() {
   _FFILE *input = ffile_control_input;
   read_far_boundary_card(input);
   read_distance_card(input);
   Bn0_planes = read_planes(input, "* NO_BN0_PLANES *\n");
   add_automatic_planes();
   Ht0_planes = read_planes(input, "* NO_HT0_PLANES *\n");
   read_A0_lines(input);
   read_cyclic_conditions(input);
}
