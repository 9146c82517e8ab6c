// main/non_linear_ac_real_form.cpp
// The outer iteration runs in the solver's scaled unknowns: with the
// complex matrix scaled to D C D, it solves (D J D) y = D r for y = dx / D,
// so its residual is measured as the complex solves measure theirs. Each
// preconditioning is a complex solve of its own (the factor of C reused)
// to a loose relative tolerance; the outer method takes the changing
// preconditioner because it keeps the preconditioned directions.
#include "main/non_linear_ac_real_form.h"

#include <cmath>
#include <cstdio>

#include "element/element.h"
#include "material/material.h"
#include "matrix/harmonic_tangent_remainder.h"
#include "matrix/matrix_products.h"
#include "matrix/non_linear_element.h"
#include "matrix/sparse_matrix.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/solver_settings.h"
#include "solver/flexible_gmres.h"
#include "solver/krylov_protocol.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "utility/allocate.h"

// Relative tolerance of the complex solves that precondition, the restart
// length and the limit of directions of the outer iteration. A loose inner
// solve costs a few more outer directions and far fewer ICCG iterations:
// on the knee cube of 2.5k unknowns at 1e5 S/m, 1e-2 took 5850 ICCG
// iterations and 15 directions a Newton step, 0.3 took 700 and 19, 0.5
// needed more Newton steps.
static const double INNER_TOLERANCE = 3e-1;
static const int    RESTART = 30, MOST_DIRECTIONS = 300;

bool non_linear_AC_needs_real_form(double omega) {
   if (omega == 0.0) return false;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (is_non_linear_element(element) && element->material->sigma != nullptr) return true;
   }
   return false;
}

namespace {

struct _REAL_FORM {
   int                        n;   // complex unknowns
   _SPARSE_MATRIX            *matrix;
   const double              *D;   // null when the matrix is not scaled
   const _HARMONIC_REMAINDER *remainder;
   _SYSTEM_EQUATION          *equation;
   double                    *a, *b;   // two complex work vectors
};

}  // namespace

static void scale(const _REAL_FORM &f, const double *v, bool divide, double *to) {
   for (int i = 0; i < f.n; i++) {
      const double d = f.D == nullptr ? 1.0 : divide ? 1.0 / f.D[i] : f.D[i];
      to[2 * i] = d * v[2 * i];
      to[2 * i + 1] = d * v[2 * i + 1];
   }
}

// y = D C D v + D E D v.
static void real_form_product(void *context, const double *v, double *y) {
   const _REAL_FORM &f = *static_cast<const _REAL_FORM *>(context);
   const long        m = 2L * f.n;
   for (long i = 0; i < m; i++) y[i] = f.b[i] = 0.0;
   minus_product_of_complex_matrix_and_vector_for_symmetric_profile(f.n, f.matrix, v, y);
   scale(f, v, false, f.a);
   harmonic_remainder_product(*f.remainder, f.a, f.b);
   scale(f, f.b, false, f.a);
   for (long i = 0; i < m; i++) y[i] = f.a[i] - y[i];
}

// z = (D C D)^-1 v by a complex solve to INNER_TOLERANCE of its own start;
// the solver scales its vectors itself, so it gets D^-1 v and returns
// D z. The iteration's solver records are kept but for the iteration total.
static void complex_preconditioner(void *context, const double *v, double *z) {
   const _REAL_FORM   &f = *static_cast<const _REAL_FORM *>(context);
   _CG_ITERATION      *cg = cg_iteration;
   const _CG_ITERATION kept = *cg;
   cg->in_non_linear = 0;
   cg->update_lhs_norm = 1;
   cg->norm_vector = nullptr;
   cg->iccg_conv = INNER_TOLERANCE;
   scale(f, v, true, f.a);
   for (long i = 0; i < 2L * f.n; i++) z[i] = 0.0;
   sparse_matrix_solver(f.matrix, f.a, z, f.equation, cg, nullptr);
   const int total = cg->total_iterations;
   *cg = kept;
   cg->total_iterations = total;
   scale(f, z, true, z);
}

void solve_real_form_increment(_SPARSE_MATRIX *matrix, const double *rhs, double *dx,
                               _SYSTEM_EQUATION *equation, const _HARMONIC_REMAINDER *remainder) {
   const _CG_ITERATION *cg = cg_iteration;
   if (cg->status == -1 || !(cg->initial_error > 0.0)) return;
   const int  n = equation->no_unknowns;
   const long m = 2L * n;
   _REAL_FORM f = {n, matrix, matrix->scaling == 1 ? matrix->D : nullptr, remainder, equation,
                   double_allocate((unsigned long)m, "real form work"),
                   double_allocate((unsigned long)m, "real form work")};
   double    *y = double_allocate((unsigned long)m, "real form increment");
   double     norm = 0.0;
   for (long i = 0; i < m; i++) norm += rhs[i] * rhs[i];
   // The complex solve measured |D r| against its reference as e0.
   const double e0 = cg->initial_error;
   const double tolerance = std::sqrt(norm) * non_linear_tolerance(cg, e0) / e0;
   scale(f, dx, true, y);
   const _FGMRES_OPERATOR op = {m, real_form_product, complex_preconditioner, &f};
   const _FGMRES_OUTCOME  outcome = flexible_gmres(op, rhs, y, tolerance, RESTART, MOST_DIRECTIONS);
   scale(f, y, false, dx);
   if (FILE *listing = listing_stream())
      fprintf(listing, "Real form FGMRES: %5d directions   error = %13.5e%s\n",
              outcome.iterations, e0 * outcome.residual / std::sqrt(norm),
              outcome.converged ? "" : "   not converged");
   FREE(&f.a, "real form work");
   FREE(&f.b, "real form work");
   FREE(&y, "real form increment");
}
