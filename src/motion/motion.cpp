// motion/motion.cpp
// The motion list and its block, the positions at a time and the frame
// transforms. A run with MOTION 1 to 4 always declares its motions, so the
// block has no empty form. The transforms keep everything on the stack:
// the field-source sums call them from parallel loops.
#include "motion/motion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "motion/dynamic_motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/release.h"

using ZDLIO::readInputFile;

// Turns the motion block into an array of records and moves points and vectors with them. Reading
// comes first: read_motions fills the records, resolves the ids that other cards refer to, and
// ends by binding each record to its time functions, which must have been handed in by then. After
// that moved_position writes the displacements, the angle and its cosine and sine into the records
// for one time. The transforms work from those stored values, so they show the time of the last
// moved_position call. The global, rotor and deformation pointers point into the motions array,
// which therefore has to stay where it was allocated.
int      no_motions = 0;
_MOTION *motions = nullptr;
_MOTION *global_motion = nullptr;
_MOTION **rotor_motions = nullptr;
_DEFORMED_MESH **deformed_mesh = nullptr;
int              no_control_volumes = 0;
_V_ELEMENT      *control_v_elements = nullptr;

static const _MOTION_TIME_FUNCTIONS *time_functions = nullptr;

void set_motion_time_functions(const _MOTION_TIME_FUNCTIONS *functions) {
   time_functions = functions;
}

const _MOTION_TIME_FUNCTIONS *motion_time_functions() { return time_functions; }

static const double DEGREE = 0.017453292519943295;   // rad
// The comparison is >=, so a release of exactly 7.9 already has the single card with COORD_ID;
// anything lower has the old card, with a separate centre card for rotations.
static const double RELEASE_WITH_COORD_ID = 7.9;

// ---- the transforms -----------------------------------------------------------------

static const double *axis_of(const _MOTION *m) {
   // A motion without a coordinate system turns about the global z axis; origin_of makes the same
   // choice, so axis and origin come from one system.
   return m->coordinate != nullptr ? m->coordinate->EZ : GLOBAL_COORD.EZ;
}

static void origin_of(const _MOTION *m, double o[3]) {
   const _COORDINATE *c = m->coordinate != nullptr ? m->coordinate : &GLOBAL_COORD;
   o[0] = c->X0, o[1] = c->Y0, o[2] = c->Z0;
}

// v <- v cs + (k x v) sn + k (k . v)(1 - cs): the turn by the angle whose
// cosine and sine are cs and sn, counter-clockwise seen from the tip of k.
static void turn(double *v, const double *k, double cs, double sn) {
   // k has to be of unit length for this formula. Both products are taken before the loop because
   // v is overwritten in place. With k = (0, 0, 1), v = (1, 0, 0), cs = 0 and sn = 1, kv is 0 and
   // kxv is (0, 1, 0), so v becomes (0, 1, 0), a quarter turn counter-clockwise.
   const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
   const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                          k[0] * v[1] - k[1] * v[0]};
   for (int c = 0; c < 3; c++) v[c] = v[c] * cs + kxv[c] * sn + k[c] * kv * (1.0 - cs);
}

// The presence of phi_time decides, not the angle: moved_position leaves cos_phi and sin_phi unset
// for a motion without it, and a turn with those values would distort the vector instead of
// leaving it alone.
static bool rotates(const _MOTION *m) { return m != nullptr && m->phi_time != nullptr; }

// p <- R(sign phi)(p - o) + o
static void turn_about_axis(double *p, const _MOTION *m, double sign) {
   double o[3];
   origin_of(m, o);
   for (int c = 0; c < 3; c++) p[c] -= o[c];
   // Only the sine takes the sign, since cos(-phi) equals cos(phi); sign -1 thus gives the exact
   // reverse turn.
   turn(p, axis_of(m), m->cos_phi, sign * m->sin_phi);
   for (int c = 0; c < 3; c++) p[c] += o[c];
}

static void add_translation(double *p, const _MOTION *m, double sign) {
   p[0] += sign * m->x, p[1] += sign * m->y, p[2] += sign * m->z;
}

