// system/time_periodic_correction.cpp
// The full form of the correction and what every form shares: the record's
// vectors, the window cycle, the set-back of N_BACK and the files.
//
// The correction matrix lives on the system matrix's pattern. With a
// circuit or a network it is stored asymmetric: their step operator R
// couples a supply row to the field with -theta B^T but the field rows to
// the supply with (1 - theta) B, so N (T - R) keeps the field rows'
// coupling -B only in the upper half; a symmetric store would drop it and
// leave the field uncorrected while the current is.
#include "system/time_periodic_correction.h"

#include <cstdio>
#include <cstring>

#include "matrix/non_linear_assembly.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/circuit.h"
#include "source/network.h"
#include "system/step_rhs.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const char *const SOLUTIONS_NAME = "time_correction_solutions";
const char *const OLD_SOLUTIONS_NAME = "old_time_correction_solutions";
const char *const MATRIX_NAME = "correction_matrix";

struct _CORRECTION_FILES {
   _FFILE *solutions;       // written while the run steps
   _FFILE *matrix;          // the linear correction matrix of non-linear runs
   _FFILE *old_solutions;   // a restart's stored corrections; null when absent
   _FFILE *reader;          // post-processing
};
_CORRECTION_FILES files = {nullptr, nullptr, nullptr, nullptr};

int correction_unknowns(const _TIME_PERIODIC_CORRECTION *c) { return c->equation->no_unknowns; }

bool full_form(const _TIME_PERIODIC_CORRECTION *c) { return c->TP_EEC_OPTION == 0; }

// Non-linear materials or network elements change the matrix from step to
// step, so their share is summed over the window.
bool non_linear_run() {
   return calculation.NON_LINEAR == 1 || calculation.network_non_linear != 0;
}

bool unit_rows_wanted(const _TIME_PERIODIC_CORRECTION *c) {
   return Phi_gauge == 0 && (c->N_CORRECT_sign == 1 || calculation.rotor_motion != 0);
}

bool asymmetric_correction() { return circuit.on != 0 || network != nullptr; }

void set_coefficients(_TIME_PERIODIC_CORRECTION *c) {
   const double N = c->N_CORRECT;
   const bool   periodic = c->N_CORRECT_sign == 1;
   c->coefficients[0] = -1.0;
   c->coefficients[1] = periodic ? 1.0 : -1.0;
   c->coefficients[2] = N;
   c->coefficients[3] = periodic ? -N : 2.0 - N;
}

// The copy of the run's solver settings, with the fields a solve fills
// back at the values a new record starts with.
_CG_ITERATION *copy_solver_settings(int solver_type) {
   _CG_ITERATION *copy = static_cast<_CG_ITERATION *>(
       CALLOC(1, sizeof(_CG_ITERATION), "time_periodic_correction->cg_iteration"));
   *copy = *cg_iteration;
   copy->lhs_norm2 = 0.0;
   copy->total_iterations = 0;
   copy->update_lhs_norm = 1;
   copy->in_non_linear = 0;
   copy->norm_vector = nullptr;
   copy->periodic_initial_value = nullptr;
   copy->solver = solver_type;
   return copy;
}

_SYSTEM_EQUATION *create_correction_equation(int n, const _SPARSE_MATRIX *matrix) {
   _SYSTEM_EQUATION *e = static_cast<_SYSTEM_EQUATION *>(
       CALLOC(1, sizeof(_SYSTEM_EQUATION), "time_periodic_correction->equation"));
   e->no_unknowns = n;
   e->asymmetric = matrix != nullptr && matrix->asymmetric ? 1 : 0;
   e->solver_type = e->asymmetric ? 5 : 0;
   e->no_nonzeros = matrix != nullptr ? matrix->no_nonzeros : 0;
   return e;
}

void free_correction_equation(_SYSTEM_EQUATION **equation) {
   _SYSTEM_EQUATION *e = *equation;
   if (e == nullptr) return;
   FREE(&e->works, "time_periodic_correction->equation->works");
   FREE(&e->iwork, "time_periodic_correction->equation->iwork");
   FREE(equation, "time_periodic_correction->equation");
}

