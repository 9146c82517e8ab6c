// system/theta_matrices.cpp
// T and R are formed in one value array (two with asymmetric storage) by
// reading the first stored block and streaming the rest into it; R is
// written first so that the arrays end holding T, which the step solves
// with. The full time-periodic correction builds its matrix from both at
// every forming: R is read back from its file straight into the
// correction's own values, T handed over from the arrays.
#include "system/theta_matrices.h"

#include <cstdio>
#include <cstring>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "material/t_depend_sigma.h"
#include "matrix/deformation_matrix.h"
#include "matrix/element_scatter.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/stored_matrix_kernels.h"
#include "matrix/up_wind_matrix.h"
#include "mesh/conductance_matrix.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "system/time_periodic_correction.h"
#include "source/circuit.h"
#include "source/network.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/write_behind.h"

// Doubles per streamed piece: large enough that a piece costs little, small
// enough that no block is held twice.
static const int STREAM_PIECE = 4096;

// How T and R are stored and which blocks "system_matrices" holds for them.
enum {
   SYMMETRIC_STORAGE,      // H, C
   UP_WIND_STORAGE,        // steady current: lower and upper up-wind blocks, C
   DIELECTRIC_ASYMMETRIC,  // H, C, E; both halves written
   PLAIN_ASYMMETRIC,       // H, C, formed as symmetric, both halves written
};

static int theta_storage() {
   if (calculation.STEADY_CURRENT) return UP_WIND_STORAGE;
   if (matrix_asymmetry != 1) return SYMMETRIC_STORAGE;
   return dielectric_run() ? DIELECTRIC_ASYMMETRIC : PLAIN_ASYMMETRIC;
}

// One forming of T or R: the stored file, the entry count, the piece
// buffer, the coefficient b = 1/dt of the added blocks and the storage.
struct _THETA_PASS {
   _FFILE *stored;
   int     nnz;
   double *buffer;
   double  b;
   int     storage;
   const _MATRIX_PROFILE *profile;   // where the circuit rows find their slots
   double                 dt;        // the step the circuit rows are integrated over
};

// The circuit's supply rows go into T before it is stored; an asymmetric T
// gets the same terms in both halves (the plain form copies its one array).
static void add_circuit_terms(const _THETA_PASS *pass, double *lower, double *upper) {
   void (*assemble)(double *, const _MATRIX_PROFILE *, double) =
       circuit.on ? assemble_t_matrix_by_circuit
                  : network != nullptr ? assemble_t_matrix_by_network : nullptr;
   if (assemble == nullptr) return;
   const double dt = pass->dt;
   assemble(lower, pass->profile, dt);
   if (upper != nullptr && (pass->storage == UP_WIND_STORAGE ||
                            pass->storage == DIELECTRIC_ASYMMETRIC))
      assemble(upper, pass->profile, dt);
}

static void rewind_past_profile(_FFILE *stored) {
   blocked_rewind(stored);
   skip_system_matrix_profile(stored);
}

static void read_block_of(_FFILE *file, int nnz, double *values, const char *item) {
   read_checked(values, sizeof(double), (unsigned long)nnz, file, item);
}

static void read_block(const _THETA_PASS *pass, double *values, const char *item) {
   read_checked(values, sizeof(double), (unsigned long)pass->nnz, pass->stored, item);
}

static void copy_values(const double *from, double *to, int nnz) {
   memcpy(to, from, sizeof(double) * (size_t)nnz);
}

static void clear_values(double *values, int nnz) {
   for (int k = 0; k < nnz; k++) values[k] = 0.0;
}

// Every forming rewrites the file from its start: the blocks keep their
// size, so nothing of an earlier step is left behind.
static void begin_writing(_FFILE *file) { blocked_rewind(file); }
static void write_values(_FFILE *file, const double *values, int nnz) {
   blocked_write(values, sizeof(double), (unsigned long)nnz, file);
}
// The solve phase reads the file back through a length check on the file's
// size, so what was written must have left the stream's buffer.
static void end_writing(_FFILE *file) {
   if (fflush(file->stream) != 0) stop_write_error(file);
}

