// solver/block_iccg.h
// The ICCG solve on threads: on more than one thread (and a factor, not
// the Gauss-Seidel operator) the solve runs on a private copy of the
// matrix in a separated order (separated_order.h) with its own factor,
// which drops nothing, b and x permuted in and x back; the caller's matrix
// and factor stay as they are (a copy kept with the factor serves every
// solve of the same values, see keep_separated_copy). Where the graph is too shallow for the split
// (and on one thread) the rows go in settled_solve_threads() contiguous
// blocks with the block factor of icdcmp_openmp. Either way the threaded
// product, one parallel region per iteration, every sum formed per block
// and added in block order by one thread. The protocol, lines and results
// are those of ICCG_real; a solve repeats bit for bit for a given thread
// count.
#ifndef ZENDREL_SOLVER_BLOCK_ICCG_H
#define ZENDREL_SOLVER_BLOCK_ICCG_H

struct _SPARSE_MATRIX;
struct _CG_ITERATION;

// As ICCG_real; work holds at least 7 n doubles (r, p, z, best, q, and b
// and x in the separated order).
void Block_ICCG_real_openmp(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                            double *work, _CG_ITERATION *control);
// COCG on threads: the same on complex symmetric systems (values, b and x
// as (real, imaginary) pairs, n complex unknowns, work 7 n complex values)
// with the block factor of icdcmp_openmp_complex; as IC_COCG_complex
// otherwise.
void Block_COCG_complex_openmp(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                               double *work, _CG_ITERATION *control);

// Made with the factor when the solves will run on threads: the separated
// copy of the matrix with its factor (in place of the row-block factor),
// kept for the matrix's solves while its pattern and values stay those it
// was made from; the copy's shift is written back to accel_factor. False
// on one thread, when the graph is too shallow for the split or the copy's
// factor meets a zero pivot under a fixed shift: the caller factorises in
// row blocks then. One copy is kept per arithmetic, the last made.
bool keep_separated_copy(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                         bool complex_values);
// The caller reads the values of `matrix` no more after its next solve
// (it fills them anew before any later use): a threaded solve on a kept
// separated copy gives the pages of the matrix's values and columns back to
// the system once the copy holds them, so that the two do not live side by
// side through the factorisation and the iterations. After that solve
// take_back_matrix_of_the_solve puts the columns back as they were; the
// values are gone (their pages read as zeros), the copy that held them is
// dropped and the matrix counts as not factorised. Where no copy is kept
// (one thread, a shallow graph) the arrays stay as they are.
void give_values_to_the_next_solve(const _SPARSE_MATRIX *matrix);
// Called at the end of every solve: nothing happens unless the matrix's
// values were given to it.
void take_back_matrix_of_the_solve(_SPARSE_MATRIX *matrix);
// Drops the kept copies and the kept order and pattern, when the solves
// are over. The order and the permuted pattern of a copy are kept while the
// matrix's pattern stays the same (row starts, lengths and columns compared
// whole), so a new factor of new values reuses them.
void forget_separated_copies();
// How many orders and permuted patterns have been made so far.
int separated_layouts_made();

#endif
