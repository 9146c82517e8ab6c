// solver/system_equation.cpp
// The R matrix asks for its own values with the failing allocation: when
// memory is short it shares the T matrix's values and both are read anew
// from their files at every use. Which arrays a record owns is told by
// comparing its pointers with those of the record it was copied from.
#include "solver/system_equation.h"

#include <cstdio>
#include <cstring>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/sliding_faces.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

int solver_work_vectors(int solver_type, int gcr_k) {
   switch (solver_type) {
      case 0: case 1: case 3: case 4: case 5: return 7;
      case 2: case 8: return 5;
      case 6: case 12: case 13: return 8;
      case 7: return 14;
      case 9: return 2 * gcr_k + 3;
      case 14: return 9;
      default: return 0;
   }
}

void stop_no_solver_for_type(int setting, int solver_type, int complex_values, int asymmetric) {
   error_message("*** SOLVER %d has no solver for %s %s matrices (solver type %d). Job stops.\n",
                 setting, complex_values ? "complex" : "real",
                 asymmetric ? "asymmetric" : "symmetric", solver_type);
   EXIT(1);
}

static void map_solver_setting(_SYSTEM_EQUATION *e) {
   const int setting = cg_iteration->solver;
   const int type = final_solver_code(setting, e->asymmetric);
   if (e->asymmetric && setting == 4) cg_iteration->gcr_k = 10;
   // The control input refuses such settings already; a setting that slips
   // through would otherwise leave every solve with its start vector.
   if (!solver_runs_a_method(type, e->complex, e->asymmetric))
      stop_no_solver_for_type(setting, type, e->complex, e->asymmetric);
   cg_iteration->solver = type;
   e->solver_type = type;
}

static void read_pattern(_SPARSE_MATRIX *t_matrix, int no_unknowns) {
   blocked_rewind(ffile_system_matrices);
   _MATRIX_PROFILE *profile = read_matrix_profile(ffile_system_matrices, t_matrix->profile);
   // Every vector of the equation has n entries: a pattern of other rows
   // would send the kernels past them.
   if (profile->no_rows != no_unknowns)
      stop_damaged_file(ffile_system_matrices->name, "profile rows differ from the unknowns");
   t_matrix->no_unknowns = profile->no_rows;
   t_matrix->no_nonzeros = profile->no_entries;
   set_numbers_elements_in_rows_without_diagonal(profile);
}

static _SPARSE_MATRIX *copy_of_record(const _SPARSE_MATRIX *from, const char *label) {
   _SPARSE_MATRIX *copy = static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), label));
   *copy = *from;
   return copy;
}

// The R matrix copies T's record and asks for values of its own; without
// them it keeps T's and the equation falls back to reading both anew.
static void create_r_matrices(_SYSTEM_EQUATION *e) {
   const _SPARSE_MATRIX *t = e->t_matrix;
   const unsigned long nnz = e->no_nonzeros;
   _SPARSE_MATRIX *r = copy_of_record(t, "system_equation->r_matrix");
   e->r_matrix = r;
   e->r_matrix_shared = 0;
   if (double *lower = static_cast<double *>(IF_CALLOC(nnz, sizeof(double), "r_matrix->matrix_lower")))
      r->matrix_lower = lower;
   else
      e->r_matrix_shared = 1;
   if (e->asymmetric) {
      if (double *upper = static_cast<double *>(IF_CALLOC(nnz, sizeof(double), "r_matrix->matrix_upper")))
         r->matrix_upper = upper;
      else
         e->r_matrix_shared = 1;
   }
   // Said, as the steps then take longer.
   if (e->r_matrix_shared != 0)
      if (FILE *check = check_stream())
         fputs("*** warning *** no memory for the values of the R matrix: it shares those of the "
               "T matrix, and both are read anew at every use.\n",
               check);
   // Conductances that follow the temperature or the shape of a deforming
   // mesh are kept in a change record beside R.
   if (calculation.TEMP_DEPEND || calculation.deformed_motion) {
      _SPARSE_MATRIX *rn = copy_of_record(r, "system_equation->r_matrix_nonlinear");
      rn->matrix_lower = real_allocate(nnz, "r_matrix_nonlinear->matrix_lower");
      e->r_matrix_nonlinear = rn;
      if (rn->matrix_upper != nullptr) {
         e->r_matrix_shared = 0;
      } else {
         e->r_matrix_shared = 1;
         rn->matrix_upper = r->matrix_upper;
      }
   }
}

