// input/leading_cards.cpp
// The release, job and analysis cards: which input layout follows, which
// phases this job runs, and which analysis it is. The analysis switches are
// made consistent here once, so that every later reader and phase can trust
// that exactly one of STATIC, AC and TRANSIENT is set.
#include <cstring>

#include "input/control_cards.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"
#include "utility/release.h"
#include "utility/strings.h"

using ZDLIO::readInputFile;

_ANALYSIS_CARD analysis_card;

void initialize_calculation_members(CALCULATION *c) { memset(c, 0, sizeof *c); }

void read_release_card(_FFILE *input) {
   char tag[10];   // nine characters: a longer tag is a card error
   readInputFile(input, "* RLS_NO *\n", "%s", [&] { return equal_n_string(tag, "r", 1) == 1; },
                 tag);
   frelease = get_release(tag);
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "**** Execution module: %s  r%s.%d  %s ****\n", exec_release.short_name,
           exec_release.release_no, exec_release.build_no, exec_release.build_date);
}

void read_job_cards(_FFILE *input) {
   const auto both_switches = [] { return isswitch(i1) && isswitch(i2); };
   readInputFile(input, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n", "%d %d", both_switches,
                 &i1, &i2);
   job_task.PRE_PROCESSING = i1;
   job_task.MAKE_SYSTEM_MATRICES = i2;
   readInputFile(input, "* SOLVE_EQUATION * POST_PROCESSING *\n", "%d %d", both_switches, &i1,
                 &i2);
   job_task.SOLVE_EQUATION = i1;
   job_task.POST_PROCESSING = i2;
}

static bool analysis_card_is_valid() {
   return i1 >= 0 && i1 <= 4 && isswitch(i2) && i3 >= 0 && i3 <= 4 &&
          (i4 == 0 || i4 == 1 || i4 == 3) && i5 >= 0 && i5 <= 4 && i6 >= 0 && i6 <= 2 &&
          isswitch(i7) && isswitch(i8);
}

static void set_static_kind(int code) {
   static const struct {
      int STATIC, static_type, heat_conduction;
   } kinds[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 0, 1}};
   calculation.STATIC = kinds[code].STATIC;
   calculation.static_type = kinds[code].static_type;
   calculation.heat_conduction = kinds[code].heat_conduction;
}

static void set_ac_kind(int code) {
   switch (code) {
      case 0:
         calculation.AC = 0;
         calculation.high_frequency = 0;
         break;
      case 1:
      case 2:
         calculation.AC = code;
         calculation.static_type = 0;
         calculation.high_frequency = 0;
         calculation.displacement_current = 0;
         break;
      case 3:   // with displacement currents; the static kind stays
         calculation.AC = 1;
         calculation.high_frequency = 0;
         calculation.displacement_current = 1;
         break;
      case 4:   // high frequency with wave-guide ports
         calculation.AC = 1;
         calculation.high_frequency = 1;
         calculation.displacement_current = 0;
         break;
   }
}

static void set_transient_kind(int code) {
   if (calculation.AC != 0) {
      calculation.TRANSIENT = code;
      return;
   }
   calculation.TRANSIENT = code == 3 ? 1 : code;
   calculation.displacement_current = code == 3 ? 1 : 0;
}

void set_calculation() {
   CALCULATION &c = calculation;
   if (c.STEADY_CURRENT != 0 && c.TRANSIENT == 0) {
      c.STATIC = 1;   // a conductor moving at constant speed is a static problem
   } else if (c.STATIC == 0) {
      c.static_type = 0;
      c.TRANSIENT = c.AC != 0 ? 0 : 1;
   } else if (c.TRANSIENT == 1) {
      error_message("Zendrel does not allow 'STATIC=1 and TRANSIENT=1' calculations.\n"
                    "Set correctly 'STATIC=1 and TRANSIENT=0' or 'STATIC=0 and TRANSIENT=1'.\n");
      EXIT_WITH_DETAILED_MESSAGE(1, "STATIC and TRANSIENT together");
   }
   if (c.STATIC != 0) {
      c.AC = 0;
      c.TRANSIENT = 0;
      if (c.static_type != 0) c.NON_LINEAR = 0;
   }
   c.network_non_linear = 0;
   c.position_iteration = 0;
   c.iterate_non_linear = c.NON_LINEAR;
}

void set_motion_type(int motion) {
   static const struct {
      int coil, rotor, deformed;
   } flags[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
   const int m = motion >= 0 && motion <= 4 ? motion : 0;
   calculation.coil_motion = flags[m].coil;
   calculation.rotor_motion = flags[m].rotor;
   calculation.deformed_motion = flags[m].deformed;
   calculation.motion = m != 0;
}

// The saturating surface impedance is an admittance of the AC amplitude:
// a static or time-stepped run has no amplitude to iterate on.
static void refuse_surface_impedance_iteration_outside_AC(int non_linear) {
   if (non_linear != 2 || calculation.AC != 0) return;
   error_message("*** NON_LINEAR 2 (non-linear surface impedance) needs an AC run. Job stops.\n");
   EXIT(1);
}

void read_analysis_card(_FFILE *input) {
   readInputFile(input,
                 "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * "
                 "STEADY_CURRENT *\n",
                 "%d %d %d %d %d %d %d %d %d", analysis_card_is_valid, &i1, &i2, &i3, &i4, &i5,
                 &i6, &i7, &i8);
   analysis_card = {i1, i2, i3, i4, i5, i6, i7, i8};
   const int motion = i5;
   set_static_kind(i1);
   set_ac_kind(i3);
   set_transient_kind(i4);
   calculation.NON_LINEAR = i6;
   calculation.TEMP_DEPEND = i7;
   calculation.STEADY_CURRENT = i8;
   set_calculation();
   set_motion_type(motion);
   refuse_surface_impedance_iteration_outside_AC(i6);
}
