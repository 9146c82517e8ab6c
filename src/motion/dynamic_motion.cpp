// motion/dynamic_motion.cpp
// The cards of a mechanical system and its equation of motion, advanced by
// the theta method m (v1 - v0)/h = theta F(end) + (1 - theta) F(start), the
// end force linearised about the start with the stiffnesses of the cards.
#include "motion/dynamic_motion.h"

#include <cmath>

#include "formula/parser.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/my_math.h"
#include "utility/xy_table.h"

using ZDLIO::readInputFile;

// Reads mechanical systems from their cards into a global list, then moves them one time step at a
// time. read_dynamic_motion_data runs the card readers in input order, since later cards are
// checked against earlier values. For a step, mechanical_force gathers the forces of the cards,
// and theta_step adds the magnetic force held in the record, solves for the new position and
// velocity, applies friction and end stops and writes the result back. dynamic_evolution steps
// from the present state; iter_dynamic_evolution restarts from the previous_ fields, so
// set_previous_motion has to store the state before a new step is iterated.
int               no_dynamic_motions = 0;
_DYNAMIC_MOTION **dynamic_motions = nullptr;

static const double DEGREE = 0.017453292519943295;   // rad

double dynamic_motion_position(const _DYNAMIC_MOTION *motion) { return motion->position; }

// ---- reading ------------------------------------------------------------------------------

static bool reflection(double e) { return e >= 0.0 && e <= 1.0; }
// The bound is compared exactly with its marker, and a position equal to the bound counts as
// inside: with lower 0, x = 0 passes and x = -0.001 does not.
static bool below_lower(double x, double lower) { return lower != NO_LOWER_BOUND && x < lower; }
static bool above_upper(double x, double upper) { return upper != NO_UPPER_BOUND && x > upper; }

// A count read from a card is held against the cards left before it sizes
// anything.
static void hold_count_against_input(_FFILE *input, long long count) {
   if (!ZDLIO::cards_ahead_hold(input, count)) ZDLIO::readInputFileError(input);
}

static _XY_TABLE *read_counted_table(_FFILE *input, const char *heading) {
   int no_points = 0;
   readInputFile(input, "* NO_POINTS *\n", "%d", [&] { return no_points > 0; }, &no_points);
   hold_count_against_input(input, no_points);
   return read_table(input, 0, no_points, heading, 2);
}

// Has to run first: the limit card and the mass table both use the position read here.
static void read_state_card(_FFILE *input, _DYNAMIC_MOTION *d) {
   readInputFile(input,
                 "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * "
                 "PSIM_FORCE_OUT * PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n",
                 "%lf %lf %lf %d %d %d %d %d",
                 [&] {
                    return std::isfinite(d->position) && std::isfinite(d->velocity) &&
                           std::isfinite(d->position_error) && d->position_error >= 0.0 &&
                           d->psim_in >= 0 && d->psim_force_out >= 0 &&
                           d->psim_pos_out >= 0 && d->psim_v_out >= 0 && d->psim_const_f_in >= 0;
                 },
                 &d->position, &d->velocity, &d->position_error, &d->psim_in, &d->psim_force_out,
                 &d->psim_pos_out, &d->psim_v_out, &d->psim_const_f_in);
}

static void read_limit_card(_FFILE *input, _DYNAMIC_MOTION *d) {
   _MECHANICAL_SYSTEM *s = d->system;
   readInputFile(input, "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n",
                 "%lf %lf %lf %lf ",
                 [&] {
                    // The initial position must already lie within the limits, bounds included, so
                    // that no system starts beyond a stop.
                    return !below_lower(d->position, s->lower_limit) &&
                           !above_upper(d->position, s->upper_limit) &&
                           reflection(s->lower_reflection) && reflection(s->upper_reflection);
                 },
                 &s->lower_limit, &s->upper_limit, &s->lower_reflection, &s->upper_reflection);
}