// The turn comes before the translation, so the axis is taken at its reference place and not at
// the translated one. With phi = 90 about the global z axis and x = 1, the point (1, 0, 0) turns
// to (0, 1, 0) and then shifts to (1, 1, 0).
void move_point_global(double *p, const _MOTION *m) {
   if (m == nullptr) return;
   if (rotates(m)) turn_about_axis(p, m, 1.0);
   add_translation(p, m, 1.0);
}

// Undoes move_point_global, so the steps run in the opposite order with opposite signs: (1, 1, 0)
// of the example there first shifts back to (0, 1, 0) and then turns by -90 degrees to (1, 0, 0).
// Swapping the two steps would turn the translation as well.
void move_point(double *p, const _MOTION *m) {
   add_translation(p, m, -1.0);
   if (rotates(m)) turn_about_axis(p, m, -1.0);
}

void reverse_move_point(double *p, const _MOTION *m) { move_point_global(p, m); }

void translated_position_by_motion(const double *p, double *q, const _MOTION *m) {
   // The copy leaves p as it was, and p and q may be the same array.
   for (int c = 0; c < 3; c++) q[c] = p[c];
   if (m != nullptr) move_point(q, m);
}

void reverse_translated_position_by_motion(const double *p, double *q, const _MOTION *m) {
   for (int c = 0; c < 3; c++) q[c] = p[c];
   // No null test is needed here because move_point_global makes it; move_point does not, hence
   // the test in translated_position_by_motion.
   move_point_global(q, m);
}

void translate_vector_by_motion(double *v, const _MOTION *m) {
   // rotates also answers false for a null motion, so m is not read in that case.
   if (rotates(m)) turn(v, axis_of(m), m->cos_phi, m->sin_phi);
}

void vector_rotation(double *v, const _MOTION *m) { translate_vector_by_motion(v, m); }

void rotate_vector(double *v, const _COORDINATE *c, double cs, double sn) {
   // The negated sine makes this the opposite sense to translate_vector_by_motion: with cs = 0 and
   // sn = 1 about z, (1, 0, 0) becomes (0, -1, 0).
   turn(v, c != nullptr ? c->EZ : GLOBAL_COORD.EZ, cs, -sn);
}

// ---- positions ------------------------------------------------------------------------

static double value_at(double t, const _TIME_EVOLUTION *f) {
   // A direction without a function stays at 0. The record of functions is read only for a
   // non-null f, and such an f was itself obtained through that record.
   return f != nullptr ? time_functions->value(t, f) : 0.0;
}

void moved_position(double t) {
   for (int i = 0; i < no_motions; i++) {
      _MOTION *m = &motions[i];
      m->x = value_at(t, m->x_time);
      m->y = value_at(t, m->y_time);
      m->z = value_at(t, m->z_time);
      // A motion that does not rotate keeps its angle fields untouched, which is why the
      // transforms test rotates first.
      if (m->phi_time == nullptr) continue;
      m->phi = value_at(t, m->phi_time);
      // The cosine and sine are stored once per time so that the transforms, called for many
      // points, need no trigonometry. The angle is in degrees: phi = 30 gives 0.866 and 0.5.
      m->cos_phi = cos(m->phi * DEGREE);
      m->sin_phi = sin(m->phi * DEGREE);
   }
}

double get_motion_position(const _MOTION *m) {
   // The type is set only when exactly one direction has a function. A motion with several
   // functions moves by all of them but has type MOTION_NONE and reports 0 here.
   switch (m->type) {
      case MOTION_X: return m->x;
      case MOTION_Y: return m->y;
      case MOTION_Z: return m->z;
      case MOTION_ROTATION: return m->phi;
      default: return 0.0;
   }
}

_MOTION *motion_pointer(int id) {
   // Id 0 means no motion and is a valid answer, so a caller that needs a motion has to refuse 0
   // on its card, as read_rotor_motion does.
   if (id == 0) return nullptr;
   for (int i = 0; i < no_motions; i++)
      if (motions[i].id == id) return &motions[i];
   error_message("**** MOTION ID %d is not found. *******\n", id);
   EXIT(1);
}

// ---- the binding step -------------------------------------------------------------------

static _TIME_EVOLUTION **function_slot(_MOTION *m, int direction) {
   // The order x, y, z, phi is shared with time_ids and, shifted by one, with MOTION_X to
   // MOTION_ROTATION; bind_motion relies on both.
   _TIME_EVOLUTION **slots[4] = {&m->x_time, &m->y_time, &m->z_time, &m->phi_time};
   return slots[direction];
}

