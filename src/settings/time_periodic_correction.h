// settings/time_periodic_correction.h
// The state of the time-periodic explicit error correction. The time-control card creates the record and sets
// its window, relation, set-back and form; the correction fills the rest
// while the time stepping runs and frees the record at its end.
#ifndef ZENDREL_SETTINGS_TIME_PERIODIC_CORRECTION_H
#define ZENDREL_SETTINGS_TIME_PERIODIC_CORRECTION_H

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

// The phase regions of the polyphase forms (TP_EEC_OPTION negative or 3)
// and the correspondence of their unknowns.
struct _POLYNOMINAL_INDEX {
   int     no_phases;               // the magnitude of TP_EEC_OPTION
   int     no_ids_in_phase;         // NO_MAT_IDS_IN_PHASE
   int    *prop_index;              // no_phases x no_ids_in_phase ids, phase by phase
   long   *elem_index;              // elements of each phase
   int     entries_per_phase;       // length of each potential_index array
   long  **potential_index;         // no_phases arrays of unknowns matching phase 0; -1 empty
   double *matrix0;                 // no_phases x no_phases phase matrix, row by row
   double *sum_solution;            // no_phases per-phase sums
   int     source_correction;       // 0: the ids are material ids; else source series numbers
   double  fundamental_frequency;   // Hz; kept only for TP_EEC_OPTION 3, else 0
};

struct _TIME_PERIODIC_CORRECTION {
   int                 N_CORRECT;        // time steps in one correction window, > 0
   int                 N_CORRECT_sign;   // +1 periodic, -1 anti-periodic relation
   int                 N_BACK;           // steps by which the corrected field is set back
   double              coefficients[4];  // c0, c1, c2, c3 of the correction equation
   _SPARSE_MATRIX     *matrix;           // the correction matrix (full form only)
   double             *r;                // right-hand side of the correction equation
   double             *p;                // the correction
   double             *backward;         // solution kept inside the window when N_BACK != 0
   double             *previous_p;       // the correction of the previous window
   double             *p2;               // work vector of the three-phase form
   unsigned char      *phi_index;        // 1: an unknown the full correction leaves alone
   signed char        *rotor_potential_index;   // rotor marks, or phase signs +1/-1
   int                 step_in_window;   // 0 at a window start
   int                 TP_EEC_OPTION;    // the form of the correction
   _POLYNOMINAL_INDEX *polynominal_index;
   double              last_norm2;       // squared norm of the previous simplified correction
   int                 converged;
   int                 no_corrections;   // windows started
   _CG_ITERATION      *cg_iteration;     // the correction's own solver settings
   _SYSTEM_EQUATION   *equation;         // the correction system
};

// Null unless the time-control card gives a non-zero N_CORRECT.
extern _TIME_PERIODIC_CORRECTION *time_periodic_correction;

#endif
