// matrix/non_linear_assembly.h
// The element contributions of the non-linear materials in the system:
// element matrices into the system matrix (times a matrix factor), element
// vectors into a right-hand side (times a vector factor), and the residual
// r -= theta f of the element vectors alone. Every contribution goes
// through the unknown maps of the element's edges (free variables only),
// with the edge's direction sign and region_multi. The solution read is the
// one the global solution vector points at.
//
// The parallel forms work the element contributions out on T threads and
// add them in on T threads, each the rows of its range in element order:
// the result is the serial form's bit for bit at any thread count, and no
// thread holds a copy of the matrix.
#ifndef ZENDREL_MATRIX_NON_LINEAR_ASSEMBLY_H
#define ZENDREL_MATRIX_NON_LINEAR_ASSEMBLY_H

struct _SPARSE_MATRIX;
struct _V_ELEMENT;

// vector += factor x the element vector f through the element's maps, f
// and vector read with one stride (2 for one part of complex pairs).
void scatter_non_linear_vector(const _V_ELEMENT *element, const double *f, int stride,
                               double factor, double *vector);

// The threads of the parallel forms and the length of the residual they
// add into, set for a run; fewer than 2 threads: the serial forms.
struct _NON_LINEAR_THREADS {
   int threads;
   int vector_length;
};
extern _NON_LINEAR_THREADS non_linear_threads;
void set_non_linear_threads(int threads, int vector_length);

void assemble_non_linear_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                double matrix_factor, double vector_factor);
void assemble_fixed_point_matrix_and_vector(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                            double matrix_factor, double vector_factor);
void assemble_non_linear_asymmetric_matrix(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                           double matrix_factor, double vector_factor);
void assemble_non_linear_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs, const double *x,
                                       double matrix_factor, double vector_factor);
void assemble_non_linear_asymmetric_matrix_openmp(_SPARSE_MATRIX *matrix, double *rhs,
                                                  const double *x, double matrix_factor,
                                                  double vector_factor);

// r -= theta_method_theta x the scattered vectors of non_linear_element_load.
void non_linear_residual(const double *x, double *r);
// r += factor x the same vectors.
void add_non_linear_element_loads(double factor, double *r);
// The parallel form, on the threads of non_linear_threads.
void non_linear_residual_openmp(const double *x, double *r);

#endif
