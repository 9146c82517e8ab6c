// system/theta_matrices.h
// The theta-method matrices of C dx/dt + H x = f: each step solves
// T x_new = R x_old + loads with T = theta H + C/dt and R = -(1 - theta) H
// + C/dt (theta_method_theta; 1 in static runs). T and R are formed from
// the blocks stored in "system_matrices" by streaming them (matrix/
// stored_matrix_kernels.h) and written to "system_t_matrix" and
// "system_r_matrix" in the layout the solve phase reads back
// (solver/matrix_refill.h):
//   symmetric storage   T: one block;  R: one block (dielectric: the
//                       conductivity block, then the permittivity block)
//   asymmetric storage  T and R: the lower block, then the upper block
//                       (dielectric R: lower, upper, then lower, upper)
// Asymmetric storage without up-wind or permittivity terms has equal lower
// and upper blocks; both are written, so T and R have both halves whenever
// the storage is asymmetric. The fixed T of static runs is the first stored
// block as it stands (the solve phase mirrors it into the upper half).
// Also the terms of conductors whose conductivity changes during the run,
// kept in T and R through a change record so they can be taken out again.
#ifndef ZENDREL_SYSTEM_THETA_MATRICES_H
#define ZENDREL_SYSTEM_THETA_MATRICES_H

struct _FFILE;
struct _MATRIX_PROFILE;
struct _SPARSE_MATRIX;
struct _V_ELEMENT;
struct _LinearProperty;

// At the end of matrix making in magnetic runs: reads the profile of
// "system_matrices" and, outside AC runs, writes "system_t_matrix" for the
// runs whose T never changes: the direct-current variant copies the first
// stored block (it stores only C), steady-current runs the lower and upper
// up-wind blocks. Static runs have theirs already (write_t_matrix below).
// Transient runs leave the file empty: their T depends on dt and is formed
// at each segment's first step. The files are closed on return.
void make_r_t_matrices();

// Whether this run's "system_t_matrix" is its stored H block as it stands
// (static runs outside the steady-current and direct-current variants):
// matrix making then writes it with write_t_matrix from the block in
// memory, and make_r_t_matrices leaves it as written.
bool t_matrix_is_stored_h();
void write_t_matrix(const double *h, unsigned long no_entries);

// Forms R, then T, for step length dt from "system_matrices" (open for
// reading; rewound here) and writes them from the start of
// "system_r_matrix" and "system_t_matrix" (open for writing, or for
// reading and writing). lower and upper are work arrays of the profile's
// entry count (upper required with asymmetric storage, else may be null);
// they hold T on return. T carries the circuit's or the network's rows.
void transient_system_matrices(_FFILE *system_matrices, const _MATRIX_PROFILE *profile,
                               double *lower, double *upper, double dt);

// Replaces the variable conductivity terms: R -= record, record = 0; then
// for every volume element whose conductivity varies (temperature-dependent
// conductivity, conductors of deforming regions) adds its conductance
// terms to R, the record and T. Nothing in electrostatic runs or without R.
void assemble_non_linear_r_matrix(_SPARSE_MATRIX *t_matrix, _SPARSE_MATRIX *r_matrix,
                                  _SPARSE_MATRIX *change_record, double dt);

// R += record slot by slot (lower, and upper when both have it); nothing
// without a record.
void update_non_linear_r_matrix(_SPARSE_MATRIX *r_matrix, const _SPARSE_MATRIX *change_record);

// A matrix read afresh from "system_t_matrix" with what a deforming mesh
// adds at its present shape: theta times the curl-curl matrices of its
// deforming elements (1 in static steps) and, in transient steps, the
// conductances of the change record (none when null).
_SPARSE_MATRIX *with_deformed_elements(_SPARSE_MATRIX *t_matrix,
                                       const _SPARSE_MATRIX *change_record);

// The conductance terms of one element, scaled for the theta method
// (edge-edge 1/dt, edge-potential 1/dt or 1 with Phi_option, potential-
// potential 1/dt or dt with Phi_option; no edge terms in the direct-current
// variant; potential rows only without Phi_gauge), added to the lower
// values of each matrix given (nulls skipped). Shared by the step above and
// its tests.
void add_variable_conductivity_terms(const _V_ELEMENT *element, const _LinearProperty *sigma,
                                     double dt, _SPARSE_MATRIX *t_matrix, _SPARSE_MATRIX *r_matrix,
                                     _SPARSE_MATRIX *change_record);

#endif
