// matrix/non_linear_assembly.h
// The element contributions of the non-linear materials in the system:
// element matrices into the system matrix (times a matrix factor), element
// vectors into a right-hand side (times a vector factor), and the residual
// r -= theta f of the element vectors alone. Every contribution goes
// through the unknown maps of the element's edges (free variables only),
// with the edge's direction sign and region_multi. The solution read is the
// one the global solution vector points at.
//
// The parallel forms split the volume elements into blocks of ceil(N / T):
// block 0 adds in place, block t >= 1 into its private copies, which two
// parallel passes then add in (the matrix copies left zero). T = 1 is the
// serial form, bit for bit.
#ifndef ZENDREL_MATRIX_NON_LINEAR_ASSEMBLY_H
#define ZENDREL_MATRIX_NON_LINEAR_ASSEMBLY_H

struct _SPARSE_MATRIX;
struct _V_ELEMENT;

// vector += factor x the element vector f through the element's maps, f
// and vector read with one stride (2 for one part of complex pairs).
void scatter_non_linear_vector(const _V_ELEMENT *element, const double *f, int stride,
                               double factor, double *vector);

// The private copies of the parallel forms, made once for a run.
struct _NON_LINEAR_COPIES {
   int     threads;                 // T; copies exist for blocks 1 .. T - 1
   int     vector_length;
   long    allocated_size_openmp;   // stored matrix values
   double *rhs_openmp;              // (T - 1) x vector_length, stale between passes
   double *t_matrix_openmp;         // symmetric storage: (T - 1) x allocated size, zero
   double *t_lower_openmp, *t_upper_openmp;   // asymmetric storage
};
extern _NON_LINEAR_COPIES non_linear_copies;

// Makes the copies for T threads (nothing more when T < 2) and frees them.
void allocate_non_linear_copies(int threads, int vector_length, long stored_values,
                                bool asymmetric);
void free_non_linear_copies();

void assemble_non_linear_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                double matrix_factor, double vector_factor);
void assemble_fixed_point_matrix_and_vector(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                            double matrix_factor, double vector_factor);
void assemble_non_linear_asymmetric_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                           double matrix_factor, double vector_factor);
void assemble_non_linear_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                       double matrix_factor, double vector_factor,
                                       double *rhs_openmp, int vector_length,
                                       double *t_matrix_openmp, long stored_values);
void assemble_non_linear_asymmetric_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs,
                                                  const double *x, double matrix_factor,
                                                  double vector_factor, double *rhs_openmp,
                                                  int vector_length, double *t_lower_openmp,
                                                  double *t_upper_openmp, long stored_values);

// r -= theta_method_theta x the scattered vectors of non_linear_element_load.
void non_linear_residual(const double *x, double *r);
// r += factor x the same vectors.
void add_non_linear_element_loads(double factor, double *r);
// The parallel form, with the copies of non_linear_copies.
void non_linear_residual_openmp(const double *x, double *r);

#endif