// A mechanical system learns the direction it moves the motion in; a
// rotating one integrates degrees, so its moment of inertia is taken per
// degree.
static void link_driven_motion(_MOTION *m, int direction) {
   // This function of the record is optional, while pointer and value are called without such a
   // test.
   if (time_functions->driven_motion == nullptr) return;
   _DYNAMIC_MOTION *driven = time_functions->driven_motion(*function_slot(m, direction));
   if (driven == nullptr) return;
   driven->direction = direction + 1;
   if (direction + 1 != MOTION_ROTATION) return;
   driven->axis = m->coordinate;
   // With the inertia scaled by pi/180, its product with an acceleration in degrees is the torque:
   // an inertia of 2 at 90 degrees/s2 gives 2 * 0.01745 * 90 = 3.14, the same as 2 * 1.571 in
   // radians. The scaling is done in place, so binding a second time would apply it again.
   driven->system->mass *= DEGREE;
}

static void bind_motion(_MOTION *m) {
   int present = 0;
   m->type = MOTION_NONE;
   for (int d = 0; d < 4; d++) {
      *function_slot(m, d) = time_functions->pointer(m->time_ids[d]);
      if (*function_slot(m, d) == nullptr) continue;
      present++;
      m->type = d + 1;   // the last present direction wins
      link_driven_motion(m, d);
   }
   // Time ids 0, 0, 0, 5 give present = 1 and keep type 4. Ids 3, 0, 0, 5 give present = 2, and
   // the type 4 left by the loop is reset to MOTION_NONE below.
   if (present == 1) return;
   m->type = MOTION_NONE;
   // Deforming and mechanically driven motions need a single direction to work with, so no
   // function at all stops the run just as several do. Other runs accept both cases.
   if (calculation.deformed_motion != 0 || calculation.dynamic_motion != 0) {
      error_message("MOTION data is invalid. Motion must be one directional. Job is stopped.\n");
      EXIT(1);
   }
}

void set_motions() {
   // bind_motion calls the record for id 0 too, so it is needed even when no motion has a time
   // function.
   if (time_functions == nullptr)
      stop_internal_error("the motions are bound before their time variations are handed in");
   for (int i = 0; i < no_motions; i++) bind_motion(&motions[i]);
}

// ---- the block ------------------------------------------------------------------------------

static _FFILE *control_input() { return ffile_control_input; }

static void read_motion_list_card() {
   char keyword[16] = "";
   // Only the first five letters of the keyword are compared, without regard to case, and the
   // count must be at least 1.
   readInputFile(control_input(), "* MOTION *  NO_MOTIONS *\n", "%s %d",
                 [&] { return strncasecmp(keyword, "MOTION", 5) == 0 && i1 > 0; }, keyword,
                 &i1);
   // Each record is a few hundred bytes: the count is held against the
   // cards left before it sizes anything.
   if (ZDLIO::count_cards_ahead(control_input(), i1) < i1) ZDLIO::readInputFileError(control_input());
   no_motions = i1;
   motions = static_cast<_MOTION *>(CALLOC((unsigned long)i1, sizeof(_MOTION), "motions"));
}

static void read_old_release_motion(_MOTION *m) {
   int ids[5] = {};
   readInputFile(control_input(),
                 "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID *\n",
                 "%d %d %d %d %d",
                 [&] { return ids[0] > 0 && ids[1] >= 0 && ids[2] >= 0 && ids[3] >= 0 && ids[4] >= 0; },
                 &ids[0], &ids[1], &ids[2], &ids[3], &ids[4]);
   m->id = ids[0];
   // The card starts with the motion id, so the time ids sit one place further along in ids than
   // in time_ids.
   for (int d = 0; d < 4; d++) m->time_ids[d] = ids[d + 1];
   if (m->time_ids[3] == 0) return;   // no centre card, no axis
   double c[6] = {};
   // The last three numbers are the direction of the rotation axis. They may not all be zero,
   // since a zero vector gives no direction.
   readInputFile(control_input(),
                 "* X_CENTER * Y_CENTER * Z_CENTER *  NX  *  NY  *  NZ  *\n",
                 "%lf %lf %lf %lf %lf %lf",
                 [&] { return c[3] != 0.0 || c[4] != 0.0 || c[5] != 0.0; }, &c[0], &c[1], &c[2],
                 &c[3], &c[4], &c[5]);
   m->coordinate = create_coordinate_with_z_axis(c[0], c[1], c[2], c[3], c[4], c[5]);
}