// A tabulated mass must stay positive, also where the table is extended to
// the initial position: a zero or negative mass has no equation of motion.
static void read_mass_table(_FFILE *input, _DYNAMIC_MOTION *d) {
   _MECHANICAL_SYSTEM *s = d->system;
   int no_points = 0, option = 0;
   readInputFile(input, "* NO_POINTS * OPTION *\n", "%d %d", [&] { return no_points > 0; },
                 &no_points, &option);
   hold_count_against_input(input, no_points);
   // OPTION is stored one higher: -1 becomes 0 and the mass interpolated below stays fixed, while
   // 1 becomes 2, the case in which theta_step rescales the velocity.
   s->mass_option = option + 1;
   s->mass_index = 1;
   s->mass_table = read_table(input, 0, no_points, "* POSITION * MASS *\n", 2);
   // Written as a negated test so that a NaN entry is refused along with zero and negative ones.
   for (unsigned int k = 0; k < s->mass_table->no_rows; k++)
      if (!(s->mass_table->y[0][k] > 0.0)) ZDLIO::readInputFileError(input);
   double slope = 0.0;
   s->mass = linear_interpolate_table(s->mass_table, &s->mass_index, d->position, &slope, 2);
   if (!(s->mass > 0.0)) ZDLIO::readInputFileError(input);
}

static void read_mass_card(_FFILE *input, _DYNAMIC_MOTION *d) {
   _MECHANICAL_SYSTEM *s = d->system;
   readInputFile(input,
                 "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * "
                 "MASS_ACCELERATION * CONST_DISPLACEMENT *\n",
                 "%lf %lf %lf %d %lf %lf",
                 [&] {
                    // Zero is refused here, while a negative mass is let through as the request
                    // for a mass table.
                    return s->mass != 0.0 && s->static_friction >= 0.0 &&
                           s->time_const_force_id >= 0 && s->const_displacement >= 0.0;
                 },
                 &s->mass, &s->const_force, &s->static_friction, &s->time_const_force_id,
                 &s->mass_acceleration, &s->const_displacement);
   s->mass_option = 0;
   // The table reader replaces both the negative mass and mass_option, so option 0 has to be set
   // before it.
   if (s->mass < 0.0) read_mass_table(input, d);
}

// A linear spring takes a second card with its constant and equilibrium position; type 1 takes a
// counted table instead. Equal range bounds are accepted and leave the spring active at a single
// position.
void input_spring(_FFILE *input, _SPRING *spring) {
   readInputFile(input, "* SPRING_TYPE  * LOWER_RANGE * UPPER_RANGE * \n", "%d %lf %lf ",
                 [&] {
                    return (spring->spring_type == 0 || spring->spring_type == 1) &&
                           spring->lower_range <= spring->upper_range;
                 },
                 &spring->spring_type, &spring->lower_range, &spring->upper_range);
   if (spring->spring_type == 0) {
      readInputFile(input, "* SPRING_CONST *  EQUIL_POSITION * \n", "%lf %lf ",
                    &spring->spring_const, &spring->equil_position);
      return;
   }
   spring->force_index = 1;
   spring->force_table = read_counted_table(input, "* POSITION * FORCE *\n");
}

void input_damper(_FFILE *input, _DAMPER *damper) {
   readInputFile(input, "* DAMPER_TYPE * LOWER_RANGE * UPPER_RANGE * \n", "%d %lf %lf ",
                 [&] {
                    return damper->damper_type >= 0 && damper->damper_type <= 2 &&
                           damper->lower_range <= damper->upper_range;
                 },
                 &damper->damper_type, &damper->lower_range, &damper->upper_range);
   // The check above lets only types 0 to 2 through, so default is type 2, the force by velocity.
   switch (damper->damper_type) {
   case 0: {
      // Degree 3 gives the four coefficients c[0] to c[3] that the card fills.
      damper->polynominal = create_polynominal(3);
      double *c = damper->polynominal->c;
      readInputFile(input, "* C0 * C1 * C2 * C3 *\n", "%lf %lf %lf %lf", &c[0], &c[1], &c[2],
                    &c[3]);
      break;
   }
   case 1:
      damper->position_c1_index = 1;
      damper->position_c1_table = read_counted_table(input, "* POSITION * C1 *\n");
      break;
   default:
      damper->velocity_force_index = 1;
      damper->velocity_force_table = read_counted_table(input, "* VELOCITY * FORCE *\n");
   }
}

