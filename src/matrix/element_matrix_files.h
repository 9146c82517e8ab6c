// matrix/element_matrix_files.h
// The element-matrix files: computed once in pre-processing, one record
// {int32 element number, int32 n, n doubles} per element that has the
// matrix, each section closed by int32 -1; read back record by record by
// the assemblers of the matrix-making phase, which scatter them into the
// value arrays of the system profile. A record that does not fit its
// element, the model or the file is the damaged-file stop: a cut or
// foreign file never gives a partial matrix.
#ifndef ZENDREL_MATRIX_ELEMENT_MATRIX_FILES_H
#define ZENDREL_MATRIX_ELEMENT_MATRIX_FILES_H

struct _FFILE;
struct _MESHED_MODEL;
struct _MATRIX_PROFILE;
struct _FIELD_SOURCES;

// One section being read: records count up from 1 to max_number, each
// holding at most `capacity` values in `buffer`. A section is read to its
// -1 or the run stops; the -1 leaves the file just after it.
struct _ELEMENT_MATRIX_READER {
   _FFILE *file;
   int     max_number;
   int     last_number;   // 0 before the first record
   double *buffer;
   int     capacity;
   unsigned long bytes_left;   // in the file beyond the block
   char         *block;        // read ahead, freed at the section's -1
   unsigned long block_size, block_length, block_position;
};
void begin_element_matrix_section(_ELEMENT_MATRIX_READER *reader, _FFILE *file, int max_number,
                                  double *buffer, int capacity);
// The next record: 1 with *number (above the last one, at most max_number)
// and *n set and the values in the buffer; 0 at the section's -1.
int next_element_matrix_record(_ELEMENT_MATRIX_READER *reader, int *number, int *n);
// The damaged-file stop for a record whose n does not fit its element.
[[noreturn]] void stop_element_matrix_misfit(const _ELEMENT_MATRIX_READER *reader, int number,
                                             int n, int expected);

// Dielectric and high-frequency runs: the permittivity matrices E are made
// and stored.
bool permittivity_run();

// Writes every element-matrix file of the run for the meshes from `first`
// on (and "boundary_matrix" under far-boundary condition 2). Every element
// is tried; returns 0 when any volume was not positive (the sections are
// then left unterminated), else 1. With mesh_file (a single mesh, not a
// scalar-potential run, begin_mesh_file called) the elements' records of
// "mesh_data" go to its writer as they are computed.
int calculate_element_matrices(_MESHED_MODEL *first, bool mesh_file = false);

// The assemblers of the matrix-making phase, over the current model. Each
// returns its value array (one double per profile slot).
// H from `file` ("element_h_matrices", or "element_hi_matrices" for Hi):
// edge records, the Omega records of reduced-region elements, the surface
// section, and the couplings of given potentials into the MPOTSUF sources.
double *assemble_h_matrix(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources, _FFILE *file);
// C: edge-edge entries, and unless Phi_gauge the edge-node (marker 1) and
// node-node (marker 2) entries; markers may be null.
double *assemble_c_matrix(const _MATRIX_PROFILE *profile, int *markers);
// E into `values`: edge-edge entries only in high-frequency runs, then
// edge-node (marker 2) and node-node (marker 1) entries.
double *assemble_e_matrix(const _MATRIX_PROFILE *profile, double *values, int *markers);
// H from "element_h_matrices", and E without markers added into
// `e_values` (zeros from the caller, as a fresh array has them), both files
// streamed in one pass: an element with a record in each has its slots
// found once for both. Each array is the one its own assembler makes, bit
// for bit.
double *assemble_h_and_e_matrices(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources,
                                  double *e_values);
// The coupling of free edge unknowns (rows) with source edge values
// (columns) over the interface elements; null for an empty profile.
double *assemble_source_h_matrix(const _MATRIX_PROFILE *source_profile);

#endif
