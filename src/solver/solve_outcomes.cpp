// solver/solve_outcomes.cpp
// A residual that is not finite means the solve broke down: the run stops.
// A tree-gauged magnetic solve that needs far more iterations than its size
// asks for leaves one note in "check": on high-permeability models the tree
// leaves the system badly conditioned, where the regularized ungauged system
// converges in a small fraction of the iterations to the same field.
#include "solver/solve_outcomes.h"

#include <cmath>
#include <cstdio>

#include "json/libZDLOJson.h"
#include "mesh/potentials_file.h"
#include "mesh/tree.h"
#include "settings/run_settings.h"
#include "solver/sparse_matrix_solver.h"
#include "utility/exit.h"
#include "utility/files.h"

// A well-conditioned edge system converges in a few times the cube root of
// its unknowns (the mesh's edge count along one direction).
static const double SLOW_SOLVE_FACTOR = 10.0;

// The tree over the sliding faces gauges only their neighbourhood (and
// nothing in a model without them): the rest of the system is ungauged.
static bool tree_gauged_magnetic_solve() {
   return gauge_of_tree_edges != NO_TREE && gauge_of_tree_edges != SLIDING_FACE_TREE &&
          !scalar_potential_run() && calculation.AC == 0;
}

static int unknowns_of_the_solve() {
   return total_no_unknowns > 0 ? total_no_unknowns : no_unknowns;
}

// Once a run: the first slow solve is enough to say it.
static void advise_on_slow_tree_gauged_solve(int iterations) {
   static bool advised = false;
   const int unknowns = unknowns_of_the_solve();
   if (advised || !tree_gauged_magnetic_solve() || unknowns <= 0 ||
       iterations <= SLOW_SOLVE_FACTOR * std::cbrt((double)unknowns))
      return;
   advised = true;
   if (FILE *check = check_stream()) {
      fprintf(check,
              "*** note: the tree-gauged solve took %d ICCG iterations for %d unknowns; for "
              "high-permeability models TREE_GAUGE -1 with REGULARIZATION 1 usually converges "
              "in far fewer.\n",
              iterations, unknowns);
      fflush(check);
   }
}

void record_solve_outcome(const _ICCGstatus &status, _SOLVE_OUTCOMES *outcomes) {
   const bool finite = std::isfinite(status.error);
   outcomes->converged.push_back(status.converged);
   outcomes->iterations.push_back(status.iterations);
   outcomes->residuals.push_back(finite ? status.error : 0.0);
   advise_on_slow_tree_gauged_solve(status.iterations);
   if (!finite) {
      error_message("Residual have NaN");
      EXIT_WITH_DETAILED_MESSAGE(1, "Residual have NaN");
   }
}

void write_solve_outcomes(_SOLVE_OUTCOMES &outcomes) {
   _addZDLOJson_TagTag2VecB("ICCG", "CONVERGE", outcomes.converged);
   _addZDLOJson_TagTag2VecI("ICCG", "ITERATION", outcomes.iterations);
   _addZDLOJson_TagTag2Vec("ICCG", "RESIDUAL", outcomes.residuals);
}
