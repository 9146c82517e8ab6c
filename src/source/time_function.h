// source/time_function.h
// Time variations as the rest of the system sees them: the records named by
// a TIME_ID, the registry that holds them, the reader of the control input's
// time-variation block, and the value, derivative and integrals of a record
// at a time. A null record (TIME_ID 0) means "no time variation" and yields
// 0 from every evaluation.
//
// Pointers into the registry stay valid only once the block is read: the
// array moves while records are appended, and nothing appends afterwards.
#ifndef ZENDREL_SOURCE_TIME_FUNCTION_H
#define ZENDREL_SOURCE_TIME_FUNCTION_H

#include <cstdio>

struct _FFILE;

// The OPTION of a time variation. A sinusoid is kept as a wave form, so no
// record keeps OPTION_SINUSOID.
enum {
   OPTION_WAVE_FORM = 0,
   OPTION_TIME_TABLE = 1,
   OPTION_SINUSOID = 2,
   OPTION_DRIVEN_MOTION = 3,   // form: the _DYNAMIC_MOTION of a mechanical system
   OPTION_PSIM = 4,
   OPTION_FUNCTION = 11,       // form: the compiled user formula f(t) (_UD)
};

// C0 + C1 t + C2 e^(-t/TEXP) + C3 sin(wt) + C4 cos(wt)
//    + C5 e^(-t/TEXP) sin(wt) + C6 e^(-t/TEXP) cos(wt), w = 2 pi / TCYCLE.
// C3 and C4 already carry the PHASE4 shift.
struct _WAVE_FORM {
   double C[7];
   double TEXP;     // s; 0 only when C2, C5 and C6 are 0
   double TCYCLE;   // s; 0 only when C3 to C6 are 0
   double PHASE4;   // rad
};

// Piecewise linear in time; two equal consecutive times make a step.
struct _TIME_TABLE {
   int     no_time_points;
   double *time;                // s, expected non-decreasing
   double *value;
   double  breakpoint_window;   // s: half of it moves the search to one side of a step
   double  CYCLE;               // s: period counted from time 0; 0 for none
   int     ordered;             // 1 when the times never decrease, so the search may bisect;
                                // 0 keeps the linear search (set_time_table_order sets it)
};

// Two samples delivered by the coupled PSIM circuit simulation; zero until
// the run fills them.
struct _PSIM {
   int    PSIM_ID;       // column of "PSIMout" that feeds this record, from 1
   int    PSIM_OUT_ID;   // non-zero when the run also hands a value to PSIM
   double time1, time2;  // s
   double value1, value2;
};

struct _TIME_EVOLUTION {
   int    id;          // TIME_ID, 1 or more; ITER plasma tables from 1001
   int    option;      // OPTION_...
   double amplitude;   // C4 as read, or the sinusoid's AMPLITUDE; with phase the AC phasor
   double omega;       // rad/s
   double phase;       // rad
   void  *form;        // owned: _WAVE_FORM, _TIME_TABLE, _PSIM, _DYNAMIC_MOTION or _UD
};

struct _TIME_EVOLUTIONS {
   int              no_data;
   _TIME_EVOLUTION *data;              // no_data records in input order
   int              no_PSIM_inputs;    // values the run takes from PSIM
   int              no_PSIM_outputs;   // values the run hands to PSIM
};
extern _TIME_EVOLUTIONS time_evolutions;

// 1 once a PSIM time variation is read: the transient analysis couples with PSIM.
extern int PSIM_coupling_simulation;

// Reads the whole time-variation block of the control input at its current
// card. A faulty card stops the run with the card error.
void read_time_variation(_FFILE *input);

// Null for 0; else the first record with that TIME_ID. An unknown ID stops
// the run with "**** Time Evolution ID %d is not found. *******".
_TIME_EVOLUTION *time_evolution_pointer(int id);
// Null for 0 or when none; else the first PSIM record with that PSIM_ID.
_TIME_EVOLUTION *get_PSIM_time_evolution(int PSIM_ID);
// Appends one zeroed record and returns it for the caller to fill.
_TIME_EVOLUTION *allocate_time_evolution();
// amplitude, wave-form coefficients C0..C6 and table values times factor.
void scale_time_evolution(_TIME_EVOLUTION *te, double factor);
// 1e-10 of the table's smallest non-zero step: the half-width of a step.
double breakpoint_window_of(const _TIME_TABLE *table);
// Sets table->ordered from its times; every maker of a table calls it.
void set_time_table_order(_TIME_TABLE *table);

// f(t). side matters for tables only: +1 the value just after t, -1 just
// before, 0 the plain value.
double time_function(double t, const _TIME_EVOLUTION *te, int side);
double derivative_of_time_function(double t, const _TIME_EVOLUTION *te);
// The integral of f from t1 to t2 (wave forms and tables; other kinds 0).
double integral_of_time_function(double t1, double t2, const _TIME_EVOLUTION *te);
// (1/D) * integral over [ta, tb] of f(t) (1 - ((t - ta)/D)^2) dt, D = tb - ta;
// 2/3 f(ta) when D is 0. Note the upper limit comes first.
double voltage_integral_time_function(double tb, double ta, const _TIME_EVOLUTION *te);
// integral over [ta, tb] of f(t) (t - ta) dt. Upper limit first.
double time_integral_function_of_source_field(double tb, double ta, const _TIME_EVOLUTION *te);

// After a coupled run: every PSIM record whose PSIM_ID is an input column of
// "PSIMout" becomes the time table of that column, in place.
void set_PSIM_table();

// The time variations as the motions read them (motion/motion.h).
struct _MOTION_TIME_FUNCTIONS;
extern const _MOTION_TIME_FUNCTIONS time_functions_of_motions;

// The registry as "name = value" lines, for tests and for a look by hand.
void dump_time_evolutions(FILE *stream);

#endif