static void read_springs_and_dampers(_FFILE *input, _MECHANICAL_SYSTEM *s) {
   int no_springs = 0, no_dampers = 0;
   readInputFile(input, "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n", "%d %d %d",
                 [&] {
                    return no_springs >= 0 && no_dampers >= 0 && (s->math_eq == 0 || s->math_eq == 1);
                 },
                 &no_springs, &no_dampers, &s->math_eq);
   // Every spring and damper takes at least two cards.
   hold_count_against_input(input, 2 * ((long long)no_springs + no_dampers));
   s->no_springs = (unsigned int)no_springs;
   s->no_dampers = (unsigned int)no_dampers;
   // One element more than needed keeps the requested size above zero when a system has no
   // springs; the dampers below do the same.
   s->springs = static_cast<_SPRING *>(
       CALLOC((unsigned long)no_springs + 1, sizeof(_SPRING), "system->springs"));
   for (int k = 0; k < no_springs; k++) input_spring(input, &s->springs[k]);
   s->dampers = static_cast<_DAMPER *>(
       CALLOC((unsigned long)no_dampers + 1, sizeof(_DAMPER), "system->dampers"));
   for (int k = 0; k < no_dampers; k++) input_damper(input, &s->dampers[k]);
   if (s->math_eq == 1)
      s->equation = read_formula_cards(
          input,
          "* FUNCTION F(x, v)  * x(m), v(m/s), F(N) or x(deg), v(deg/sec), F(N/m) *\n", "x",
          "v", nullptr);
}

static void read_force_region(_FFILE *input, _DYNAMIC_MOTION *d) {
   int no_mat_ids = 0;
   readInputFile(input, "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n",
                 "%d %lf %d %d",
                 [&] {
                    // A rotor needs no material list, so NO_MAT_IDS has to be positive only for
                    // FORCE_ON_REGION.
                    return (d->motion_type == FORCE_ON_REGION || d->motion_type == FORCE_ON_ROTOR) &&
                           d->region_factor >= 0.0 &&
                           (d->motion_type == FORCE_ON_ROTOR || no_mat_ids > 0) &&
                           (d->force_type == NODAL_FORCE || d->force_type == J_B_FORCE);
                 },
                 &d->motion_type, &d->region_factor, &no_mat_ids, &d->force_type);
   if (d->motion_type != FORCE_ON_REGION) return;
   // Ten ids a line.
   hold_count_against_input(input, ZDLIO::cards_of_list(no_mat_ids, 10));
   d->no_mat_ids = no_mat_ids;
   d->mat_ids = int_allocate((unsigned long)no_mat_ids, "dynamic->region->mats");
   ZDLIO::readNInputsFile(input, "* MAT_IDS *\n", "%d",
                          [&] {
                             for (int k = 0; k < no_mat_ids; k++)
                                if (d->mat_ids[k] < 1) return false;
                             return true;
                          },
                          no_mat_ids, d->mat_ids, 10);
}

static void append_to_list(_DYNAMIC_MOTION *d) {
   _DYNAMIC_MOTION **grown = static_cast<_DYNAMIC_MOTION **>(
       CALLOC((unsigned long)no_dynamic_motions + 1, sizeof(_DYNAMIC_MOTION *), "dynamic_motions"));
   // The old pointers are copied before the old array is freed. The records themselves do not
   // move, so pointers returned by read_dynamic_motion_data stay valid when the list grows.
   for (int k = 0; k < no_dynamic_motions; k++) grown[k] = dynamic_motions[k];
   grown[no_dynamic_motions++] = d;
   FREE(&dynamic_motions, "dynamic_motions");
   dynamic_motions = grown;
}

// The coupling switch follows the last system read: a position tolerance
// asks for strong coupling, a position taken from PSIM for none.
static void set_switches(const _DYNAMIC_MOTION *d) {
   if (calculation.motion != 0) calculation.dynamic_motion = 1;
   // The order gives PSIM the last word: with a position error and psim_in both set,
   // position_iteration ends at 0. A system with neither leaves the value as it was.
   if (d->position_error != 0.0) calculation.position_iteration = 1;
   if (d->psim_in != 0) calculation.position_iteration = 0;
}