// The lower and upper halves; the plain asymmetric form writes its one
// array twice so every asymmetric T and R file holds both halves.
static void write_halves(const _THETA_PASS *pass, _FFILE *file, double *lower, double *upper) {
   write_values(file, lower, pass->nnz);
   if (pass->storage == SYMMETRIC_STORAGE) return;
   if (pass->storage == PLAIN_ASYMMETRIC && upper != nullptr) copy_values(lower, upper, pass->nnz);
   write_values(file, pass->storage == PLAIN_ASYMMETRIC ? lower : upper, pass->nnz);
}

// a x (first stored block) + b x C into the arrays, as the storage reads
// them; with_permittivity adds E where the storage has it in the same array.
static void accumulate(const _THETA_PASS *pass, double a, int with_permittivity, double *lower,
                       double *upper) {
   rewind_past_profile(pass->stored);
   read_block(pass, lower, "first stored block");
   switch (pass->storage) {
   case UP_WIND_STORAGE:
      read_block(pass, upper, "upper up-wind block");
      if (Phi_option == 0) {
         load_and_add_data_from_file_for_asymmetric_matrix(pass->stored, pass->nnz, STREAM_PIECE,
                                                           lower, upper, a, pass->buffer, pass->b);
         return;
      }
      // Node unknowns that are potentials: the stored rate terms of the
      // nodes would count them as increments.
      load_and_add_edge_rates_for_asymmetric_matrix(pass->stored, pass->nnz, STREAM_PIECE, lower,
                                                    upper, a, pass->buffer, pass->b);
      add_up_wind_potential_rate_terms(lower, upper, pass->profile, pass->b, dielectric_run());
      return;
   case DIELECTRIC_ASYMMETRIC:
      copy_values(lower, upper, pass->nnz);
      load_and_add_data_from_file_for_dielectric_conductivity(
          pass->stored, pass->nnz, STREAM_PIECE, lower, upper, a, pass->buffer, pass->b, 1);
      return;
   default:
      load_and_add_data_from_file(pass->stored, pass->nnz, STREAM_PIECE, lower, a, pass->buffer,
                                  pass->b, with_permittivity);
   }
}

// The permittivity block alone into cleared arrays: the second R block of
// dielectric runs. The file is placed at E whatever the last pass read.
static void permittivity_block(const _THETA_PASS *pass, double p, double *lower, double *upper) {
   rewind_past_profile(pass->stored);
   skip_checked(pass->stored, sizeof(double), 2 * (unsigned long)pass->nnz, "H and C blocks");
   clear_values(lower, pass->nnz);
   if (upper != nullptr) clear_values(upper, pass->nnz);
   load_and_add_data_from_file_for_dielectric_matrix(pass->stored, pass->nnz, STREAM_PIECE, lower,
                                                     upper, p, pass->buffer, pass->b);
}

static void form_r_matrix(const _THETA_PASS *pass, double *lower, double *upper) {
   const double theta = theta_method_theta;
   begin_writing(ffile_r_matrix);
   accumulate(pass, -(1.0 - theta), 0, lower, upper);
   write_halves(pass, ffile_r_matrix, lower, upper);
   if (dielectric_run() && pass->storage != UP_WIND_STORAGE) {
      const bool both = pass->storage == DIELECTRIC_ASYMMETRIC;
      permittivity_block(pass, both ? theta : 1.0, lower, both ? upper : nullptr);
      write_halves(pass, ffile_r_matrix, lower, upper);
   }
   end_writing(ffile_r_matrix);
}

static void form_t_matrix(const _THETA_PASS *pass, double *lower, double *upper) {
   begin_writing(ffile_t_matrix);
   accumulate(pass, theta_method_theta, 1, lower, upper);
   add_circuit_terms(pass, lower, upper);
   write_halves(pass, ffile_t_matrix, lower, upper);
   end_writing(ffile_t_matrix);
}

// Symmetric storage without permittivity or member codes: every slot of R
// and of T is a x H + b x C with one C, so both come out of one pass over
// the stored blocks (the two-pass forming reads them twice); R leaves piece
// by piece, T stays in the array. The slot arithmetic is the streaming
// kernel's, so the values are bit for bit the same.
static bool forms_in_one_pass(const _THETA_PASS *pass) {
   return pass->storage == SYMMETRIC_STORAGE && !dielectric_run() && Phi_option == 0;
}

