// system/step_rhs.h
// The right-hand side of one theta-method step, from the previous solution,
// the R matrix the matrix phase stored and the theta-weighted source load
// vectors at the old and the new time:
//    rhs = R x_old - element loads + (1 - theta) sum f_s(t - dt) b_s
//          + theta sum f_s(t) b_s
// over the COIL, MAGNET, SUFCUR and MPOTSUF sources not driven by a circuit
// or network. With CYCLE the source sums of the first CYCLE steps go to
// "cyclic_source" (open for reading and writing for the whole loop) and are
// replayed afterwards; the sum buffer lives until the driver's close.
#ifndef ZENDREL_SYSTEM_STEP_RHS_H
#define ZENDREL_SYSTEM_STEP_RHS_H

struct _SYSTEM_EQUATION;

// Forms rhs (n entries) for the step from t - dt to t; the step number is
// time_controls.step. Nothing outside TRANSIENT runs. matrix_terms_only
// stops after R x_old, the element loads and the history terms. A circuit
// or network adds its terms of the step's start and end.
void update_RHS_vector(int n, const double *x_old, double *rhs, double t, double dt,
                       double dt_previous, _SYSTEM_EQUATION *equation, int matrix_terms_only);

// rhs += weight sum f_s(t) b_s over the same sources; nothing at weight 0.
void RHS_vector_by_non_circuit_sources(double *rhs, double t, double unused, double weight);

// Releases the cyclic source-sum buffer; the driver's close calls it once
// the whole time stepping (every segment) is done. Safe when there is none.
void free_cyclic_source_sum();

#endif