_DYNAMIC_MOTION *read_dynamic_motion_data(_FFILE *input) {
   _DYNAMIC_MOTION *d = static_cast<_DYNAMIC_MOTION *>(CALLOC(1, sizeof(_DYNAMIC_MOTION), "dynamic"));
   d->system = static_cast<_MECHANICAL_SYSTEM *>(
       CALLOC(1, sizeof(_MECHANICAL_SYSTEM), "MECHANICAL_SYSTEM"));
   read_state_card(input, d);
   read_limit_card(input, d);
   read_mass_card(input, d);
   read_springs_and_dampers(input, d->system);
   read_force_region(input, d);
   set_switches(d);
   // Appended last, so the list holds only systems whose cards have all been read.
   append_to_list(d);
   return d;
}

// ---- forces -------------------------------------------------------------------------------

static bool out_of_range(double x, double lower, double upper) {
   return below_lower(x, lower) || above_upper(x, upper);
}

// Outside its range the spring gives neither force nor stiffness. A linear spring pulls back
// towards equil_position: with constant 100, equilibrium 0.02 and x = 0.05 the force is -3 and
// dFdx is -100. A tabulated force is used with the sign it has in the table.
void spring_force(_SPRING *s, double x, double *F, double *dFdx) {
   *F = *dFdx = 0.0;
   if (out_of_range(x, s->lower_range, s->upper_range)) return;
   if (s->spring_type == 0) {
      *F = -s->spring_const * (x - s->equil_position);
      *dFdx = -s->spring_const;
   } else if (s->spring_type == 1) {
      *F = linear_interpolate_table(s->force_table, &s->force_index, x, dFdx, 2);
   }
}

// The range is tested on x even for the type that depends only on velocity, and a type outside 0
// to 2 gives zero force.
void damper_force(_DAMPER *d, double x, double v, double *F, double *dFdx, double *dFdv) {
   *F = *dFdx = *dFdv = 0.0;
   if (out_of_range(x, d->lower_range, d->upper_range)) return;
   switch (d->damper_type) {
   case 0:
      // The polynomial is taken of the speed and its sign set against the motion, so a non-zero C0
      // makes the force jump at rest; v = 0 therefore gives no force and no derivative. With C0 =
      // 1 and C1 = 2, v = 3 gives -7, v = -3 gives 7, and dFdv is -2 for both.
      if (v == 0.0) return;
      *F = v > 0.0 ? -polynominal_get_value(d->polynominal, v)
                   : polynominal_get_value(d->polynominal, -v);
      *dFdv = -polymominal_get_derivative(d->polynominal, std::fabs(v));
      return;
   case 1: {
      // The force -c(x) v depends on both arguments, hence a position derivative of -v times the
      // slope of C1.
      double slope = 0.0;
      const double c = linear_interpolate_table(d->position_c1_table, &d->position_c1_index, x,
                                                &slope, 2);
      *F = -c * v;
      *dFdx = -v * slope;
      *dFdv = -c;
      return;
   }
   case 2:
      *F = linear_interpolate_table(d->velocity_force_table, &d->velocity_force_index, v, dFdv, 2);
      return;
   default: return;
   }
}

// A rotation is solved in degrees, so the inertia is scaled by pi/180 to make torque over mass an
// acceleration in degrees: inertia 1 and torque 1 give about 57.3 degrees/s^2.
static double table_mass(_DYNAMIC_MOTION *dynamic, double x) {
   _MECHANICAL_SYSTEM *s = dynamic->system;
   double slope = 0.0;
   const double m = linear_interpolate_table(s->mass_table, &s->mass_index, x, &slope, 2);
   return dynamic->direction == MOTION_ROTATION ? m * DEGREE : m;
}

// The place in the list counted from 1, for the message of mass_at; 0 when the system is not in
// the list.
static int list_number(const _DYNAMIC_MOTION *dynamic) {
   for (int k = 0; k < no_dynamic_motions; k++)
      if (dynamic_motions[k] == dynamic) return k + 1;
   return 0;
}

