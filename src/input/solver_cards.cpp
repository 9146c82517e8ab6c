// input/solver_cards.cpp
// The solver card, the theta set-up and the non-linear card; inputs older
// than release 2.5 carry one raw line with five numbers in their place.
// A solver code that would reach a system for which the linear solver has no
// iteration is refused here, where the card can be named, rather than
// letting every solve of the run return its start vector.
#include <cstdio>
#include <cstring>

#include "input/control_cards.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/theta_method.h"
#include "utility/ZDLIO.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"

using ZDLIO::readInputFile;

static const double two_thirds = 2.0 / 3.0;

// The solver code as stored: complex symmetric systems have their own
// family of methods. 10 there asks for a direct solver this build lacks.
static int stored_solver_code(int solver) {
   if (calculation.AC == 0 || matrix_asymmetry != 0 || solver == 0) return solver;
   switch (solver) {
      case 1: return 12;
      case 3: return 13;
      case 4: return 14;
      case 11: return 10;
      case 10:
         if (FILE *check = check_stream()) fputs("PARDISO needs to link Intel MKL library!\n", check);
         EXIT(1);
      default: return 0;
   }
}

static bool stored_code_runs_a_method(int stored) {
   return solver_runs_a_method(final_solver_code(stored, matrix_asymmetry), calculation.AC != 0,
                               matrix_asymmetry) == 1;
}

static bool solver_card_is_valid() {
   const bool code_known = (i2 >= 0 && i2 <= 4) || i2 == 10 || i2 == 11;
   const bool card_ok = r1 > 0.0 && r1 < 1.0 && r3 > 0.0 && i1 > 2 && code_known && r4 >= 0.0 &&
                        r4 <= 1.0 && r5 >= 0.0 && r5 <= 1.0 && r6 >= 0.0 && r6 <= 1.0 && i3 >= 0;
   if (!card_ok) return false;
   if (calculation.AC != 0 && matrix_asymmetry == 0 && i2 == 10) return true;   // stops below
   return stored_code_runs_a_method(stored_solver_code(i2));
}

static void read_solver_card(_FFILE *input) {
   readInputFile(input,
                 "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * "
                 "THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n",
                 "%lf %lf %lf %d %d %lf %lf %lf %d", solver_card_is_valid, &r1, &r2, &r3, &i1,
                 &i2, &r4, &r5, &r6, &i3);
   _CG_ITERATION *cg = cg_iteration;
   cg->iccg_conv = r1;
   cg->accel_fixed = r2 < 0.0 ? 1 : 0;
   cg->accel_factor = r2 < 0.0 ? -r2 : r2;
   cg->div_factor = r3;
   cg->div_iterations = i1;
   cg->solver = stored_solver_code(i2);
   cg->max_iterations = i3;

   theta_method_theta = calculation.STATIC == 1 ? 1.0 : (r4 == 0.0 ? two_thirds : r4);
   theta_network = r5 == 0.0 ? 0.5 : r5;
   theta_motion = r6 == 0.0 ? 0.5 : r6;
   theta_method.scheme = 0;
   theta_method.THETA = theta_method_theta;
   theta_method.THETA_NETWORK = theta_network;
   theta_method.THETA_MOTION = theta_motion;
   set_theta_method(&theta_method);
}

static void read_non_linear_card(_FFILE *input) {
   readInputFile(input,
                 "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * "
                 "ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n",
                 "%lf %lf %d %d %lf %lf %d %d",
                 [] {
                    return r1 > 0.0 && r1 < 1.0 && r2 > 0.0 && r2 <= 2.0 && isswitch(i2) &&
                           isswitch(i3) && r4 >= 0.0 && i4 >= -1 && i4 <= 1;
                 },
                 &r1, &r2, &i1, &i2, &r4, &r3, &i3, &i4);
   _NON_LINEAR_ITERATION *n = non_linear_iteration;
   n->NON_LINEAR_CONV = r1;
   n->RELAXATION = n->LINE_SEARCH ? 1.0 : r2;
   n->NO_ITERATIONS = i1;
   n->INIT_OPTION = i2;
   n->CHECK_B_NEGATIVE = r3 < 0.0 ? 1 : 0;
   n->CHECK_B = r3 < 0.0 ? -r3 : r3;
   n->ICCG_CONV_RATIO = r4 > 0.0 ? r4 : cg_iteration->iccg_conv / r1;
   n->DELTA_A = i3;
   n->NON_LINEAR_METHOD = i4 == 0 ? 0 : 1;
   n->FIXED_POINT_VACUUM = i4 == -1 ? 1 : 0;
}

// Old inputs: one line straight from the stream, neither echoed nor counted,
// so later card numbers are one lower than the file's line numbers.
static void read_raw_solver_line(_FFILE *input) {
   int solver = 0, no_iterations = 0;
   double iccg_conv = 0.0, non_linear_conv = 0.0, relaxation = 0.0;
   const bool whole_line = fgets(STR, sizeof STR, input->stream) != nullptr &&
                           (strchr(STR, '\n') != nullptr || feof(input->stream));
   if (!whole_line ||
       sscanf(STR, "%d  %lf  %d %lf %lf", &solver, &iccg_conv, &no_iterations, &non_linear_conv,
              &relaxation) != 5 ||
       !stored_code_runs_a_method(solver))
      ZDLIO::readInputFileError(input);
   cg_iteration->solver = solver;
   cg_iteration->iccg_conv = iccg_conv;
   non_linear_iteration->NO_ITERATIONS = no_iterations;
   non_linear_iteration->NON_LINEAR_CONV = non_linear_conv;
   non_linear_iteration->RELAXATION = relaxation;
}

void read_solver_cards(_FFILE *input) {
   if (frelease < 2.5) {
      read_raw_solver_line(input);
      return;
   }
   read_solver_card(input);
   read_non_linear_card(input);
}