// One card is enough here: the axis comes from the coordinate system named by COORD_ID, so no
// centre card follows even for a rotating motion.
static void read_motion_with_coordinate(_MOTION *m) {
   int ids[6] = {};
   readInputFile(control_input(),
                 "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n",
                 "%d %d %d %d %d %d",
                 [&] {
                    return ids[0] > 0 && ids[1] >= 0 && ids[2] >= 0 && ids[3] >= 0 &&
                           ids[4] >= 0 && ids[5] >= 0;
                 },
                 &ids[0], &ids[1], &ids[2], &ids[3], &ids[4], &ids[5]);
   m->id = ids[0];
   for (int d = 0; d < 4; d++) m->time_ids[d] = ids[d + 1];
   m->coordinate = coordinate_pointer(ids[5]);
}

static void read_global_motion() {
   int id = 0;
   // 0 is allowed and leaves global_motion null; the transforms that accept a null motion then
   // leave the first mesh in place.
   readInputFile(control_input(), "* GLOBAL_MOTION_ID *\n", "%d", [&] { return id >= 0; }, &id);
   global_motion = motion_pointer(id);
}

// A rotor that moves against its first periodic condition would meet
// partners that are no longer its periodic images.
static bool agrees_with_periodic_condition(const _MOTION *m, const _CYCLIC *c) {
   // The ids are tested rather than the functions because the functions are bound only at the end
   // of read_motions, after the rotor cards.
   const int *ids = m->time_ids;
   switch (c->type) {
      case CYCLIC_TRANSLATION:
         // The rotor may slide only along directions in which the period has a component. With a
         // displacement of (0.1, 0, 0) an X_TIME_ID passes, while a Y, Z or PHI_TIME_ID is
         // refused.
         for (int d = 0; d < 3; d++)
            if (c->displacement[d] == 0.0 && ids[d] != 0) return false;
         return ids[3] == 0;
      case CYCLIC_ROTATION:
      case CYCLIC_ROTATION_MIRROR: {
         if (ids[0] != 0 || ids[1] != 0 || ids[2] != 0 || ids[3] == 0) return false;
         const _COORDINATE *a = m->coordinate != nullptr ? m->coordinate : &GLOBAL_COORD;
         // The axis has to be the global z axis through the origin, compared exactly; an axis of
         // (0, 0, -1) is refused as well.
         return a->X0 == 0.0 && a->Y0 == 0.0 && a->Z0 == 0.0 && a->EZ[0] == 0.0 &&
                a->EZ[1] == 0.0 && a->EZ[2] == 1.0;
      }
      default: return true;
   }
}

static _MOTION *read_rotor_motion() {
   int id = 0;
   double slip = 0.0;
   if (calculation.AC != 0)
      readInputFile(control_input(), "* ROTOR_MOTION_ID * SUBERI_S *\n", "%d%lf",
                    [&] { return id > 0; }, &id, &slip);
   else
      readInputFile(control_input(), "* ROTOR_MOTION_ID *\n", "%d", [&] { return id > 0; }, &id);
   _MOTION *m = motion_pointer(id);
   // The slip is kept in the motion record, so rotors that name the same motion share one slip,
   // the last one read.
   if (calculation.AC != 0) m->slip = slip;
   if (cyclics.count > 0 && !agrees_with_periodic_condition(m, &cyclics.cyclic[0])) {
      error_message("cyclic data and motion data are compatible. Job is stopped.\n");
      EXIT(1);
   }
   return m;
}

static void read_rotor_motions() {
   // The first mesh is moved by global_motion and has no card here: three meshes give two rotor
   // cards, one mesh gives none.
   const int no_rotors = number_of_meshes > 1 ? number_of_meshes - 1 : 0;
   // At least one entry is allocated, so the array exists even without rotors.
   rotor_motions = static_cast<_MOTION **>(
       CALLOC((unsigned long)(no_rotors > 0 ? no_rotors : 1), sizeof(_MOTION *), "rotor_motions"));
   for (int i = 0; i < no_rotors; i++) rotor_motions[i] = read_rotor_motion();
}

