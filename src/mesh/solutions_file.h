// mesh/solutions_file.h
// The "solutions" work file: the run's table of unknown maps, the two
// moving-source words F and C, then one record per stored step (source
// vector when F is 1, step number, time, solution). The drivers append to
// it, the post-processing replays it, and a later run reads it back as
// "old_solutions" to start from one of its steps, mapping every old value
// onto the current unknowns entity by entity through the stored table.
// Every read of a stored count, index or record is checked against the
// bytes the file holds: a cut or bit-flipped file ends in the damaged-file
// stop, while a file that ends cleanly between records is its normal end.
#ifndef ZENDREL_MESH_SOLUTIONS_FILE_H
#define ZENDREL_MESH_SOLUTIONS_FILE_H

struct _FFILE;
struct _EDGE;
struct _NODE;

// Writing "solutions"; every append is flushed at once so that a stopped
// run leaves whole records.
void file_solutions_write_3();   // F and C
void file_solutions_write_1(int step, double time, int n, const double *x, _FFILE *file);
void file_solutions_write_2(const double *x, int n);   // nothing when n is 0
// The current solution as text in the check file.
void DebugWrite_file_solutions(const double *x);

// Replay of "solutions". file_solutions_skip rewinds, puts the stored
// no_unknowns into *n and returns the stored total_no_unknowns, leaving the
// file behind the table; the readers return 0 at the file's end, 1 after
// a whole record part.
int  file_solutions_skip(_FFILE *file, int *n);
int  file_solutions_read_4_1(int n, double *x);   // the source vector; x null passes over
int  file_solutions_read_4(int *step, double *time, int n, double *x);
int  file_solutions_read_1(int *step, double *time, int n, double *x, _FFILE *file);
void file_solutions_read_3(double *x, int n);
int  file_solutions_read_slide_motion();
// How the record readers take the sliding-edge block of rotor-mesh runs:
// by default each read's combinations become the current ones (the ones
// they replace the earlier); with history each read's become the newest,
// so that after step k the newest, current and earlier combinations are
// those of steps k, k - 1 and k - 2.
void set_sliding_block_history(bool history);

// Header words 1 to 3 of a stored table.
struct _SOLUTIONS_HEADER {
   int no_unknowns;
   int total_no_unknowns;
   int no_source_variables;
};
// Rewinds, reads the header and passes over words 4 and 5 and every map
// record up to the end record.
_SOLUTIONS_HEADER pass_over_solutions_table(_FFILE *file);
// F and C, read behind the table.
void read_moving_source_words(_FFILE *file, int *moving, int *count);

// The search for step `wanted` in "old_solutions" (behind its table): n
// doubles per record, s the old source-vector length. A missing step stops
// the run; *found and *time receive the step and its time.
void file_solutions_read_2(int wanted, int *found, double *time, int n, double *x, int s);
// The forward search of a run whose unknowns are the old ones: called with
// increasing wanted steps on the same open file, records of record_length
// doubles of which the first n go to x. A missing step leaves x and *found
// as they were and the file at the next record.
void file_solutions_read_2_1(int wanted, int *found, double *time, int n, double *x,
                             int record_length, int s, int moving, _FFILE *file);

// The initial solution of a solving run (n unknowns, two doubles each in AC
// runs), restarted from "old_solutions" when the restart card asks for it,
// then "solutions" started anew. Returns the old no_unknowns, 0 when
// nothing was read.
int set_initial_solution2(int n, double *time, double *x);
// The same initial solution read again by a later job, "solutions" left
// as it is (no initial currents from the input: a static replay needs
// the field alone).
void read_initial_solution(int n, double *x);

// Listings of the solution in the printed output, five entries per line,
// non-zero values only: A of an edge without source terms, V and the gauge
// variable of a node, from the field evaluators of the current solution.
void print_A_on_edges();
void print_V_at_nodes();

// The same listings of values a caller gives.
typedef double (*EDGE_VALUE)(const _EDGE *edge);
typedef double (*NODE_VALUE)(const _NODE *node);
void print_A_on_edges(EDGE_VALUE A_on_edge);
void print_V_at_nodes(NODE_VALUE V_at_node, NODE_VALUE gauge_at_node);

#endif