void free_correction_matrix(_SPARSE_MATRIX **matrix) {
   _SPARSE_MATRIX *m = *matrix;
   if (m == nullptr) return;
   FREE(&m->matrix_lower, "correction matrix");
   FREE(&m->matrix_upper, "correction matrix");
   FREE(&m->L, "correction matrix");
   FREE(&m->U, "correction matrix");
   FREE(&m->D, "correction matrix");
   FREE(&m->Diag, "correction matrix");
   FREE(matrix, "correction matrix");   // the pattern is the system matrix's
}

void mark_for_new_preparation(_SPARSE_MATRIX *m) {
   m->scaled = 0;
   m->preconditioned = 0;
}

// ---- files ---------------------------------------------------------------------------

void write_doubles(_FFILE *file, const double *values, int count) {
   blocked_write(values, sizeof(double), (unsigned long)count, file);
   if (fflush(file->stream) != 0) stop_write_error(file);
}

void open_solutions_file() {
   files.solutions = ffile_create(SOLUTIONS_NAME, BINARY_FILE);
   ffile_open(files.solutions, "wb");
}

// Restarts of DATA_TYPE 3 use the corrections the earlier run stored,
// when it left them.
void open_old_solutions_file() {
   if (initial_solution_type != 3 || initial_solution_no == -1) return;
   files.old_solutions = ffile_create(OLD_SOLUTIONS_NAME, BINARY_FILE);
   if (ffile_open2(files.old_solutions, "rb") == nullptr) ffile_free(&files.old_solutions);
}

// The next stored correction into p; false at a clean end of the file.
bool read_old_correction(int n, double *p) {
   if (files.old_solutions == nullptr) return false;
   const unsigned long left = bytes_left_in_file(files.old_solutions);
   if (left == 0) return false;
   read_checked(p, sizeof(double), (unsigned long)n, files.old_solutions, "correction record");
   return true;
}

int window_length(const _TIME_PERIODIC_CORRECTION *c) {
   return c->N_BACK != 0 ? c->N_CORRECT - c->N_BACK : c->N_CORRECT;
}

// The corrections of the windows the earlier run finished before the
// restart step; p keeps the last. True when the restart step is the end of
// the window whose correction p now holds.
bool restart_at_window_end = false;

void read_corrections_of_restart(_TIME_PERIODIC_CORRECTION *c, int n) {
   restart_at_window_end = false;
   if (initial_solution_no == -1) return;
   open_old_solutions_file();
   const int length = window_length(c);
   if (length <= 0) return;
   const int windows = initial_solution_no / length;
   int       read = 0;
   while (read < windows && read_old_correction(n, c->p)) read++;
   restart_at_window_end = read > 0 && read == windows && initial_solution_no % length == 0;
}

void write_linear_correction_matrix(_TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX *m = c->matrix;
   if (files.matrix == nullptr) files.matrix = ffile_create(MATRIX_NAME, BINARY_FILE);
   ffile_open(files.matrix, "w+b");
   write_doubles(files.matrix, m->matrix_lower, m->no_nonzeros);
   if (m->asymmetric) write_doubles(files.matrix, m->matrix_upper, m->no_nonzeros);
}

// ---- the pieces of a window ---------------------------------------------------------------

void copy_vector(int n, const double *from, double *to) {
   memcpy(to, from, sizeof(double) * (size_t)n);
}

// r := c0 b0 at the window start, r += c1 bN at its end; b the matrix terms
// of the step formula at x.
void add_window_end_terms(_TIME_PERIODIC_CORRECTION *c, double factor, bool start, double t,
                          double dt, double dt_segment, const double *x, double *rhs,
                          _SYSTEM_EQUATION *equation) {
   const int n = correction_unknowns(c);
   update_RHS_vector(n, x, rhs, t + dt, dt, dt_segment, equation, 1);
   for (int i = 0; i < n; i++) c->r[i] = (start ? 0.0 : c->r[i]) + factor * rhs[i];
}