static double slot_value(double a, double h, double b, double c) {
   double x = a == 0.0 ? 0.0 : a * h;
   if (b != 0.0) x += b * c;
   return x;
}

static void form_r_and_t_in_one_pass(const _THETA_PASS *pass, double *values) {
   const double r_keep = -(1.0 - theta_method_theta), t_keep = theta_method_theta;
   begin_writing(ffile_r_matrix);
   begin_writing(ffile_t_matrix);
   rewind_past_profile(pass->stored);
   read_block(pass, values, "first stored block");
   for (int first = 0; first < pass->nnz; first += STREAM_PIECE) {
      const int m = pass->nnz - first < STREAM_PIECE ? pass->nnz - first : STREAM_PIECE;
      double   *c = pass->buffer, *h = values + first;
      read_checked(c, sizeof(double), (unsigned long)m, pass->stored, "stored matrix block");
      for (int k = 0; k < m; k++) {
         const double r = slot_value(r_keep, h[k], pass->b, c[k]);
         h[k] = slot_value(t_keep, h[k], pass->b, c[k]);
         c[k] = r;
      }
      write_values(ffile_r_matrix, c, m);
   }
   add_circuit_terms(pass, values, nullptr);
   write_values(ffile_t_matrix, values, pass->nnz);
   end_writing(ffile_r_matrix);
   end_writing(ffile_t_matrix);
}

// The linear correction matrix: c3 R (with the circuit or network R terms)
// + c2 T. Both halves of asymmetric storage when the correction keeps two.
static void hand_to_time_periodic_correction(const _THETA_PASS *pass, const double *lower,
                                             const double *upper) {
   if (!time_periodic_correction_takes_linear_matrices()) return;
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   const bool halves = pass->storage != SYMMETRIC_STORAGE;
   blocked_rewind(ffile_r_matrix);
   read_block_of(ffile_r_matrix, pass->nnz, c->matrix->matrix_lower, "R lower block");
   const double *r_upper = nullptr;
   if (halves && c->matrix->asymmetric) {
      read_block_of(ffile_r_matrix, pass->nnz, c->matrix->matrix_upper, "R upper block");
      r_upper = c->matrix->matrix_upper;
   }
   set_linear_R_matrix_to_time_periodic_correction(c, c->matrix->matrix_lower, r_upper, pass->dt);
   add_linear_T_matrix_to_time_periodic_correction(c, lower, halves ? upper : nullptr);
}

void transient_system_matrices(_FFILE *system_matrices, const _MATRIX_PROFILE *profile,
                               double *lower, double *upper, double dt) {
   _THETA_PASS pass = {system_matrices, profile->no_entries, nullptr, 1.0 / dt, theta_storage(),
                       profile, dt};
   pass.buffer = double_allocate(STREAM_PIECE, "theta-method stream piece");
   if (forms_in_one_pass(&pass)) {
      form_r_and_t_in_one_pass(&pass, lower);
   } else {
      form_r_matrix(&pass, lower, upper);
      form_t_matrix(&pass, lower, upper);
   }
   hand_to_time_periodic_correction(&pass, lower, upper);
   FREE(&pass.buffer, "theta-method stream piece");
}

// ---- the matrix-making end -------------------------------------------------

// The copy goes in pieces of a few megabytes, each read on the free threads
// and handed to the copy's own writer, which runs while the next is read.
static void copy_stored_doubles(_FFILE *stored, unsigned long count, _FFILE *to) {
   const unsigned long COPY_PIECE = 1ul << 19;
   write_behind(to);
   hold_queue_behind(to, 4 * COPY_PIECE * sizeof(double));
   double *piece = double_allocate(COPY_PIECE, "theta-method stream piece");
   for (unsigned long done = 0; done < count; done += COPY_PIECE) {
      const unsigned long left = count - done;
      const unsigned long m = left < COPY_PIECE ? left : COPY_PIECE;
      read_checked(piece, sizeof(double), m, stored, "stored block for system_t_matrix");
      blocked_write(piece, sizeof(double), m, to);
   }
   FREE(&piece, "theta-method stream piece");
}

