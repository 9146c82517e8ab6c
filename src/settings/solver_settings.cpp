// settings/solver_settings.cpp
// The stored solver code becomes the solver type when the system equation is
// made; some combinations of code and system have no iteration at all, and
// the control input refuses those rather than let a solve do nothing.
#include "settings/solver_settings.h"

_CG_ITERATION         *cg_iteration = nullptr;
std::vector<unsigned char> seeded_unknowns;
_NON_LINEAR_ITERATION *non_linear_iteration = nullptr;

int final_solver_code(int stored_solver, int asymmetric) {
   if (asymmetric) {
      switch (stored_solver) {
         case 1: return 5;
         case 2: return 7;
         case 3: return 8;
         case 4: return 9;
         default: return 6;
      }
   }
   return stored_solver == 1 ? 12 : stored_solver;
}

int solver_runs_a_method(int final_code, int complex_values, int asymmetric) {
   static const int real_symmetric[] = {0, 2, 3, 4, 12};
   static const int real_asymmetric[] = {5, 6, 7, 8};
   static const int complex_symmetric[] = {0, 12, 13, 14};
   static const int complex_asymmetric[] = {5, 6};
   struct _METHODS {
      const int *codes;
      int        no_codes;
   };
   const _METHODS methods[2][2] = {
      {{real_symmetric, 5}, {real_asymmetric, 4}},
      {{complex_symmetric, 4}, {complex_asymmetric, 2}},
   };
   const _METHODS &m = methods[complex_values ? 1 : 0][asymmetric ? 1 : 0];
   for (int k = 0; k < m.no_codes; k++)
      if (m.codes[k] == final_code) return 1;
   return 0;
}

int non_linear_method() {
   return non_linear_iteration != nullptr ? non_linear_iteration->NON_LINEAR_METHOD : 0;
}