_SYSTEM_EQUATION *system_equation_create(int no_unknowns, int no_nonzeros) {
   _SYSTEM_EQUATION *e =
       static_cast<_SYSTEM_EQUATION *>(CALLOC(1, sizeof(_SYSTEM_EQUATION), "system_equation"));
   e->asymmetric = matrix_asymmetry;
   e->complex = calculation.AC != 0 ? 1 : 0;
   map_solver_setting(e);
   // Rotor runs: the face unknowns' rows follow in the same arrays, with
   // room for half as many entries again as the first position needs.
   const int no_added = calculation.rotor_motion ? sliding_faces.no_sliding_unknowns : 0;
   const int added_room =
       calculation.rotor_motion ? sliding_faces.matrix_length + sliding_faces.matrix_length / 2 : 0;
   e->no_unknowns = no_unknowns + no_added;
   e->no_nonzeros = no_nonzeros + added_room;
   e->t_matrix = sparse_matrix_create(e->no_unknowns, e->no_nonzeros, e);
   read_pattern(e->t_matrix, no_unknowns);
   if (calculation.rotor_motion)
      e->t_matrix->next = static_cast<_SPARSE_MATRIX *>(
          CALLOC(1, sizeof(_SPARSE_MATRIX), "sparse_matrix->next"));
   if (calculation.NON_LINEAR == 1 || calculation.NON_LINEAR == 2)
      e->t_matrix_nonlinear = copy_of_record(e->t_matrix, "system_equation->t_matrix_nonlinear");
   if (calculation.TRANSIENT == 1 && !Direct_Current) create_r_matrices(e);
   const unsigned long k = e->complex ? 2 : 1;
   e->solution = real_allocate(k * (unsigned long)e->no_unknowns, "system_equation->solution");
   system_equation_work_allocate(e);
   e->RHS = real_allocate(k * (unsigned long)e->no_unknowns, "system_equation->RHS");
   return e;
}

void system_equation_work_allocate(_SYSTEM_EQUATION *equation) {
   if (equation->works != nullptr) return;
   const unsigned long k = equation->complex ? 2 : 1, n = equation->no_unknowns;
   const int gcr_k = cg_iteration ? cg_iteration->gcr_k : 10;
   const unsigned long w = solver_work_vectors(equation->solver_type, gcr_k);
   equation->works = static_cast<double *>(
       CALLOC_ON_THREADS(k * n * w, sizeof(double), numthreads, "sparse_matrix->works"));
   equation->iwork = int_allocate(k * (n + 1), "sparse_matrix->iwork");
}

// A copied record owns only the value arrays that differ from its source's.
static void free_copied_record(_SPARSE_MATRIX **record, const _SPARSE_MATRIX *source,
                               const char *record_label, const char *values_label) {
   _SPARSE_MATRIX *r = *record;
   if (r == nullptr) return;
   if (r->matrix_lower != source->matrix_lower) FREE(&r->matrix_lower, values_label);
   if (r->matrix_upper != source->matrix_upper) FREE(&r->matrix_upper, values_label);
   FREE(record, record_label);
}

void system_equation_free(_SYSTEM_EQUATION **equation) {
   _SYSTEM_EQUATION *e = *equation;
   if (e == nullptr) return;
   FREE(&e->solution, "system_equation->solution");
   FREE(&e->RHS, "system_equation->RHS");
   FREE(&e->works, "system_equation->works");
   FREE(&e->iwork, "system_equation->iwork");
   if (e->r_matrix_nonlinear != nullptr)
      free_copied_record(&e->r_matrix_nonlinear, e->r_matrix, "system_equation->r_matrix_nonlinear",
                         "r_matrix_nonlinear->matrix_lower");
   if (e->r_matrix != nullptr)
      free_copied_record(&e->r_matrix, e->t_matrix, "system_equation->r_matrix",
                         " system_equation->r_matrix->matrix_lower");
   FREE(&e->t_matrix_nonlinear, "system_equation->t_matrix_nonlinear");
   free_sparse_matrix(&e->t_matrix);
   FREE(equation, "system_equation");
}

void copy_to_double(int n, const double *from, double *to) {
   if (n <= 0) return;
   memcpy(to, from, sizeof(double) * (size_t)n);
}

void zero_clear_sliding_part(int n, double *vector) {
   if (!calculation.rotor_motion) return;
   for (int i = n; i < n + sliding_faces.no_sliding_unknowns; i++) vector[i] = 0.0;
}

void print_no_iterations() {
   FILE *out = ffile_print_out->stream;
   fprintf(out, "**** Total number of ICCG interations:      %d *********\n",
           cg_iteration->total_iterations);
   if (calculation.NON_LINEAR == 1 || calculation.NON_LINEAR == 2 ||
       calculation.iterate_non_linear == 1)
      fprintf(out, "**** Total number of nonlinear interations: %d *********\n",
              non_linear_iteration->total_iterations);
   fputs("\n", out);
}
