// input/output_switch_cards.cpp
// Which results the run writes: the output switches of the post files, the
// print switches of the listing, the result blocks they ask for, and the
// geometry card that says whether the mesh is three-dimensional or is
// extruded from a two-dimensional one.
#include <cmath>

#include "input/control_cards.h"
#include "mesh/metric.h"
#include "output/B_integration.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "output/iron_loss.h"
#include "output/nodal_force_region.h"
#include "output/output_control.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::readInputFile;

// What the analysis card says about the results a run can have.
struct _ANALYSIS_AS_GIVEN {
   bool static_kind;   // STATIC 2 or 3: potentials and currents, not magnetic fields
   bool wave;          // AC 3 or 4, or a transient run with displacement currents
   bool motion;
};

// Works from the card as read, not from calculation, where set_ac_kind and set_transient_kind have
// already folded the codes: AC 3 and 4 both become 1 there, and TRANSIENT 3 becomes 1 when AC is
// 0. TRANSIENT 3 counts as a wave only with AC 0.
static _ANALYSIS_AS_GIVEN analysis_as_given() {
   const _ANALYSIS_CARD &c = analysis_card;
   return {c.STATIC == 2 || c.STATIC == 3,
           c.AC == 3 || c.AC == 4 || (c.AC == 0 && c.TRANSIENT == 3), c.MOTION >= 1 && c.MOTION <= 4};
}

static int magnitude(int v) { return v < 0 ? -v : v; }

// HEAT, MAGNETIZATION, IRON_LOSS, E, COIL_FORCE and the two sign flags are left as they are.
static void clear_post_switches_without_format(_POST_FILE_OUT &p) {
   p.MESH = p.ELEM = p.CURRENT = p.MAGNETIC = p.FORCE_J_B = p.FORCE_NODAL = p.DISP = 0;
}

static void read_twelve_switch_card(_FFILE *input) {
   readInputFile(input,
                 "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * "
                 "MAGNETIZATION * IRON_LOSS *   E   * COIL_FORCE *\n",
                 "%d %d %d %d %d %d %d %d %d %d %d %d",
                 [] {
                    return isswitch(i1) && i2 >= 0 && i2 <= 2 && i3 >= -1 && i3 <= 3 &&
                           i4 >= -2 && i4 <= 2 && i5 >= -2 && i5 <= 2 && i6 >= -1 && i6 <= 1 &&
                           i7 >= 0 && i7 <= 2 && i8 >= 0 && i8 <= 2 && i9 >= -1 && i9 <= 4 &&
                           i10 >= 0 && i10 <= 2 && isswitch(i12);
                 },
                 &i1, &i2, &i3, &i4, &i5, &i6, &i7, &i8, &i9, &i10, &i11, &i12);
   const _ANALYSIS_AS_GIVEN a = analysis_as_given();
   _POST_FILE_OUT &p = post_file_out;
   // The switches from here to the sign flags are set before the test of post_data_file, so they
   // hold even when no post file is written. read_result_blocks still looks at COIL_FORCE in that
   // case.
   p.COIL_FORCE = i12;
   p.HEAT = i8;
   p.MAGNETIZATION = i9;
   p.IRON_LOSS = i10;
   // A wave run takes E from its own column. An electrostatic or conduction run takes it from the
   // CURRENT column: STATIC 2 with CURRENT 1 gives E 1, while CURRENT itself becomes 0 below.
   p.E = a.wave ? i11 : (a.static_kind ? i2 : 0);
   // The sign is kept apart from the size: FORCE_J_B -2 sets the flag here and leaves 2 as the
   // switch below.
   p.FORCE_J_B_NEGATIVE = i4 < 0;
   p.FORCE_NODAL_NEGATIVE = i5 < 0;
   if (post_data_file == 0) {
      clear_post_switches_without_format(p);
      return;
   }
   p.MESH = i1;
   p.ELEM = i7;
   p.CURRENT = a.static_kind ? 0 : i2;
   p.MAGNETIC = a.static_kind ? 0 : i3;
   p.FORCE_J_B = magnitude(i4);
   p.FORCE_NODAL = magnitude(i5);
   p.DISP = a.motion ? i6 : 0;
}