double mass_at(_DYNAMIC_MOTION *dynamic, double x) {
   // Without a table the stored mass is returned as it is. A tabulated mass is looked up anew at x
   // and has to be positive there, because theta_step divides by it.
   if (dynamic->system->mass_option == 0) return dynamic->system->mass;
   const double m = table_mass(dynamic, x);
   if (m > 0.0) return m;
   error_message("*** mass of mechanical system %d is not positive at %g. Job stops.\n",
                 list_number(dynamic), x);
   EXIT(1);
}

// Sums only the forces of the cards; theta_step adds the magnetic one. The derivatives collect the
// slopes of springs, dampers and formula.
_MECHANICAL_FORCE mechanical_force(_DYNAMIC_MOTION *dynamic, double t, double x, double v) {
   _MECHANICAL_SYSTEM *s = dynamic->system;
   _MECHANICAL_FORCE f = {s->const_force, 0.0, 0.0};
   // A bound time function replaces const_force rather than adding to it.
   if (s->time_const_force != nullptr) f.F = motion_time_functions()->value(t, s->time_const_force);
   f.F += (s->mass_option == 0 ? s->mass : mass_at(dynamic, x)) * s->mass_acceleration;
   for (unsigned int k = 0; k < s->no_springs; k++) {
      double F = 0.0, K = 0.0;
      spring_force(&s->springs[k], x, &F, &K);
      f.F += F, f.dFdx += K;
   }
   for (unsigned int k = 0; k < s->no_dampers; k++) {
      double F = 0.0, Kx = 0.0, Kv = 0.0;
      damper_force(&s->dampers[k], x, v, &F, &Kx, &Kv);
      f.F += F, f.dFdx += Kx, f.dFdv += Kv;
   }
   if (s->math_eq == 1) {
      double dx = 0.0, dv = 0.0;
      f.F += parser_get_value(s->equation, &x, &v, nullptr, nullptr, "x", &dx);
      // Each call yields one derivative, so this one is made for dF/dv alone and its value is
      // dropped; adding it would count the formula twice.
      parser_get_value(s->equation, &x, &v, nullptr, nullptr, "v", &dv);
      f.dFdx += dx, f.dFdv += dv;
   }
   return f;
}

// ---- the theta step -------------------------------------------------------------------------

struct _STATE {
   double x, v, force;
};

struct _STEP {
   double h;          // the step length after a breakaway shortened it
   double t, dt;      // the caller's time and time step, as the step leaves them
};

// The fixed-displacement mode: the part moves by exactly delta in the
// direction of the effective force E, and the time step becomes the time
// it takes. Without a force the part keeps its speed.
static void fixed_displacement(const _STATE &start, double Fa, double E, double m, double theta,
                               double delta, _STATE *end, _STEP *step) {
   const double v0 = start.v;
   // No travel time is solved for in this case, and t and dt stay as they were.
   if (std::fabs(Fa) < 1e-8 || (E == 0.0 && v0 == 0.0)) {
      end->v = v0, end->x = start.x + delta;
      return;
   }
   double tau = 0.0;
   // v0 is not zero here, since the test above has taken the case of neither force nor speed.
   if (E == 0.0) {
      tau = delta / std::fabs(v0);
      end->x = start.x + (v0 > 0.0 ? delta : -delta);
      end->v = v0;
   } else {
      // The part moves by v0 tau + a tau^2, and tau is the positive root for the distance delta.
      // For v0 = 0, a = 2 and delta = 0.5 it is sqrt(4) / 4 = 0.5, and 2 * 0.5^2 gives back 0.5.
      // theta has to be above zero, because a is a divisor.
      const double a = theta * E / m;
      if (E > 0.0) {
         tau = (std::sqrt(v0 * v0 + 4.0 * a * delta) - v0) / (2.0 * a);
         end->x = start.x + delta;
      } else {
         // Here a is negative and the distance is -delta; this root of the same equation keeps tau
         // positive.
         tau = -(std::sqrt(v0 * v0 - 4.0 * a * delta) + v0) / (2.0 * a);
         end->x = start.x - delta;
      }
      end->v = v0 + (a / theta) * tau;
   }
   // t came in as the end of the step, so t - h is where the motion begins: t = 1.0, h = 0.1 and
   // tau = 0.04 give 0.94.
   step->t = step->t - step->h + tau;
   step->dt = tau;
}

