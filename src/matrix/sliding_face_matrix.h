// matrix/sliding_face_matrix.h
// The couplings across the sliding faces of rotor-mesh runs. The face
// unknowns follow the n_main unknowns of the system; their rows form an
// added block that follows the matrix proper in the same arrays and is
// rebuilt, profile and values, for every rotor position from the stored
// element matrices of the elements that touch a face. Couplings between
// two unknowns of the matrix proper are already in it and are not added.
#ifndef ZENDREL_MATRIX_SLIDING_FACE_MATRIX_H
#define ZENDREL_MATRIX_SLIDING_FACE_MATRIX_H

#include "utility/phase_clock.h"

struct _SPARSE_MATRIX;

// Numbers the face unknowns after n_main, binds the fixed side and then the
// moving side at the current position, and keeps the block's entry count in
// sliding_faces.matrix_length. Returns the number of face unknowns.
int set_sliding_matrix_initial(int n_main);

// The block's entry count for the current binding.
int sliding_face_matrix_length(int n_main);

// The block rows of the current binding, after the main rows of m (whose
// arrays grow when the block needs more room than they hold).
void sliding_face_matrix_profile(_SPARSE_MATRIX *m, int n_main);

// Clears the block's values and adds factor x the h couplings of the
// elements with an edge on a sliding face.
void assemble_sliding_face_h_matrix(_SPARSE_MATRIX *m, int n_main, double factor);

// The couplings assemble_sliding_face_h_matrix adds for the current
// binding, times factor, handed one by one to add as (context, row,
// column, value): row >= column, both from 1, a pair met twice given twice.
// For a matrix that keeps the block's pattern its own way.
typedef void (*SLIDING_COUPLING_SINK)(void *context, int row, int column, double value);
void visit_sliding_face_couplings(int n_main, double factor, SLIDING_COUPLING_SINK add,
                                  void *context);

// After every move: binds the moving side anew, builds the block profile in
// t (shared by r) and fills t's block with theta x h and r's with
// -(1 - theta) x h (kept aside when r shares t's values). new_step: the
// first binding of a time step, which moves the kept history of the moving
// edges on by one step.
void set_sliding_matrix(_SPARSE_MATRIX *t, _SPARSE_MATRIX *r, int n_main, double theta,
                        bool new_step);

// Puts back the block values m (a T or an R matrix of set_sliding_matrix)
// got for the present position, over whatever a solve's scaling or an
// iteration's assembly left there; nothing for any other matrix.
void restore_sliding_block(_SPARSE_MATRIX *m);

// The same for the complex matrix of an AC run, at the present position:
// the block holds h in its real parts.
void set_sliding_matrix_in_AC(_SPARSE_MATRIX *m, int n_main);

// Non-conformal surfaces (QUAD_TRI 2): their unknowns are rows of the
// matrix proper. A flagged one (no edge uses it, or it was given up to a
// periodic partner) has no couplings: its diagonal is set to 1 so that it
// solves to 0. A flagged row that holds couplings is reported in the check
// file and gets the unit diagonal all the same.
struct _SLIDING_FACE;
struct _SLIDING_FACES;
void set_matrix_with_disconnect_variables_on_nonconformal_face(const _SLIDING_FACE *face,
                                                               _SPARSE_MATRIX *m);
void set_matrix_with_disconnect_variables_on_nonconformal_faces(const _SLIDING_FACES *faces,
                                                                _SPARSE_MATRIX *m);

// The h matrices of the face elements are read once a run and kept; a
// run that ends (or whose element matrices are made anew) releases them.
void release_sliding_face_matrices();

// Seconds spent since the program started, by the wall clock and in
// processor time: binding the moving edges, the block's profile, its values.
struct _SLIDING_BLOCK_TIMES {
   _PHASE_SECONDS binding, profile, assembly;
};
_SLIDING_BLOCK_TIMES sliding_block_times();

#endif