static void read_five_switch_card(_FFILE *input) {
   readInputFile(input, "* MESH * CURRENT * MAGNETIC * FORCE_J_B* FORCE_NODAL *\n",
                 "%d %d %d %d %d",
                 [] {
                    return isswitch(i1) && isswitch(i2) && ((i3 >= -2 && i3 <= 3) || i3 == 11) &&
                           isswitch(i4) && isswitch(i5);
                 },
                 &i1, &i2, &i3, &i4, &i5);
   _POST_FILE_OUT &p = post_file_out;
   // This card has no ELEM or DISP column, so clearing first leaves both at 0 whatever the post
   // format.
   clear_post_switches_without_format(p);
   if (post_data_file == 0) return;
   p.MESH = i1;
   p.CURRENT = i2;
   p.MAGNETIC = i3;
   p.FORCE_J_B = i4;
   p.FORCE_NODAL = i5;
}

// The three cards share i1 to i6, so the values of one must be stored before the next is read.
static void read_print_cards(_FFILE *input) {
   _PRINT_OUT &p = print_out;
   readInputFile(input, "*   MESH   *   A   *   V   *   B   *   B_INTEG *    J_Q  *\n",
                 "%d %d %d %d %d %d",
                 [] {
                    return isswitch(i1) && isswitch(i2) && isswitch(i3) && isswitch(i4) &&
                           i5 >= 0 && i5 <= 3 && isswitch(i6);
                 },
                 &i1, &i2, &i3, &i4, &i5, &i6);
   p.MESH = i1;
   p.A = i2;
   p.V = i3;
   p.B = 0;
   // The column holds the switch and the format in one number: 0 is off, and 1 to 3 switch it on
   // with format 0 to 2, so 3 gives B_INTEG 1 and B_INTEG_FORMAT 2.
   p.B_INTEG = i5 > 0 ? 1 : 0;
   p.B_INTEG_FORMAT = i5 > 0 ? i5 - 1 : 0;
   p.J_Q = 0;
   readInputFile(input, "*  Q_AVERAGE * HEAT  *  MAG_FLUX  * CUR_FLUX *\n", "%d %d %d %d",
                 [] { return isswitch(i1) && isswitch(i2) && isswitch(i3) && isswitch(i4); }, &i1,
                 &i2, &i3, &i4);
   p.Q_AVERAGE = i1;
   p.HEAT = i2;
   flux_loops.output = i3;
   current_surfaces.output = i4;
   readInputFile(input, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n",
                 "%d %d %d %d",
                 [] {
                    return isswitch(i1) && i2 >= 0 && i2 <= 2 && isswitch(i3) &&
                           (i4 == -2 || (i4 >= 0 && i4 <= 3));
                 },
                 &i1, &i2, &i3, &i4);
   p.FORCE_J_B = i1;
   p.FORCE_NODAL = i2;
   p.MAGNETIC_ENERGY = i3;
   p.IRON_LOSS = i4;
}

// Runs on the switches as the cards gave them, before the two adjusting steps. A heat run with
// FORCE_NODAL 2 thus still has its region block read, and only then loses the switch.
static void read_result_blocks() {
   if (flux_loops.output) read_flux_loop_data();
   if (current_surfaces.output) read_current_surface_data();
   if (print_out.B_INTEG || post_file_out.COIL_FORCE) read_for_B_by_v_element_integration();
   if (print_out.FORCE_NODAL == 2) read_nodal_force_region_data();
   if (print_out.IRON_LOSS == 1) read_iron_loss_Bmax_parm();
}

// A static run has no time average of the Joule heat, and a magnetostatic
// or thermal one no electric potential to print.
static void adjust_static_print_switches() {
   const _ANALYSIS_CARD &c = analysis_card;
   // A run with STEADY_CURRENT set keeps its switches, although set_calculation may have made it
   // static.
   if (c.STATIC < 1 || c.STATIC > 4 || c.STEADY_CURRENT != 0) return;
   print_out.Q_AVERAGE = 0;
   print_out.J_Q = 0;
   if (c.STATIC == 1 || c.STATIC == 4) print_out.V = 0;
}