// The overshoot beyond a stop is reflected with restitution e; a part that
// ran into it from the far side, or would have needed more than the step
// to reach it, rests on it.
static void end_stop(double limit, double e, double sign, const _STATE &start, double h,
                     _STATE *end) {
   // sign turns both stops into one case: a positive v0 heads for the stop, whichever side it is
   // on.
   const double v0 = sign * start.v;
   if (v0 <= 0.0) {
      end->x = limit, end->v = 0.0;
      return;
   }
   // For limit 1, start 0.9 at speed 2, h = 0.1 and e = 0.5, an end position of 1.1 becomes 0.95.
   end->x = limit - (end->x - limit) * e;
   // The velocity already points away from the stop, so only the position is reflected.
   if (sign * end->v <= 0.0) return;
   // The share of the step needed to reach the stop at the starting speed; v0 is positive here, so
   // the division holds.
   const double r = sign * (limit - start.x) / (v0 * h);
   if (r > 1.0) {
      end->x = limit, end->v = 0.0;
      return;
   }
   // The impact speed is interpolated between start and end with r. Taking it off 1 + e times
   // reverses it with restitution and keeps the velocity gained after the impact. In the example
   // above, r = 0.5 and both speeds 2 give 2 - 1.5 * 2 = -1.
   end->v = end->v - (1.0 + e) * ((1.0 - r) * start.v + r * end->v);
}

static void end_stops(const _MECHANICAL_SYSTEM *s, const _STATE &start, double h, _STATE *end) {
   // The two tests run in turn on the same end state, so the upper one sees what the lower stop
   // has changed.
   if (below_lower(end->x, s->lower_limit))
      end_stop(s->lower_limit, s->lower_reflection, -1.0, start, h, end);
   if (above_upper(end->x, s->upper_limit))
      end_stop(s->upper_limit, s->upper_reflection, 1.0, start, h, end);
}

// One theta step from start to the end estimate; leaves the new state in
// the record.
static _STEP theta_step(_DYNAMIC_MOTION *dynamic, double t, double dt, const _STATE &start,
                        const _STATE &estimate) {
   _MECHANICAL_SYSTEM *s = dynamic->system;
   const double        theta = theta_motion;
   _STEP               step = {dt, t, dt};
   const _MECHANICAL_FORCE f0 = mechanical_force(dynamic, t, start.x, start.v);
   double Fa = f0.F + start.force, Fb = f0.F + estimate.force, K = f0.dFdx, C = f0.dFdv;
   // While the estimate equals the start, K and C extrapolate the force to the end. Once an
   // iterate differs, Fb is the force at that iterate itself, and the slopes are dropped because
   // they would count the change a second time.
   if (estimate.x != start.x || estimate.v != start.v) {
      Fb = mechanical_force(dynamic, t, estimate.x, estimate.v).F + estimate.force;
      K = C = 0.0;
   }
   // A part at rest stays there while the force is within static friction at both ends, and t and
   // dt are left alone.
   if (start.v == 0.0 && std::fabs(Fa) <= s->static_friction) {
      if (std::fabs(Fb) <= s->static_friction) {
         dynamic->position = start.x;
         dynamic->velocity = 0.0;
         return step;
      }
      // The force is taken as linear over the step, and the part moves only after it passes the
      // friction limit. With friction 10, Fa = 4 and Fb = 16 that leaves 6 / 12, half the step,
      // and Fa becomes 10. Fa and Fb cannot be equal here, since only Fb exceeds the limit.
      step.h *= (std::fabs(Fb) - s->static_friction) / std::fabs(Fb - Fa);
      Fa = Fb > 0.0 ? s->static_friction : -s->static_friction;
   }
   const double h = step.h, v0 = start.v;
   const double m = mass_at(dynamic, start.x);
   // A and B come from putting the end force Fb + K (x1 - x0) + C (v1 - v0) and x1 = x0 + h (theta
   // v1 + (1 - theta) v0) into the theta equation and collecting v1 on the left.
   const double A = m / h - K * theta * theta * h - C * theta;
   const double B = m * v0 / h + theta * Fb + (1.0 - theta) * Fa + K * theta * (1.0 - theta) * v0 * h -
                    C * theta * v0;
   _STATE end = start;
   // Both have to be set: delta_position is 0 without sliding faces, and then the ordinary step is
   // taken.
   if (s->const_displacement != 0.0 && dynamic->delta_position > 0.0) {
      // B - A v0, formed without the cancelling terms.
      const double E = theta * Fb + (1.0 - theta) * Fa + K * theta * h * v0;
      fixed_displacement(start, Fa, E, m, theta, dynamic->delta_position, &end, &step);
   } else {
      // With m = 2, h = 0.1, theta = 1, a force of 4 at both ends, no slopes and v0 = 1, A is 20
      // and B is 24, so the speed becomes 1.2 and the part moves 0.12.
      end.v = B / A;
      end.x = start.x + h * (theta * end.v + (1.0 - theta) * v0);
   }
   // Option 2 replaces the speed just solved by the one that keeps the momentum: speed 3 with the
   // mass going from 2 to 4 becomes 1.5. The end position is already computed and does not change.
   if (s->mass_option == 2 && s->previous_mass != m) end.v = v0 * s->previous_mass / m;
   end_stops(s, start, h, &end);
   // Stored so that set_previous_motion can hand it on as previous_mass.
   s->mass = m;
   dynamic->position = end.x;
   dynamic->velocity = end.v;
   return step;
}