void start_window(_TIME_PERIODIC_CORRECTION *c, double t, double dt, double dt_segment,
                  const double *x, double *rhs, _SYSTEM_EQUATION *equation) {
   add_window_end_terms(c, c->coefficients[0], true, t, dt, dt_segment, x, rhs, equation);
   copy_vector(correction_unknowns(c), c->p, c->previous_p);
   if (non_linear_run()) load_linear_correction_matrix(c);
   if (c->N_BACK == c->N_CORRECT) copy_vector(correction_unknowns(c), x, c->backward);
   c->step_in_window = 1;
}

double window_weight(const _TIME_PERIODIC_CORRECTION *c, int k) {
   if (k == c->N_CORRECT && c->N_CORRECT_sign == -1) return 2.0 * theta_method_theta - 1.0;
   return 1.0;
}

void write_correction(const _TIME_PERIODIC_CORRECTION *c) {
   write_doubles(files.solutions, c->p, correction_unknowns(c));
}

void print_correction_heading() {
   if (FILE *listing = listing_stream()) {
      fputs("*** TP-EEC calculation ***\n", listing);
      fflush(listing);
   }
}

// Abandons the step: the corrected field belongs to the time at which
// `backward` was kept, N_BACK + 1 steps back.
void set_time_back(const _TIME_PERIODIC_CORRECTION *c, double dt, TIME_CONTROLS *tc) {
   const int back = c->N_BACK + 1;
   tc->time -= back * dt;
   tc->step -= back;
   tc->segment_step -= back;
}

int correction_step(_TIME_PERIODIC_CORRECTION *c, double t, double dt, double dt_segment,
                    double *x, double *rhs, _SYSTEM_EQUATION *equation, TIME_CONTROLS *tc,
                    int output) {
   add_window_end_terms(c, c->coefficients[1], false, t, dt, dt_segment, x, rhs, equation);
   if (apply_nonconformal_mesh == 2 && c->matrix != nullptr)
      set_matrix_with_disconnect_variables_on_nonconformal_faces(&nonconformal_faces, c->matrix);
   print_correction_heading();
   if (non_linear_run()) mark_for_new_preparation(c->matrix);
   const int n = correction_unknowns(c);
   if (c->phi_index != nullptr && unit_rows_wanted(c))
      for (int i = 0; i < n; i++)
         if (c->phi_index[i]) c->r[i] = 0.0;
   correct_solution_in_time_periodic_correction(c, x, equation);
   if (output) write_correction(c);
   c->step_in_window = 0;
   if (c->N_BACK != 0) {
      set_time_back(c, dt, tc);
      return 1;
   }
   start_window(c, t, dt, dt_segment, x, rhs, equation);
   return 0;
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------

signed char *set_rotor_potential_index(int, int, int, const _V_ELEMENT *) {
   // Only runs with a sliding rotor have one; they stop before the time loop.
   return nullptr;
}

static bool feeds_sufcur_series(int supply) {
   for (int k = 0; k < circuit.no_series; k++) {
      const _CONNECTION_MATRIX &cm = circuit.connection_matrix;
      const double fed = cm.given == 1 ? cm.matrix[(size_t)k * circuit.no_power_supplies + supply]
                                       : (k == supply ? 1.0 : 0.0);
      if (fed != 0.0 && circuit.field_sources[k]->source_type == SUFCUR_SOURCE) return true;
   }
   return false;
}

static void mark_map(const _POTENTIAL *map, int type, int n, unsigned char *marks) {
   for (int j = 0; map != nullptr && j < map->no_variables; j++) {
      const _VARIABLE &v = map->variables[j];
      if ((type < 0 || v.type == type) && v.unknown >= 1 && v.unknown <= n)
         marks[v.unknown - 1] = 1;
   }
}

void set_correction_phi_index(_TIME_PERIODIC_CORRECTION *c, int n_unknowns, int no_nodes,
                              const _NODE *nodes) {
   FREE(&c->phi_index, "time_periodic_correction->phi_index");
   if (Phi_gauge != 0 || c->N_CORRECT_sign != 1) return;
   unsigned char *marks = static_cast<unsigned char *>(
       CALLOC((unsigned long)(n_unknowns > 0 ? n_unknowns : 1), 1,
              "time_periodic_correction->phi_index"));
   for (int i = 0; i < no_nodes; i++) mark_map(nodes[i].potential, PHI_NODE, n_unknowns, marks);
   if (circuit.on)
      for (int i = 0; i < circuit.no_power_supplies; i++)
         if (feeds_sufcur_series(i))
            mark_map(circuit.power_supplies[i].potential, -1, n_unknowns, marks);
   c->phi_index = marks;
}

_SPARSE_MATRIX *create_time_periodic_matrix(const _SPARSE_MATRIX *system_matrix) {
   _SPARSE_MATRIX *m =
       static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "correction matrix"));
   const unsigned long n = (unsigned long)system_matrix->no_unknowns;
   const unsigned long nnz = (unsigned long)system_matrix->no_nonzeros;
   m->no_unknowns = system_matrix->no_unknowns;
   m->no_nonzeros = system_matrix->no_nonzeros;
   m->allocated_nonzeros = system_matrix->no_nonzeros;
   m->asymmetric = asymmetric_correction() ? 1 : 0;
   m->scaling = cg_iteration->scaling;
   m->factorize = 1;
   m->status_flag = 1;
   m->renumbered = 1;
   m->profile = system_matrix->profile;
   m->matrix_lower = real_allocate(nnz, "correction matrix");
   m->L = real_allocate(nnz, "correction matrix");
   m->Diag = real_allocate(n, "correction matrix");
   if (m->scaling == 1) m->D = real_allocate(n, "correction matrix");
   if (m->asymmetric) {
      m->matrix_upper = real_allocate(nnz, "correction matrix");
      m->U = real_allocate(nnz, "correction matrix");
   }
   return m;
}

