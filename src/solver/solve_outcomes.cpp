// solver/solve_outcomes.cpp
// A residual that is not finite means the solve broke down: the run stops.
#include "solver/solve_outcomes.h"

#include <cmath>

#include "json/libZDLOJson.h"
#include "solver/sparse_matrix_solver.h"
#include "utility/exit.h"

void record_solve_outcome(const _ICCGstatus &status, _SOLVE_OUTCOMES *outcomes) {
   const bool finite = std::isfinite(status.error);
   outcomes->converged.push_back(status.converged);
   outcomes->iterations.push_back(status.iterations);
   outcomes->residuals.push_back(finite ? status.error : 0.0);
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