// Electrostatic, conduction and heat runs have no magnetic field, and a heat
// run no force at all: a print or post switch asking for them is turned off
// and the check file says so, as the post switches of such runs are.
static void switch_off_for_scalar_run(int *print_switch, const char *name, const char *missing) {
   // The switch goes off even when there is no check file; only the warning depends on one. The
   // message is written first because it quotes the old value.
   if (*print_switch == 0) return;
   if (FILE *check = check_stream())
      fprintf(check, "** Warning ** %s %d is ignored: a STATIC %d run has no %s. Job continues.\n",
              name, *print_switch, analysis_card.STATIC, missing);
   *print_switch = 0;
}

static void drop_print_switches_without_field() {
   if (calculation.STATIC == 0 || !scalar_potential_run()) return;
   switch_off_for_scalar_run(&print_out.MAGNETIC_ENERGY, "MAGNETIC_ENERGY", "magnetic field");
   // Only heat runs go on from here; the other scalar runs keep their nodal forces.
   if (calculation.heat_conduction == 0) return;
   switch_off_for_scalar_run(&print_out.FORCE_NODAL, "FORCE_NODAL", "field that exerts a force");
   if (post_data_file != 0)
      switch_off_for_scalar_run(&post_file_out.FORCE_NODAL, "post FORCE_NODAL",
                                "field that exerts a force");
}

// Needs the release, analysis, mesh-input and post-file cards read before it: frelease picks the
// layout, and post_data_file and analysis_card decide which switches survive.
void read_output_switch_and_print_cards(_FFILE *input) {
   if (frelease < 6.0) read_five_switch_card(input);
   else read_twelve_switch_card(input);
   read_print_cards(input);
   read_result_blocks();
   adjust_static_print_switches();
   drop_print_switches_without_field();
}

// The second column is a length for GEOMETRY 1 and an angle in degrees for 2 and 3, and must be
// positive for all three. GEOMETRY 0 and 4 accept any value there.
void read_geometry_card(_FFILE *input) {
   readInputFile(input,
                 "* GEOMETRY * DELTA_Z(m) or DELTA_THETA(deg)* NO_LAYERS * ADD_SYMMETRY * "
                 "PITCH(M) *\n",
                 "%d %lf %d  %d %lf",
                 [] { return i1 == 0 || i1 == 4 || (i1 >= 1 && i1 <= 3 && r1 > 0.0); }, &i1, &r1,
                 &i2, &i3, &r2);
   _GEOMETRY_2D &g = geometry_2D;
   // A meshless run is treated as GEOMETRY 0, so the extrusion values below are not set, though
   // the card must still be valid.
   g.GEOMETRY = without_mesh != 0 ? 0 : i1;
   // Only -1 turns the symmetry off; 0 or a blank-like default counts as on.
   g.ADD_SYMMETRY = i3 == -1 ? 0 : 1;
   if (g.GEOMETRY == 1) {
      g.DELTA_Z = r1;
      g.PITCH = r2;
      // PITCH 0 means a straight extrusion; the test also keeps the division below from a zero
      // divisor.
      if (g.PITCH != 0.0) {
         // The angle one DELTA_Z turns through, a full turn per PITCH: DELTA_Z 0.01 with PITCH
         // 0.12 gives pi/6, so twist_sin is 0.5. A negative PITCH turns the other way.
         const double twist = 2.0 * M_PI * r1 / r2;
         g.twist_cos = cos(twist);
         g.twist_sin = sin(twist);
      }
   } else if (g.GEOMETRY == 2 || g.GEOMETRY == 3) {
      g.DELTA_THETA = r1 * M_PI / 180.0;
      g.NO_LAYERS = i2;
      if (metric_mod != -1) set_cylindrical_metric_matrix();
   }
}