int dynamic_evolution(double &t, double &dt, _DYNAMIC_MOTION *dynamic) {
   const _STATE now = {dynamic->position, dynamic->velocity, dynamic->force};
   // Start and estimate are the same state, so the magnetic force is held constant over the step
   // and the breakaway shortening cannot occur.
   const _STEP  step = theta_step(dynamic, t, dt, now, now);
   t = step.t, dt = step.dt;
   // dt already holds the value the step left, so only the fixed-displacement mode can make the
   // two differ.
   return step.h != dt ? 1 : 0;
}

double iter_dynamic_evolution(_DYNAMIC_MOTION *dynamic, double &t, double &dt) {
   // Each call starts again from the stored start of the step, so repeated iterations do not add
   // up their motion.
   const _STATE start = {dynamic->previous_position, dynamic->previous_velocity,
                         dynamic->previous_force};
   const _STATE estimate = {dynamic->position, dynamic->velocity, dynamic->force};
   // t is overwritten below, hence the copy. With J_B_FORCE the returned change is that of the end
   // time, otherwise that of the position against the iterate on entry.
   const double t_entry = t;
   const _STEP  step = theta_step(dynamic, t, dt, start, estimate);
   t = step.t, dt = step.dt;
   return dynamic->force_type == J_B_FORCE ? t_entry - t : dynamic->position - estimate.x;
}

// Makes the present state the start of the next step. Calling it between two iterations of one
// step would shift the start they share.
void set_previous_motion(_DYNAMIC_MOTION *dynamic) {
   dynamic->previous_position = dynamic->position;
   dynamic->previous_velocity = dynamic->velocity;
   dynamic->previous_force = dynamic->force;
   dynamic->system->previous_mass = dynamic->system->mass;
}

void set_delta_position_in_dynamic_motion(_DYNAMIC_MOTION *dynamic, bool has_sliding_faces) {
   const double d = dynamic->system->const_displacement;
   dynamic->delta_position = d != 0.0 && has_sliding_faces ? d : 0.0;
}

void bind_time_const_forces() {
   for (int k = 0; k < no_dynamic_motions; k++) {
      _MECHANICAL_SYSTEM *s = dynamic_motions[k]->system;
      // Id 0 means no time variation, and const_force stays in use; a system already bound is
      // skipped, so a repeated call does not look it up again.
      if (s->time_const_force_id != 0 && s->time_const_force == nullptr)
         s->time_const_force = motion_time_functions()->pointer(s->time_const_force_id);
   }
}
