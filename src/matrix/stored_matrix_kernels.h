// matrix/stored_matrix_kernels.h
// Streaming a stored matrix block of "system_matrices" into value arrays in
// memory: every slot of the target becomes a x target + f x v, v the stored
// value, so that T and R are formed in place without a second block held.
// The file is read in pieces of `chunk` doubles into the caller's buffer;
// every read is length-checked, so a cut file is the damaged-file stop.
//
// Member codes: with Phi_option each slot of the C block, and again of the
// E block, has a code in "ce_matrix_members" (nnz ints for C, then nnz for
// E). Code 1 marks edge-potential couplings, code 2 potential-potential
// couplings; any other code is an ordinary entry. Without Phi_option every
// code is 0. A kernel reads the codes of exactly the block it streams, from
// that block's place in the member file, and closes the member file when it
// ends, so no kernel depends on the state another one left behind.
#ifndef ZENDREL_MATRIX_STORED_MATRIX_KERNELS_H
#define ZENDREL_MATRIX_STORED_MATRIX_KERNELS_H

struct _FFILE;

// The record of "ce_matrix_members" (binary), made on first use; the
// matrix-making phase writes it, the kernels read it.
_FFILE *ce_matrix_members_file();

// True in dielectric runs, whose permittivity block E follows C in
// "system_matrices": transient or AC runs with displacement current.
bool dielectric_run();

// Which member codes a streamed block reads: none, those of C or those of E.
enum { NO_MEMBER_CODES = -1, MEMBER_CODES_OF_C = 0, MEMBER_CODES_OF_E = 1 };

// The next n slots of the stored block at the file's position, in pieces of
// chunk doubles read into buffer: visit(context, slot, v, code) for every
// slot in order, code 0 when the block has no codes in this run.
void stream_stored_block(_FFILE *file, int n, int chunk, double *buffer, int codes,
                         void (*visit)(void *context, int slot, double v, int code),
                         void *context);

// The C block (codes from the start of the member file), n slots:
// target = a x target + f x v, f = 1 for code 1, 1/d for code 2, d
// otherwise. When second_block is set and the run is dielectric, the E
// block that follows (codes from slot n of the member file): code 1
// target += v, code 2 target += d x v, other slots unchanged.
void load_and_add_data_from_file(_FFILE *file, int n, int chunk, double *target, double a,
                                 double *buffer, double d, int second_block);

// As above with an optional second target treated like the first, and in
// the C block f = g for code 1, g/d for code 2, d otherwise, where g = a
// with second_block set and a + 1 without. The E block (dielectric runs
// with second_block set) adds a x v for code 1 and d x v for code 2 to both
// targets. second may be null.
void load_and_add_data_from_file_for_dielectric_conductivity(_FFILE *file, int n, int chunk,
                                                             double *target, double *second,
                                                             double a, double *buffer, double d,
                                                             int second_block);

// Dielectric runs only (elsewhere reads nothing): the E block alone (codes
// from slot n of the member file): code 1 target += p x v, code 2
// target += s x v, other slots unchanged; second, when not null, the same.
void load_and_add_data_from_file_for_dielectric_matrix(_FFILE *file, int n, int chunk,
                                                       double *target, double *second, double p,
                                                       double *buffer, double s);

// No member codes: lower = a x lower + d x v and upper = a x upper + d x v
// in every slot.
void load_and_add_data_from_file_for_asymmetric_matrix(_FFILE *file, int n, int chunk,
                                                       double *lower, double *upper, double a,
                                                       double *buffer, double d);
// With Phi_option: the same on the C block's ordinary slots (code 0) only;
// its edge-potential and potential-potential slots, and the E block of a
// dielectric run, are kept at a x target, their terms made elsewhere.
void load_and_add_edge_rates_for_asymmetric_matrix(_FFILE *file, int n, int chunk, double *lower,
                                                   double *upper, double a, double *buffer,
                                                   double d);

#endif