void set_time_periodic_correction(_SPARSE_MATRIX *system_matrix) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr) return;
   const int n = system_matrix->no_unknowns;
   c->step_in_window = 0;
   set_coefficients(c);
   c->r = real_allocate((unsigned long)n, "time_periodic_correction->r");
   c->p = real_allocate((unsigned long)n, "time_periodic_correction->p");
   c->previous_p = real_allocate((unsigned long)n, "time_periodic_correction->previous_p");
   if (c->N_BACK != 0)
      c->backward = real_allocate((unsigned long)n, "time_periodic_correction->stored_solution");
   open_solutions_file();
   c->last_norm2 = 0.0;
   c->converged = 0;
   c->no_corrections = 0;
   if (!full_form(c)) {
      c->equation = create_correction_equation(n, nullptr);
      return;
   }
   c->matrix = create_time_periodic_matrix(system_matrix);
   c->equation = create_correction_equation(n, c->matrix);
   c->cg_iteration = copy_solver_settings(c->equation->solver_type);
   read_corrections_of_restart(c, n);
}

void add_restart_time_periodic_correction(double *x) {
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr || !restart_at_window_end) return;
   for (int i = 0; i < correction_unknowns(c); i++) x[i] += c->p[i];
}

// ---- the linear correction matrix ------------------------------------------------------------

bool time_periodic_correction_takes_linear_matrices() {
   return time_periodic_correction != nullptr && full_form(time_periodic_correction) &&
          time_periodic_correction->matrix != nullptr;
}

void set_linear_R_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *c,
                                                     const double *r_values,
                                                     const double *r_upper, double dt) {
   _SPARSE_MATRIX *m = c->matrix;
   const int       nnz = m->no_nonzeros;
   if (m->matrix_lower != r_values) copy_vector(nnz, r_values, m->matrix_lower);
   const double   *upper = r_upper != nullptr ? r_upper : r_values;
   if (m->asymmetric && m->matrix_upper != upper) copy_vector(nnz, upper, m->matrix_upper);
   if (circuit.on)
      assemble_r_matrix_by_circuit(m, dt);
   else if (network != nullptr)
      assemble_r_matrix_by_network(m, dt);
   const double c3 = c->coefficients[3];
   for (int k = 0; k < nnz; k++) m->matrix_lower[k] *= c3;
   if (m->asymmetric)
      for (int k = 0; k < nnz; k++) m->matrix_upper[k] *= c3;
}

