// settings/solver_settings.h
// The settings of the linear solvers and of the non-linear iteration, read
// from the control input; the solvers and the iteration keep the results of
// their last solve in the same records.
#ifndef ZENDREL_SETTINGS_SOLVER_SETTINGS_H
#define ZENDREL_SETTINGS_SOLVER_SETTINGS_H

#include <vector>

struct _CG_ITERATION {
   double  lhs_norm2;          // cached squared norm of the reference vector
   double  iccg_conv;          // convergence tolerance (relative error)
   double  initial_error;      // of the initial guess, written by each solve
   double  error;              // of the returned solution
   int     iterations;         // iteration that produced the returned solution
   int     status;             // 1 converged, 0 not converged, -1 no iteration needed
   double  accel_factor;       // diagonal shift factor of the incomplete factorisations
   int     accel_fixed;        // 1: the factorisations may not raise accel_factor
   double  div_factor;         // divergence guard: error not below div_factor x best so far
   int     div_iterations;     // ... for more than this many iterations in a row
   int     solver;             // SOLVER as stored; the mapped type after the system is made
   int     gcr_k;              // restart length of GCR(k)
   int     total_iterations;   // running total of the run
   int     in_non_linear;      // 1 while the solves belong to a non-linear iteration
   int     regularization;     // 0 off, 1 source currents regularized, 2 also written out
   int     scaling;            // 1: the system matrix is scaled
   int     renumbering_mode;   // 0 none, 1 reverse Cuthill-McKee, 2 approximate minimum degree
   int     update_lhs_norm;    // 1: recompute the reference norm
   double *norm_vector;        // reference vector of the norm; null: the right-hand side
   int     max_iterations;     // 0: the number of unknowns plus 10
   double *periodic_initial_value;
};

struct _NON_LINEAR_ITERATION {
   double  NON_LINEAR_CONV;
   double  RELAXATION;          // 1.0 whenever LINE_SEARCH is on
   int     NO_ITERATIONS;       // largest number of iterations of one step
   int     NON_LINEAR_METHOD;   // 0 Newton-Raphson, 1 fixed point
   int     total_iterations;    // of the run
   int     INIT_OPTION;         // 1: every step starts its solves from zero
   double  ICCG_CONV_RATIO;     // looser tolerance of the linear solves inside the iteration
   double  CHECK_B;             // flux-density change threshold
   int     CHECK_B_NEGATIVE;    // 1: converge on the flux-density change
   int     LINE_SEARCH;
   int     DELTA_A;
   int     FIXED_POINT_VACUUM;  // 1: the fixed-point matrix uses 1/mu0 everywhere
   double *increment;
};

extern _CG_ITERATION         *cg_iteration;

// A start handed to the next solve by a stored earlier answer that covers
// only some unknowns (the regular meshes' edge potentials of
// "regular_mesh_pot"): 1 for each unknown (natural numbering) whose value
// in the solve's incoming x is that answer. The incomplete-LU solvers,
// which otherwise start from M^-1 b (whatever x held), start from it and
// correct the rest as they correct a zero start. The first solve of as
// many unknowns takes it and empties it; empty: no seed waits.
extern std::vector<unsigned char> seeded_unknowns;
extern _NON_LINEAR_ITERATION *non_linear_iteration;

// The solver type the system equation will run for a stored solver code.
int final_solver_code(int stored_solver, int asymmetric);
// Whether the linear solver has an iteration for that type.
int solver_runs_a_method(int final_code, int complex_values, int asymmetric);

// The methods of the non-linear iteration.
enum { NEWTON_METHOD = 0, FIXED_POINT_METHOD = 1 };
// The method of the run: 0 without settings.
int non_linear_method();

#endif
