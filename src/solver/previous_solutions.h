// solver/previous_solutions.h
// A start for a step's solve from the answers of the steps before it. When
// parts move, the previous answer alone is a poor guess: the unknowns that
// move with a turning part change at every step. Their history does not:
// in a periodic state the answers of a few steps span the next one. The
// guess is the Galerkin projection of the new system onto the span of the
// kept answers (the error smallest in the matrix's energy norm), taken
// when its residual is below that of the guess the caller gives. Real
// symmetric systems only; the solve then converges to its own tolerance
// as from any other start.
#ifndef ZENDREL_SOLVER_PREVIOUS_SOLUTIONS_H
#define ZENDREL_SOLVER_PREVIOUS_SOLUTIONS_H

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

// The answers kept, newest first, and the work of one projection.
struct _PREVIOUS_SOLUTIONS {
   int      n;          // unknowns of every kept answer
   int      count;      // answers kept, at most capacity
   int      capacity;
   double **answers;    // capacity vectors of n, newest at answers[0]
   double **basis;      // the energy-orthonormal basis of one projection
   double **images;     // the matrix times each basis vector
   double  *work;       // n: a vector brought into a scaled matrix's variables
};

// Room for `capacity` answers of n unknowns (nothing kept yet).
void start_previous_solutions(_PREVIOUS_SOLUTIONS *kept, int n, int capacity);
// Keeps x (n doubles) as the newest answer; the oldest drops out.
void keep_previous_solution(_PREVIOUS_SOLUTIONS *kept, const double *x);
void free_previous_solutions(_PREVIOUS_SOLUTIONS *kept);

// Replaces x by the projection of A x = b onto the kept answers when x
// does not meet the control's tolerance already and the projection's
// residual is smaller, in the scaled norm the solvers judge; true then.
bool start_from_previous_solutions(_PREVIOUS_SOLUTIONS *kept, _SPARSE_MATRIX *matrix,
                                  const double *b, double *x, _SYSTEM_EQUATION *equation,
                                  const _CG_ITERATION *control);

#endif