bool t_matrix_is_stored_h() {
   return !scalar_potential_run() && calculation.AC == 0 && calculation.STEADY_CURRENT == 0 &&
          calculation.TRANSIENT == 0 && Direct_Current == 0;
}

void write_t_matrix(const double *h, unsigned long no_entries) {
   ffile_open(ffile_t_matrix, "wb");
   blocked_write(h, sizeof(double), no_entries, ffile_t_matrix);
   ffile_close(ffile_t_matrix);
}

void make_r_t_matrices() {
   // Electrostatic, conduction and thermal runs wrote their own
   // "system_t_matrix"; it must not be truncated here.
   if (scalar_potential_run() || t_matrix_is_stored_h()) return;
   // Only the entry count is needed here: the solve reads and checks the
   // profile itself.
   _FFILE *stored = ffile_system_matrices;
   ffile_open(stored, "rb");
   const unsigned long nnz = (unsigned long)skip_system_matrix_profile(stored);
   if (calculation.AC == 0) {
      ffile_open(ffile_t_matrix, "wb");
      if (calculation.STEADY_CURRENT)
         copy_stored_doubles(stored, 2 * nnz, ffile_t_matrix);
      else if (calculation.TRANSIENT == 0 || Direct_Current)
         copy_stored_doubles(stored, nnz, ffile_t_matrix);
      ffile_close(ffile_t_matrix);
   }
   ffile_close(stored);
}

// ---- conductors whose conductivity changes during the run ------------------

static int theta_rows_kind(int row, int column, int no_edges) {
   if (row < no_edges) return 0;           // edge-edge
   return column < no_edges ? 1 : 2;       // edge-potential, potential-potential
}

// Scales the packed blocks for the theta method; the potential rows with
// Phi_option are in the scaled form the stored C uses (member codes 1, 2).
static void scale_for_theta(double *K, int n, int m, double dt) {
   const double by_dt = 1.0 / dt;
   const double factor[3] = {
       Direct_Current ? 0.0 : by_dt,
       Direct_Current ? 0.0 : (Phi_option ? 1.0 : by_dt),
       Phi_option ? dt : by_dt,
   };
   for (int i = 0; i < n + m; i++)
      for (int j = 0; j <= i; j++) K[packed_position(i, j)] *= factor[theta_rows_kind(i, j, n)];
}

// Unknown maps of the element, without the edges and nodes on sliding
// faces, whose couplings the sliding block carries.
struct _FIXED_MAPS {
   _POTENTIAL *edges[MAX_V_ELEMENT_EDGES];
   _POTENTIAL *nodes[MAX_V_ELEMENT_NODES];
};

static void fixed_maps(const _V_ELEMENT *element, _FIXED_MAPS *maps) {
   const _V_ELEMENT_TYPE *type = element->type;
   for (int j = 0; j < type->no_edges; j++) {
      const _EDGE *edge = element->edges != nullptr ? element->edges[j] : nullptr;
      maps->edges[j] = edge != nullptr && edge->slide == 0 ? edge->potential : nullptr;
   }
   for (int r = 0; r < type->no_nodes; r++)
      maps->nodes[r] = element->nodes[r]->slide == 0 ? element->nodes[r]->potential : nullptr;
}

static void add_to_values(const double *K, const _V_ELEMENT *element, const _FIXED_MAPS *maps,
                          int n, int m, const _SPARSE_MATRIX *matrix, double *values) {
   add_element_matrix_to_system_matrix(K, values, matrix->profile->row_head_pointers,
                                       matrix->profile->index, maps->edges, maps->nodes,
                                       element->directions, n, m, A_EDGE, PHI_NODE);
}

// The record keeps its terms in its lower array only (its upper array may
// be R's own); asymmetric matrices get the symmetric terms in both halves.
static bool has_own_upper(const _SPARSE_MATRIX *matrix) {
   return matrix->asymmetric && matrix->matrix_upper != nullptr &&
          matrix->matrix_upper != matrix->matrix_lower;
}

