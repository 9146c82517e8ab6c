// motion/dynamic_motion.h
// Mechanical systems: a part whose position along one motion direction is
// solved from its equation of motion, m dv/dt = F, with the magnetic force
// of the last field solution and the mechanical forces of its cards
// (constant or time-dependent force, weight, springs, dampers, a formula
// F(x, v)), static friction and end stops. A time variation of OPTION 3
// holds one, and its value is the system's current position.
//
// Units: metres, m/s and N for a translation; degrees, degrees/s and N m for
// a rotation, whose moment of inertia is used times pi/180.
#ifndef ZENDREL_MOTION_DYNAMIC_MOTION_H
#define ZENDREL_MOTION_DYNAMIC_MOTION_H

struct _FFILE;
struct _COORDINATE;
struct _XY_TABLE;
struct _POLYNOMINAL;
struct _UD;
struct _TIME_EVOLUTION;
struct _NODAL_FORCE_REGION;

// A bound of exactly -999 (lower) or 999 (upper) means no bound.
const double NO_LOWER_BOUND = -999.0, NO_UPPER_BOUND = 999.0;

struct _SPRING {
   int          spring_type;   // 0 linear, 1 force tabulated by position
   double       lower_range, upper_range;   // acts only for x in the range
   double       spring_const, equil_position;
   _XY_TABLE   *force_table;
   unsigned int force_index;
};

struct _DAMPER {
   int           damper_type;   // 0 polynomial in the speed, 1 C1 by position, 2 force by velocity
   double        lower_range, upper_range;   // on the position, for every type
   _POLYNOMINAL *polynominal;                // C0 + C1 s + C2 s^2 + C3 s^3
   _XY_TABLE    *velocity_force_table;
   unsigned int  velocity_force_index;
   _XY_TABLE    *position_c1_table;
   unsigned int  position_c1_index;
};

struct _MECHANICAL_SYSTEM {
   double       mass;            // in use; times pi/180 for a rotation
   double       previous_mass;
   double       const_force;
   double       static_friction;   // largest |F| under which a part at rest stays
   double       lower_limit, upper_limit;
   double       lower_reflection, upper_reflection;   // restitution at the stops
   // 0 without a table (or OPTION -1: the table's mass at INITIAL_POSITION);
   // 2 the mass follows the table and the momentum is kept; otherwise the
   // mass follows the table.
   int          mass_option;
   _XY_TABLE   *mass_table;
   unsigned int mass_index;
   double       mass_acceleration;    // a uniform field's acceleration on the mass
   double       const_displacement;   // position step when the time step follows the motion
   unsigned int no_springs, no_dampers;
   int          math_eq;
   _SPRING     *springs;
   _DAMPER     *dampers;
   _UD         *equation;   // F(x, v); null without one
   int              time_const_force_id;   // TIME_CONST_FORCE as read
   _TIME_EVOLUTION *time_const_force;      // bound at the transient start; replaces const_force
};

enum { FORCE_ON_REGION = 0, FORCE_ON_ROTOR = 1 };   // motion_type
enum { NODAL_FORCE = 0, J_B_FORCE = 1 };            // force_type

struct _DYNAMIC_MOTION {
   _MECHANICAL_SYSTEM *system;
   double              position;   // m, or degrees for a rotation
   double              previous_position;
   double              velocity;
   double              previous_velocity;
   double              force;   // magnetic, along the direction, times region_factor
   double              previous_force;
   double              delta_position;   // position step of the fixed-displacement mode
   int                 motion_type;      // FORCE_ON_REGION or FORCE_ON_ROTOR
   // The materials whose elements carry the force (FORCE_ON_REGION); the
   // force routines build their region from them.
   int                  no_mat_ids;
   int                 *mat_ids;
   _NODAL_FORCE_REGION *region;
   double              region_factor;
   double              position_error;   // non-zero: strong coupling
   // Set by the motion that follows it: 1 x, 2 y, 3 z, 4 rotation, and the
   // rotation's axis.
   int                 direction;
   const _COORDINATE  *axis;
   int                 psim_in, psim_pos_out, psim_v_out, psim_force_out, psim_const_f_in;
   int                 force_type;   // NODAL_FORCE or J_B_FORCE
};

// Every system in the order of reading.
extern int               no_dynamic_motions;
extern _DYNAMIC_MOTION **dynamic_motions;

// Reads the cards of one mechanical system at the current card of input,
// appends it to the list and sets the switches of the run.
_DYNAMIC_MOTION *read_dynamic_motion_data(_FFILE *input);
void             input_spring(_FFILE *input, _SPRING *spring);
void             input_damper(_FFILE *input, _DAMPER *damper);

double dynamic_motion_position(const _DYNAMIC_MOTION *motion);

// Force and stiffnesses. x, v the position and velocity, t the time.
struct _MECHANICAL_FORCE {
   double F, dFdx, dFdv;
};
_MECHANICAL_FORCE mechanical_force(_DYNAMIC_MOTION *dynamic, double t, double x, double v);
void spring_force(_SPRING *s, double x, double *F, double *dFdx);
void damper_force(_DAMPER *d, double x, double v, double *F, double *dFdx, double *dFdv);

// The weak-coupling step of one system with the force of the previous step;
// t (the end of the step) and dt may change in the fixed-displacement mode.
// 1 when the step length used differs from dt after the call.
int dynamic_evolution(double &t, double &dt, _DYNAMIC_MOTION *dynamic);
// The strong-coupling step from the start of the step to the present
// iterate; the change the non-linear iteration tests for convergence.
double iter_dynamic_evolution(_DYNAMIC_MOTION *dynamic, double &t, double &dt);

void set_previous_motion(_DYNAMIC_MOTION *dynamic);
// CONST_DISPLACEMENT as the step of the first system when the model has
// sliding faces, 0 otherwise.
void set_delta_position_in_dynamic_motion(_DYNAMIC_MOTION *dynamic, bool has_sliding_faces);

// The time variation of TIME_CONST_FORCE of every system; an unknown id
// stops the run. Needs the motions' time functions set.
void bind_time_const_forces();

// The mass of a system at position x, and its stop when it is not positive.
double mass_at(_DYNAMIC_MOTION *dynamic, double x);

#endif
