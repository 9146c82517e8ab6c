// solver/solve_state.h
// The state the analysis drivers keep around the solves and the solvers
// read: which step formed its matrices anew, the unknowns with the
// sliding-face ones, the stopwatches of the transient driver and the
// threads' private product copies. Until a driver sets them they stay 0 or
// null, which every reader takes as "not in a driver".
#ifndef ZENDREL_SOLVER_SOLVE_STATE_H
#define ZENDREL_SOLVER_SOLVE_STATE_H

#include <cstdio>

#include "mesh/potentials_file.h"   // total_no_unknowns
#include "utility/files.h"            // listing_stream

struct _StopWatch;
struct _SPARSE_MATRIX;

extern int matricesChanged;     // 1 at a step that formed the theta-method matrices anew
// Stopwatches of the transient driver: s the solves, s5 the products and
// s6 the preconditioner inside them, s10 the scaling; null elsewhere.
extern _StopWatch *s, *s5, *s6, *s10;
// (numthreads - 1) x n doubles: the private result of thread t at (t - 1) n.
extern double *rhs_openmp;

// Whether the solve of n unknowns takes the threaded (row-block) factor and
// solver: in runs with threads (parallel_type 1) while the driver raises
// parallelFlag, for systems of at least smallest_threaded_solve unknowns.
// Below that the threads' meetings and the blocks' extra iterations cost
// more than the threads save at any thread count (measured on the 20^3 and
// 30^3 Laplacians), and one thread solves with the full factor. (20000;
// the tests of the threaded solvers lower it to reach them with small
// systems.)
extern int smallest_threaded_solve;
bool threaded_solve(int n);
// The same for a solve whose factor is made now: besides the size rule,
// the processors the run may use for the threads (working_team,
// utility/processor_load.h). On one processor the threads would only wait
// for each other and one thread with the full factor is faster; on two
// only large systems pay (two blocks cost more iterations than two threads
// save below about 100000 unknowns). `every_thread`: solvers that tie
// their blocks to threads need a processor for each of solve_threads.
bool threaded_solve_now(int n, bool every_thread);
// Whether the solve of `matrix` takes the threaded solver: as its factor
// was made (threaded_factor), or by the size rule when that is not known.
bool solves_threaded(const _SPARSE_MATRIX *matrix, int n);

// Threads (and row blocks) of the block-parallel solves: 0 until settled.
extern int solve_threads;
// Settles solve_threads once, as the team a region of numthreads threads
// actually gets with dynamic adjustment off; a smaller team is reported by
// one warning line to the check file. Returns it.
int settled_solve_threads();
// The threads' private product slices, (solve_threads - 1) x n doubles,
// made (label "rhs_openmp") when absent or made for fewer rows or threads.
double *solve_product_scratch(int n);

// Starts or stops a watch when the driver made one.
void start_watch_if_any(_StopWatch *watch);
void stop_watch_if_any(_StopWatch *watch);

#endif
