// solver/flexible_gmres.h
// Restarted flexible GMRES with right preconditioning on a real system of
// any size: A (M_k^-1) u = b, x = sum of the preconditioned directions, so
// the preconditioner may change from one direction to the next (an inner
// Krylov solve of a nearby matrix, say). The directions are kept, which is
// what makes the method flexible: twice the memory of plain GMRES. The
// residual measured is the Euclidean norm of b - A x.
#ifndef ZENDREL_SOLVER_FLEXIBLE_GMRES_H
#define ZENDREL_SOLVER_FLEXIBLE_GMRES_H

struct _FGMRES_OPERATOR {
   long  n;   // real unknowns
   void (*product)(void *context, const double *v, double *y);          // y = A v
   void (*preconditioner)(void *context, const double *v, double *z);   // z ~ M^-1 v
   void *context;
};

struct _FGMRES_OUTCOME {
   int    iterations;   // products with A, the restarts' residuals not counted
   double residual;     // |b - A x| at the return
   bool   converged;    // residual <= tolerance
};

// x holds the initial guess and returns the iterate; stops at |b - A x| <=
// tolerance (absolute), after max_iterations directions, or at a breakdown
// (the exact solution in the space spanned).
_FGMRES_OUTCOME flexible_gmres(const _FGMRES_OPERATOR &op, const double *b, double *x,
                               double tolerance, int restart, int max_iterations);

#endif
