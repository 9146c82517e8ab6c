// solver/solve_outcomes.h
// The outcomes of the solves of a phase, kept for the JSON summary.
#ifndef ZENDREL_SOLVER_SOLVE_OUTCOMES_H
#define ZENDREL_SOLVER_SOLVE_OUTCOMES_H

#include <vector>

struct _ICCGstatus;

// The solver outcomes of a solve phase for the JSON summary ("ICCG"
// CONVERGE, ITERATION, RESIDUAL). A residual that is not finite is kept as
// 0 and stops the run: "Residual have NaN" on standard error and check.
// The first tree-gauged magnetic solve of a run (static or transient) that
// takes more than ten times the cube root of its unknowns in iterations
// leaves a note in check that advises the regularized ungauged system.
struct _SOLVE_OUTCOMES {
   std::vector<bool>   converged;
   std::vector<int>    iterations;
   std::vector<double> residuals;
};
void record_solve_outcome(const _ICCGstatus &status, _SOLVE_OUTCOMES *outcomes);
void write_solve_outcomes(_SOLVE_OUTCOMES &outcomes);

#endif