// ---- the deformation cards -------------------------------------------------------------

// The id only confirms the place: record k belongs to motion k.
static void read_deform_motion_id() {
   const char *title = "* DEFORM_MOTION_ID *\n";
   if (ZDLIO::checkfout_ != nullptr) fputs(title, ZDLIO::checkfout_);
   char first[32] = "";
   ZDLIO::readInputFileLine(control_input(), first);
   if (ZDLIO::checkfout_ != nullptr) fputs(ZDLIO::BUF, ZDLIO::checkfout_);
   // atoi gives 0 for a word that does not start with a number, so such a card is refused together
   // with ids of 0 or less.
   if (atoi(first) <= 0) ZDLIO::readInputFileError(control_input());
}

static int *read_id_list(const char *title, int n, const char *label) {
   // The cards the list needs, at ten ids each, must be present before n sizes the array. The
   // caller has already made sure that n is at least 1.
   if (!ZDLIO::cards_ahead_hold(control_input(), ZDLIO::cards_of_list(n, 10)))
      ZDLIO::readInputFileError(control_input());
   int *ids = static_cast<int *>(CALLOC((unsigned long)n, sizeof(int), label));
   ZDLIO::readNInputsFile(control_input(), title, "%d",
                          [&] {
                             for (int k = 0; k < n; k++)
                                if (ids[k] <= 0) return false;
                             return true;
                          },
                          n, ids, 10);
   return ids;
}

static _DEFORMED_MESH *read_deformation_of(_MOTION *m) {
   _DEFORMED_MESH *d = static_cast<_DEFORMED_MESH *>(CALLOC(1, sizeof(_DEFORMED_MESH), "deformed_mesh"));
   d->motion = m;
   read_deform_motion_id();
   // The two positions must differ because the nodes are interpolated between them. The last
   // number, femap_output, does not appear in the title and must be 0 or 1.
   readInputFile(control_input(),
                 "* POSITION0  * POSITION1 * NO_RIGID_MAT_IDS *  NO_DEFORM_MAT_IDS *  "
                 "CONTROL_VOLUME_ID *\n",
                 "%lf %lf %d %d %d %d",
                 [&] {
                    return std::isfinite(d->position0) && std::isfinite(d->position1) &&
                           d->position0 != d->position1 && d->no_rigid_properties > 0 &&
                           d->no_deform_properties > 0 && d->CONTROL_VOLUME_ID >= 0 &&
                           (d->femap_output == 0 || d->femap_output == 1);
                 },
                 &d->position0, &d->position1, &d->no_rigid_properties, &d->no_deform_properties,
                 &d->CONTROL_VOLUME_ID, &d->femap_output);
   d->rigid_properties =
       read_id_list("* RIGID_MAT_IDS *\n", d->no_rigid_properties, "rigid_properties in deform");
   d->deform_properties =
       read_id_list("* DEFORM_MAT_IDS *\n", d->no_deform_properties, "deform_properties in deform");
   return d;
}

// One record per motion; the materials take their marks once the motion
// block is read (the materials live above the motions).
static void read_deformed_motion_region() {
   deformed_mesh = static_cast<_DEFORMED_MESH **>(
       CALLOC((unsigned long)no_motions, sizeof(_DEFORMED_MESH *), "deformed_mesh"));
   for (int k = 0; k < no_motions; k++) deformed_mesh[k] = read_deformation_of(&motions[k]);
}

// The order is that of the cards. The list must be complete before the other cards, since their
// ids are looked up in it, and the binding comes last because it needs the time ids of all the
// motions.
void read_motions() {
   read_motion_list_card();
   const bool with_coordinate = get_release(nullptr) >= RELEASE_WITH_COORD_ID;
   for (int i = 0; i < no_motions; i++) {
      if (with_coordinate) read_motion_with_coordinate(&motions[i]);
      else read_old_release_motion(&motions[i]);
   }
   if (calculation.coil_motion != 0) read_global_motion();
   if (calculation.rotor_motion != 0) read_rotor_motions();
   if (calculation.deformed_motion != 0) read_deformed_motion_region();
   set_motions();
}