// A marked unknown gets a unit row and column: with its right-hand side
// cleared, its correction is 0 and couples to nothing.
static void set_unit_rows(const _TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX        *m = c->matrix;
   const _MATRIX_PROFILE *p = m->profile;
   for (int i = 0; i < m->no_unknowns; i++) {
      const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
      for (int s = first; s < diagonal; s++) {
         const int column = p->index[s] - 1;
         if (!c->phi_index[i] && !c->phi_index[column]) continue;
         m->matrix_lower[s] = 0.0;
         if (m->asymmetric) m->matrix_upper[s] = 0.0;
      }
      if (!c->phi_index[i]) continue;
      m->matrix_lower[diagonal] = 1.0;
      if (m->asymmetric) m->matrix_upper[diagonal] = 1.0;
   }
}

void add_linear_T_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *c,
                                                     const double *t_values,
                                                     const double *t_upper) {
   _SPARSE_MATRIX *m = c->matrix;
   const int       nnz = m->no_nonzeros;
   const double    c2 = c->coefficients[2];
   for (int k = 0; k < nnz; k++) m->matrix_lower[k] += c2 * t_values[k];
   if (m->asymmetric) {
      const double *upper = t_upper != nullptr ? t_upper : t_values;
      for (int k = 0; k < nnz; k++) m->matrix_upper[k] += c2 * upper[k];
   }
   if (c->phi_index != nullptr && unit_rows_wanted(c)) set_unit_rows(c);
   if (non_linear_run()) write_linear_correction_matrix(c);
   mark_for_new_preparation(m);
}

void load_linear_correction_matrix(_TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX *m = c->matrix;
   if (files.matrix == nullptr) return;
   blocked_rewind(files.matrix);
   read_checked(m->matrix_lower, sizeof(double), (unsigned long)m->no_nonzeros, files.matrix,
                "lower values");
   if (m->asymmetric)
      read_checked(m->matrix_upper, sizeof(double), (unsigned long)m->no_nonzeros, files.matrix,
                   "upper values");
   mark_for_new_preparation(m);
}

// ---- the steps ---------------------------------------------------------------------------

void assemble_non_linear_asymmetric_matrix_in_time_periodic_correction(
    _SPARSE_MATRIX *matrix, double *, const double *x, double w, const signed char *) {
   // Without a sliding rotor every row takes the weight w: the symmetric
   // element matrices go into both halves.
   assemble_non_linear_matrix(matrix, nullptr, x, w, 0.0);
   _SPARSE_MATRIX upper_half = *matrix;
   upper_half.matrix_lower = matrix->matrix_upper;
   assemble_non_linear_matrix(&upper_half, nullptr, x, w, 0.0);
}

void add_nonlinear_H_matrix_to_time_periodic_correction(_TIME_PERIODIC_CORRECTION *c,
                                                        int step_in_window, const double *x,
                                                        double, double) {
   if (calculation.NON_LINEAR != 1) return;
   const double w = window_weight(c, step_in_window);
   // The element matrices read the field of the global solution vector.
   double *was = solution;
   solution = const_cast<double *>(x);
   if (c->matrix->asymmetric)
      assemble_non_linear_asymmetric_matrix_in_time_periodic_correction(c->matrix, nullptr, x, w,
                                                                        c->rotor_potential_index);
   else
      assemble_non_linear_matrix(c->matrix, nullptr, x, w, 0.0);
   solution = was;
}

void correct_solution_in_time_periodic_correction(_TIME_PERIODIC_CORRECTION *c, double *x,
                                                  _SYSTEM_EQUATION *) {
   const int n = correction_unknowns(c);
   if (!read_old_correction(n, c->p)) {
      for (int i = 0; i < n; i++) c->p[i] = 0.0;
      _ICCGstatus status = {0, 0.0, false};
      sparse_matrix_solver(c->matrix, c->r, c->p, c->equation, c->cg_iteration, &status);
   }
   const double *base = c->N_BACK != 0 ? c->backward : x;
   for (int i = 0; i < n; i++) x[i] = base[i] + c->p[i];
}