static void add_to_matrix(const double *K, const _V_ELEMENT *element, const _FIXED_MAPS *maps,
                          int n, int m, _SPARSE_MATRIX *matrix, bool both_halves) {
   if (matrix == nullptr) return;
   add_to_values(K, element, maps, n, m, matrix, matrix->matrix_lower);
   if (both_halves && has_own_upper(matrix))
      add_to_values(K, element, maps, n, m, matrix, matrix->matrix_upper);
}

void add_variable_conductivity_terms(const _V_ELEMENT *element, const _LinearProperty *sigma,
                                     double dt, _SPARSE_MATRIX *t_matrix, _SPARSE_MATRIX *r_matrix,
                                     _SPARSE_MATRIX *change_record) {
   double *K = double_allocate(MAX_ELEMENT_C_MATRIX, "variable conductance matrix");
   non_linear_element_c_matrix(element, sigma, K, MAX_ELEMENT_C_MATRIX);
   const int n = element->type->no_edges, m = element_c_matrix_rows(element) - n;
   // The stored matrices carry region_multi; the terms that replace them
   // must too.
   if (region_multi != 1.0)
      for (int k = 0; k < packed_position(n + m, 0); k++) K[k] *= region_multi;
   scale_for_theta(K, n, m, dt);
   _FIXED_MAPS maps;
   fixed_maps(element, &maps);
   add_to_matrix(K, element, &maps, n, m, r_matrix, true);
   add_to_matrix(K, element, &maps, n, m, change_record, false);
   add_to_matrix(K, element, &maps, n, m, t_matrix, true);
   FREE(&K, "variable conductance matrix");
}

// R += sign x record, both halves of an asymmetric R.
static void add_record(_SPARSE_MATRIX *r_matrix, const _SPARSE_MATRIX *record, double sign) {
   const int nnz = r_matrix->no_nonzeros;
   const double *terms = record->matrix_lower;
   for (int k = 0; k < nnz; k++) r_matrix->matrix_lower[k] += sign * terms[k];
   if (has_own_upper(r_matrix) && r_matrix->matrix_upper != terms)
      for (int k = 0; k < nnz; k++) r_matrix->matrix_upper[k] += sign * terms[k];
}

void update_non_linear_r_matrix(_SPARSE_MATRIX *r_matrix, const _SPARSE_MATRIX *change_record) {
   if (r_matrix == nullptr || change_record == nullptr) return;
   add_record(r_matrix, change_record, 1.0);
}

// A temperature-dependent conductivity is brought to the element's
// temperature first; a deforming conductor changes with its shape.
static bool conductivity_varies(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *material = element->material;
   if (material == nullptr || material->sigma == nullptr) return false;
   if ((material->flags2 & MAT_TEMPERATURE_MODE) == 1u << 2) {
      get_t_depend_sigma_at_a_temp(element);
      return true;
   }
   return (material->flags & MAT_DEFORMATION) == 2u << 6;
}

void assemble_non_linear_r_matrix(_SPARSE_MATRIX *t_matrix, _SPARSE_MATRIX *r_matrix,
                                  _SPARSE_MATRIX *change_record, double dt) {
   if (scalar_potential_run() || r_matrix == nullptr) return;
   if (change_record != nullptr) {
      add_record(r_matrix, change_record, -1.0);
      clear_values(change_record->matrix_lower, change_record->no_nonzeros);
   }
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (conductivity_varies(element))
         add_variable_conductivity_terms(element, element->material->sigma, dt, t_matrix,
                                         r_matrix, change_record);
   }
}

_SPARSE_MATRIX *with_deformed_elements(_SPARSE_MATRIX *t_matrix,
                                       const _SPARSE_MATRIX *change_record) {
   if (calculation.deformed_motion == 0) return t_matrix;
   const bool static_step = calculation.TRANSIENT == 0 || Direct_Current != 0;
   assemble_deformation_t_matrix(t_matrix, static_step ? 1.0 : theta_method_theta);
   if (!static_step) update_non_linear_r_matrix(t_matrix, change_record);
   return t_matrix;
}