int time_periodic_correction_exec(double t, double dt, double dt_segment, double *x,
                                  double *rhs, _SYSTEM_EQUATION *equation,
                                  TIME_CONTROLS *time_controls, int output) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (!full_form(c))
      return simplified_time_periodic_correction_exec(t, dt, x, rhs, equation, time_controls);
   const int k = c->step_in_window, N = c->N_CORRECT;
   if (k == 0) {
      start_window(c, t, dt, dt_segment, x, rhs, equation);
      return 0;
   }
   add_nonlinear_H_matrix_to_time_periodic_correction(c, k, x, t, dt);
   if (k == N)
      return correction_step(c, t, dt, dt_segment, x, rhs, equation, time_controls, output);
   if (c->N_BACK != 0 && k == N - c->N_BACK) copy_vector(correction_unknowns(c), x, c->backward);
   c->step_in_window = k + 1;
   return 0;
}

bool step_will_be_computed_again() {
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   return c != nullptr && c->N_BACK != 0 && c->step_in_window > c->N_CORRECT - c->N_BACK;
}

// ---- the simplified forms' shared pieces -----------------------------------------------------

// Used by the simplified forms, which write every correction.
void write_time_periodic_correction(const _TIME_PERIODIC_CORRECTION *c) { write_correction(c); }

int set_time_back_after_correction(_TIME_PERIODIC_CORRECTION *c, double dt, TIME_CONTROLS *tc) {
   set_time_back(c, dt, tc);
   return 1;
}

// ---- the end of the run and post-processing -----------------------------------------------------

void free_time_periodic_correction() {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr) return;
   free_correction_equation(&c->equation);
   FREE(&c->p, "time_periodic_correction->p");
   FREE(&c->r, "time_periodic_correction->r");
   FREE(&c->previous_p, "time_periodic_correction->previous_p");
   FREE(&c->p2, "correction->p2");
   free_correction_matrix(&c->matrix);
   FREE(&c->phi_index, "time_periodic_correction->phi_index");
   FREE(&c->cg_iteration, "time_periodic_correction->cg_iteration");
   FREE(&c->backward, "time_periodic_correction->stored_solution");
   FREE(&c->rotor_potential_index, "rotor_potential_index");
   free_polynominal_correspondence(c);
   ffile_free(&files.matrix);
   ffile_free(&files.solutions);
   ffile_free(&files.old_solutions);
   restart_at_window_end = false;
   c->step_in_window = 0;
}

static bool open_reader() {
   if (files.reader != nullptr) return true;
   files.reader = ffile_create(SOLUTIONS_NAME, BINARY_FILE);
   if (ffile_open2(files.reader, "rb") != nullptr) return true;
   ffile_free(&files.reader);
   return false;
}

int add_time_periodic_correction_record(int record, int n, double *x) {
   if (record < 0 || n <= 0 || !open_reader()) return 0;
   const unsigned long record_bytes = sizeof(double) * (unsigned long)n;
   blocked_rewind(files.reader);
   const unsigned long size = bytes_left_in_file(files.reader);
   const unsigned long start = record_bytes * (unsigned long)record;
   if (start >= size) return 0;
   if (size - start < record_bytes)
      stop_damaged_file(SOLUTIONS_NAME, "correction record cut short");
   blocked_fseek(files.reader, (long)start, SEEK_SET);
   double *p = real_allocate((unsigned long)n, "stored correction");
   read_checked(p, sizeof(double), (unsigned long)n, files.reader, "correction record");
   for (int i = 0; i < n; i++) x[i] += p[i];
   FREE(&p, "stored correction");
   return 1;
}

int read_time_periodic_correrction(int n, int count, double **vectors) {
   if (count < 1 || !open_reader()) return 0;
   const unsigned long left = bytes_left_in_file(files.reader);
   if (left == 0) return 0;
   if (left < sizeof(double) * (unsigned long)n)
      stop_damaged_file(SOLUTIONS_NAME, "correction record cut short");
   double *p = vectors[count - 1];
   read_checked(p, sizeof(double), (unsigned long)n, files.reader, "correction record");
   for (int v = 0; v < count - 1; v++)
      for (int i = 0; i < n; i++) vectors[v][i] += p[i];
   return 1;
}

void close_time_periodic_correction_reader() { ffile_free(&files.reader); }
