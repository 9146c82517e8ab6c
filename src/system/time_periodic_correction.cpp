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
//
// Rotor-mesh runs: the correction unknowns include the sliding-face
// unknowns, whose couplings change with the rotor's position. The matrix
// keeps a pattern of its own (the system's rows, then the face rows), and
// the face couplings of every position of the window are summed by entry
// and laid out as the face rows at the window's end. In an anti-periodic
// run the rotor's own unknowns repeat after the window (the rotor has
// turned on with the field) while the stator's change sign: x(0) = D x(N),
// D the relation's sign of each unknown. A step from position k - 1 to k
// solves T(k) x(k) = R(k - 1) x(k - 1) + f, the face couplings S of its
// end in T (theta S(k)) and of its start in R (-(1 - theta) S(k - 1)).
// Summing the window's steps with every x(k) + p and x(0) replaced by
// D (x(N) + p) gives
//    (sum_1^N T(k) - sum_1^(N-1) R(k) - R(0) D) p = R(0) (D x(N) - x(0)):
// the face couplings weigh 1 at the inner positions, theta at the window's
// end and (1 - theta) D at its start, D taken on the column's side. With
// theta 1 the window's start drops out and the matrix stays symmetric;
// with another theta an anti-periodic one is not (a rotor row meets a face
// column with the face's sign). The right-hand side loses its part along
// the gradients the matrix annihilates before the solve
// (time_periodic_gradients.cpp).
#include "system/time_periodic_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "element/element_types.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/network.h"
#include "motion/motion.h"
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

bool rotor_run() { return calculation.rotor_motion != 0; }

bool anti_periodic_rotor_run(const _TIME_PERIODIC_CORRECTION *c) {
   return rotor_run() && c->N_CORRECT_sign == -1;
}

bool unit_rows_wanted(const _TIME_PERIODIC_CORRECTION *c) {
   return Phi_gauge == 0 && (c->N_CORRECT_sign == 1 || rotor_run());
}

// The rotor rows of an anti-periodic run take other weights than the rows
// they couple with, yet with the fully implicit step (theta 1) their matrix
// stays symmetric: R holds no H, which alone crosses from the rotor to the
// stator (through the face). Symmetric matters: the matrix is singular
// (the gradients where no conductivity term is left), which
// incomplete-Cholesky conjugate gradients bear better than the asymmetric
// solver. With another theta the window-start couplings across the face
// take the column's sign: the matrix is asymmetric.
bool asymmetric_correction(const _TIME_PERIODIC_CORRECTION *c) {
   return circuit.on != 0 || network != nullptr ||
          (anti_periodic_rotor_run(c) && theta_method_theta != 1.0);
}

// A row that follows the periodic relation in an anti-periodic run.
bool periodic_row(const _TIME_PERIODIC_CORRECTION *c, int i) {
   return anti_periodic_rotor_run(c) && c->rotor_potential_index != nullptr &&
          c->rotor_potential_index[i] != 0;
}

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
   // The matrix of an anti-periodic rotor stepped with theta other than 1 is
   // singular and asymmetric: bi-conjugate gradients lose the tolerance they
   // reach on it (their residual grows again), GPBiCG keeps it.
   e->solver_type = !e->asymmetric ? 0 : circuit.on != 0 || network != nullptr ? 5 : 7;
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
   // Without a rotor the pattern is the system matrix's.
   if (rotor_run()) free_matrix_profile(&m->profile);
   FREE(matrix, "correction matrix");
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

// The matrix changes within a window (summed non-linear terms, the face
// rows of a rotor): its linear part is kept on file and read back at every
// window start.
bool reloads_linear_matrix() { return non_linear_run() || rotor_run(); }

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

// ---- the sliding block of rotor runs ----------------------------------------------------

// A face coupling of one position: row >= column, both from 1; the pair
// couples both ways with the one value.
struct _FACE_COUPLING {
   int    row, column;
   double value;
};

// The face couplings of the window's positions, summed by entry: key
// (row, column) from 1, row >= column; first the row's entry, second the
// column's (they differ at the window's start when the two unknowns follow
// different relations).
struct _WINDOW_BLOCK {
   int    n_main = 0;         // rows of the matrix proper
   int    main_entries = 0;   // its entries
   double w = 1.0;            // the weight of the present position
   bool   window_start = false;   // the position x(0) stands at: w times the column's sign
   const _TIME_PERIODIC_CORRECTION *correction = nullptr;
   std::unordered_map<unsigned long long, std::pair<double, double>> sums;
   // The window start's couplings, for its share of the right-hand side at
   // the window's end (kept only with theta other than 1).
   std::vector<_FACE_COUPLING> start_couplings;
};
_WINDOW_BLOCK window_block;

// What the air's part of a correction is made anew from (below).
struct _AIR_PART {
   std::vector<double> r;           // R's values of the matrix proper (lower, then upper)
   std::vector<double> h;           // H = T - R, the same layout
   std::vector<char>   algebraic;   // per unknown: no conductivity in its row
   std::vector<_FACE_COUPLING> end_couplings;   // the window end's face couplings
};
_AIR_PART air_part;

int main_rows(const _SPARSE_MATRIX *m) { return rotor_run() ? window_block.n_main : m->no_unknowns; }

unsigned long long entry_key(int row, int column) {
   return ((unsigned long long)(unsigned)row << 32) | (unsigned)column;
}

// The sign the relation gives an unknown (from 0) after a window: -1 for
// the stator's and the face's of an anti-periodic run, else 1.
double relation_sign(const _TIME_PERIODIC_CORRECTION *c, int i) {
   return c->N_CORRECT_sign == 1 || periodic_row(c, i) ? 1.0 : -1.0;
}

void add_to_window_block(void *context, int row, int column, double value) {
   _WINDOW_BLOCK *b = static_cast<_WINDOW_BLOCK *>(context);
   std::pair<double, double> &sum = b->sums[entry_key(row, column)];
   if (!b->window_start) {
      sum.first += b->w * value;
      sum.second += b->w * value;
      return;
   }
   sum.first += b->w * relation_sign(b->correction, column - 1) * value;
   sum.second += b->w * relation_sign(b->correction, row - 1) * value;
   b->start_couplings.push_back({row, column, value});
}

// The face rows leave the pattern until the window's end lays them out.
void clear_window_block(_SPARSE_MATRIX *m) {
   window_block.sums.clear();
   window_block.start_couplings.clear();
   _MATRIX_PROFILE *p = m->profile;
   for (int i = window_block.n_main; i < m->no_unknowns; i++) {
      p->row_head_pointers[i + 1] = window_block.main_entries;
      p->no_elements_in_rows[i] = 0;
   }
   p->no_rows = window_block.n_main;
}

double *grown_values(double *values, unsigned long count) {
   if (values == nullptr) return nullptr;
   return static_cast<double *>(REALLOC(values, count * sizeof(double), "correction matrix"));
}

void reserve_correction_entries(_SPARSE_MATRIX *m, long entries) {
   if (entries <= m->allocated_nonzeros) return;
   const unsigned long want = (unsigned long)entries + (unsigned long)entries / 2;
   if (want > (unsigned long)INT32_MAX) {
      error_message("*** the sliding block of the time-periodic correction needs %ld entries. "
                    "Job is stopped.\n",
                    entries);
      EXIT(1);
   }
   m->profile->index =
       static_cast<int *>(REALLOC(m->profile->index, want * sizeof(int), "prof->index"));
   m->matrix_lower = grown_values(m->matrix_lower, want);
   m->matrix_upper = grown_values(m->matrix_upper, want);
   m->L = grown_values(m->L, want);
   m->U = grown_values(m->U, want);
   m->allocated_nonzeros = (int)want;
   if (FILE *check = check_stream()) fputs("*** Realloc sliding_matrix_profile_index ***\n", check);
}

typedef std::vector<std::pair<int, std::pair<double, double>>> _BLOCK_ROW;

// The window's sums as face rows, columns ascending, diagonal last.
std::vector<_BLOCK_ROW> window_block_rows(int n) {
   const int n_main = window_block.n_main;
   std::vector<_BLOCK_ROW> rows((size_t)(n - n_main));
   for (const auto &e : window_block.sums) {
      const int row = (int)(e.first >> 32), column = (int)(e.first & 0xffffffffu);
      if (row > n_main && row <= n) rows[(size_t)(row - n_main - 1)].push_back({column, e.second});
   }
   for (size_t r = 0; r < rows.size(); r++) {
      _BLOCK_ROW &row = rows[r];
      std::sort(row.begin(), row.end(),
                [](const _BLOCK_ROW::value_type &a, const _BLOCK_ROW::value_type &b) {
                   return a.first < b.first;
                });
      const int unknown = n_main + (int)r + 1;
      if (row.empty() || row.back().first != unknown) row.push_back({unknown, {0.0, 0.0}});
   }
   return rows;
}

// The face rows after the rows of the matrix proper. A face unknown that no
// position of the window reached keeps a unit diagonal and a zero
// right-hand side: its correction is 0.
void lay_out_window_block(_TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX *m = c->matrix;
   const int       n = m->no_unknowns, n_main = window_block.n_main;
   const std::vector<_BLOCK_ROW> rows = window_block_rows(n);
   long entries = window_block.main_entries;
   for (const _BLOCK_ROW &row : rows) entries += (long)row.size();
   reserve_correction_entries(m, entries);
   _MATRIX_PROFILE *p = m->profile;
   int slot = window_block.main_entries;
   for (size_t r = 0; r < rows.size(); r++) {
      const int i = n_main + (int)r;
      p->row_head_pointers[i] = slot;
      p->no_elements_in_rows[i] = (int)rows[r].size() - 1;
      for (const auto &entry : rows[r]) {
         p->index[slot] = entry.first;
         m->matrix_lower[slot] = entry.second.first;
         if (m->asymmetric) m->matrix_upper[slot] = entry.second.second;
         slot++;
      }
      if (m->matrix_lower[slot - 1] != 0.0) continue;
      m->matrix_lower[slot - 1] = 1.0;
      if (m->asymmetric) m->matrix_upper[slot - 1] = 1.0;
      c->r[i] = 0.0;
   }
   p->row_head_pointers[n] = slot;
   p->no_rows = n;
   mark_for_new_preparation(m);
}

double window_weight(const _TIME_PERIODIC_CORRECTION *c, int k) {
   if (k == c->N_CORRECT && c->N_CORRECT_sign == -1) return 2.0 * theta_method_theta - 1.0;
   return 1.0;
}

// The face couplings at the rotor's present binding (that of the solution
// x(k) the step starts from): weight 1 inside the window, theta at its end
// (T's share alone), (1 - theta) D at its start (R's, taken by x(0) =
// D x(N)), which the fully implicit step does without.
void add_sliding_block_of_step(_TIME_PERIODIC_CORRECTION *c, int k) {
   if (!rotor_run() || c->matrix == nullptr) return;
   if (k == 0 && theta_method_theta == 1.0) return;
   window_block.correction = c;
   window_block.window_start = k == 0;
   window_block.w = k == 0 ? 1.0 - theta_method_theta
                           : k == c->N_CORRECT ? theta_method_theta : 1.0;
   visit_sliding_face_couplings(window_block.n_main, 1.0, add_to_window_block, &window_block);
}

// y += S x over couplings of one position.
void add_face_product(const std::vector<_FACE_COUPLING> &couplings, const double *x, double *y) {
   for (const _FACE_COUPLING &e : couplings) {
      y[e.row - 1] += e.value * x[e.column - 1];
      if (e.row != e.column) y[e.column - 1] += e.value * x[e.row - 1];
   }
}

void collect_coupling(void *context, int row, int column, double value) {
   static_cast<std::vector<_FACE_COUPLING> *>(context)->push_back({row, column, value});
}

// The window end's right-hand side took D R(N) x(N); the equation wants
// R(0) D x(N). Their face parts differ by (1 - theta) (D S(N) x(N) -
// S(0) D x(N)), added to r here (nothing with theta 1).
void add_face_terms_of_window_start(_TIME_PERIODIC_CORRECTION *c, const double *x) {
   if (!rotor_run() || theta_method_theta == 1.0) return;
   const int n = correction_unknowns(c);
   std::vector<_FACE_COUPLING> &end_couplings = air_part.end_couplings;
   end_couplings.clear();
   visit_sliding_face_couplings(window_block.n_main, 1.0, collect_coupling, &end_couplings);
   std::vector<double> signed_x((size_t)n), end_product((size_t)n, 0.0), start_product((size_t)n, 0.0);
   for (int i = 0; i < n; i++) signed_x[(size_t)i] = relation_sign(c, i) * x[i];
   add_face_product(end_couplings, x, end_product.data());
   add_face_product(window_block.start_couplings, signed_x.data(), start_product.data());
   const double w = 1.0 - theta_method_theta;
   for (int i = 0; i < n; i++)
      c->r[i] += w * (relation_sign(c, i) * end_product[(size_t)i] - start_product[(size_t)i]);
}

// ---- the air's part of a correction with theta other than 1 ------------------------------

// A step with theta other than 1 ties the unknowns without conductivity
// (air, the face) only through theta H x(k) + (1 - theta) H x(k - 1): a
// part of x(k) that breaks H x = f there is handed on with the factor
// -(1 - theta) / theta, never damped with theta 0.5. The window's sum asks
// the air's equation of the correction only summed over the rotor's
// positions, and a correction that breaks it at the window end's position
// rings on. So the correction's air part is made anew from its
// conductors' part at that position: H(N)_aa p_a = -H(N)_ac p_c.
bool air_part_made_anew(const _TIME_PERIODIC_CORRECTION *c) {
   return rotor_run() && theta_method_theta != 1.0 && full_form(c) && c->matrix != nullptr;
}

void keep_linear_R(const _SPARSE_MATRIX *m) {
   const size_t nnz = (size_t)m->no_nonzeros;
   air_part.r.assign(m->matrix_lower, m->matrix_lower + nnz);
   if (m->asymmetric) air_part.r.insert(air_part.r.end(), m->matrix_upper, m->matrix_upper + nnz);
}

// H and the rows without conductivity (C / dt = (1 - theta) T + theta R
// vanishes to rounding in every slot of the row and of its column).
void keep_linear_H(const _TIME_PERIODIC_CORRECTION *c, const double *t_values,
                   const double *t_upper) {
   const _SPARSE_MATRIX  *m = c->matrix;
   const _MATRIX_PROFILE *p = m->profile;
   const size_t           nnz = (size_t)m->no_nonzeros;
   const double           theta = theta_method_theta;
   air_part.h.assign(air_part.r.size(), 0.0);
   air_part.algebraic.assign((size_t)m->no_unknowns, 1);
   for (size_t half = 0; half * nnz < air_part.r.size(); half++) {
      const double *t = half == 0 || t_upper == nullptr ? t_values : t_upper;
      for (int i = 0; i < main_rows(m); i++)
         for (int s = p->row_head_pointers[i]; s < p->row_head_pointers[i + 1]; s++) {
            const double ts = t[s], rs = air_part.r[half * nnz + (size_t)s];
            air_part.h[half * nnz + (size_t)s] = ts - rs;
            const double conductance = (1.0 - theta) * ts + theta * rs;
            if (std::fabs(conductance) <= 1e-10 * (std::fabs(ts) + std::fabs(rs))) continue;
            air_part.algebraic[(size_t)i] = 0;
            air_part.algebraic[(size_t)p->index[s] - 1] = 0;
         }
   }
   if (c->phi_index != nullptr)
      for (int i = 0; i < main_rows(m); i++)
         if (c->phi_index[i]) air_part.algebraic[(size_t)i] = 0;
}

// The matrix H(N) restricted to the air's rows and columns (a unit row
// elsewhere) into m's values, and its right-hand side from p.
void set_air_system(_TIME_PERIODIC_CORRECTION *c, const double *p_in, double *b) {
   _SPARSE_MATRIX        *m = c->matrix;
   const _MATRIX_PROFILE *pr = m->profile;
   const int              n = m->no_unknowns, nnz = m->no_nonzeros;
   const std::vector<char> &a = air_part.algebraic;
   for (int i = 0; i < n; i++) b[i] = a[(size_t)i] ? 0.0 : p_in[i];
   // couples i's row with j's column: the value goes to the matrix or, from
   // a fixed column into an air row, to the right-hand side
   const auto couple = [&](int i, int j, double value, double *lower, double *upper) {
      if (a[(size_t)i] && a[(size_t)j]) {
         if (lower != nullptr) *lower += value;
         if (upper != nullptr) *upper += value;
         return;
      }
      if (a[(size_t)i] && !a[(size_t)j]) b[i] -= value * p_in[j];
      if (a[(size_t)j] && !a[(size_t)i] && i != j) b[j] -= value * p_in[i];
   };
   for (int s = 0; s < pr->row_head_pointers[n]; s++) {
      m->matrix_lower[s] = 0.0;
      if (m->asymmetric) m->matrix_upper[s] = 0.0;
   }
   const bool halves = air_part.h.size() > (size_t)nnz;
   for (int i = 0; i < main_rows(m); i++)
      for (int s = pr->row_head_pointers[i]; s < pr->row_head_pointers[i + 1]; s++) {
         const int    j = pr->index[s] - 1;
         const double lower = air_part.h[(size_t)s];
         const double upper = halves ? air_part.h[(size_t)(nnz + s)] : lower;
         if (a[(size_t)i] && a[(size_t)j]) {
            m->matrix_lower[s] = lower;
            if (m->asymmetric) m->matrix_upper[s] = upper;
            continue;
         }
         if (a[(size_t)i] && !a[(size_t)j]) b[i] -= lower * p_in[j];
         if (a[(size_t)j] && !a[(size_t)i] && i != j) b[j] -= upper * p_in[i];
      }
   for (const _FACE_COUPLING &e : air_part.end_couplings) {
      const int slot = inline_symmetric_slot(pr, e.row, e.column);
      couple(e.row - 1, e.column - 1, e.value, &m->matrix_lower[slot],
             m->asymmetric ? &m->matrix_upper[slot] : nullptr);
   }
   for (int i = 0; i < n; i++) {
      const int diagonal = pr->row_head_pointers[i + 1] - 1;
      if (a[(size_t)i] && m->matrix_lower[diagonal] != 0.0) continue;
      m->matrix_lower[diagonal] = 1.0;
      if (m->asymmetric) m->matrix_upper[diagonal] = 1.0;
      if (a[(size_t)i]) b[i] = 0.0;
   }
   mark_for_new_preparation(m);
}

// The air's rows of the right-hand side, -(1 - theta) H(0) (D x(N) - x(0))
// less the sources, vanish for states that keep H x = f in the air (as
// with theta 1, where R holds no H). What they hold is the part of the
// window's ends that breaks it, which the steps hand on undamped with
// theta 0.5 and which an anti-periodic relation doubles: it is no error
// of the conductors' field and is left out.
void drop_air_rows(double *r) {
   for (size_t i = 0; i < air_part.algebraic.size(); i++)
      if (air_part.algebraic[i]) r[i] = 0.0;
}

// The correction's air part made anew from its conductors' part.
void remake_air_part(_TIME_PERIODIC_CORRECTION *c) {
   const int           n = correction_unknowns(c);
   std::vector<double> p_in(c->p, c->p + n), b((size_t)n);
   set_air_system(c, p_in.data(), b.data());
   remove_gradient_part_of_correction_rhs(c->matrix, b.data());
   for (int i = 0; i < n; i++) c->p[i] = p_in[(size_t)i];
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(c->matrix, b.data(), c->p, c->equation, c->cg_iteration, &status);
}

// ---- the window ends ----------------------------------------------------------------------

// r := c0 b0 at the window start, r += c1 bN at its end; b the matrix terms
// of the step formula at x. Periodic rows of an anti-periodic run take
// their window end with the periodic sign.
void add_window_end_terms(_TIME_PERIODIC_CORRECTION *c, double factor, bool start, double t,
                          double dt, double dt_segment, const double *x, double *rhs,
                          _SYSTEM_EQUATION *equation) {
   const int n = correction_unknowns(c);
   update_RHS_vector(n, x, rhs, t + dt, dt, dt_segment, equation, 1);
   for (int i = 0; i < n; i++) {
      const double f = !start && periodic_row(c, i) ? -factor : factor;
      c->r[i] = (start ? 0.0 : c->r[i]) + f * rhs[i];
   }
}

void start_window(_TIME_PERIODIC_CORRECTION *c, double t, double dt, double dt_segment,
                  const double *x, double *rhs, _SYSTEM_EQUATION *equation) {
   add_window_end_terms(c, c->coefficients[0], true, t, dt, dt_segment, x, rhs, equation);
   copy_vector(correction_unknowns(c), c->p, c->previous_p);
   if (rotor_run() && c->matrix != nullptr) {
      clear_window_block(c->matrix);
      add_sliding_block_of_step(c, 0);
   }
   if (reloads_linear_matrix()) load_linear_correction_matrix(c);
   if (c->N_BACK == c->N_CORRECT) copy_vector(correction_unknowns(c), x, c->backward);
   c->step_in_window = 1;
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

// The system equation of the step in hand, for a set-back of a rotor run.
_SYSTEM_EQUATION *equation_of_step = nullptr;

// Abandons the step: the corrected field belongs to the time at which
// `backward` was kept, N_BACK + 1 steps back. A rotor goes back with it,
// and the face couplings are bound at its earlier position.
void set_time_back(const _TIME_PERIODIC_CORRECTION *c, double dt, TIME_CONTROLS *tc) {
   const int back = c->N_BACK + 1;
   tc->time -= back * dt;
   tc->step -= back;
   tc->segment_step -= back;
   if (!rotor_run() || equation_of_step == nullptr) return;
   moved_position(tc->time);
   set_sliding_matrix(equation_of_step->t_matrix, equation_of_step->r_matrix, no_unknowns,
                      theta_method_theta, false);
}

int correction_step(_TIME_PERIODIC_CORRECTION *c, double t, double dt, double dt_segment,
                    double *x, double *rhs, _SYSTEM_EQUATION *equation, TIME_CONTROLS *tc,
                    int output) {
   add_window_end_terms(c, c->coefficients[1], false, t, dt, dt_segment, x, rhs, equation);
   if (rotor_run()) {
      add_face_terms_of_window_start(c, x);
      lay_out_window_block(c);
   }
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

// A step with theta other than 1 hands the part of the air's field that
// breaks H x = f on with the factor a = -(1 - theta) / theta; over a
// window it comes back as a^N. When that comes back against the relation
// (its sign times a^N well below 0: theta near 0.5 with an anti-periodic
// window of even length), the window's ends disagree by about twice that
// part wherever the step solves leave it, and the correction chases it:
// an anti-periodic copper machine at theta 0.5 stays 10 % off the settled
// torque after three periods, 2.6 % at theta 0.51, 0.2 % at theta 0.55.
static bool air_part_returns_against_relation(const _TIME_PERIODIC_CORRECTION *c) {
   const double a = -(1.0 - theta_method_theta) / theta_method_theta;
   // Below theta 0.5 the part grows from step to step.
   return a < -1.0 || c->N_CORRECT_sign * std::pow(a, c->N_CORRECT) < -0.1;
}

void check_time_periodic_correction_combination() {
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr || !rotor_run()) return;
   if (theta_method_theta != 1.0 && (!full_form(c) || air_part_returns_against_relation(c))) {
      char theta[80], second[80];
      snprintf(theta, sizeof theta, "THETA %g with rotor meshes (MOTION 2)", theta_method_theta);
      if (full_form(c))
         snprintf(second, sizeof second, "N_CORRECT %d", c->N_CORRECT * c->N_CORRECT_sign);
      else
         snprintf(second, sizeof second, "TP_EEC_OPTION %d", c->TP_EEC_OPTION);
      stop_combination(theta, second);
   }
   if (full_form(c) && calculation.NON_LINEAR != 0)
      stop_combination("NON_LINEAR 1 with rotor meshes (MOTION 2)", "TP_EEC");
}

static void mark_variables(const _POTENTIAL *map, int type, int n, signed char *marks,
                           signed char mark) {
   for (int j = 0; map != nullptr && j < map->no_variables; j++) {
      const _VARIABLE &v = map->variables[j];
      if ((type < 0 || v.type == type) && v.unknown >= 1 && v.unknown <= n) marks[v.unknown - 1] = mark;
   }
}

// The current unknowns of the circuit's supplies, or of the network's
// elements (and the charge of a capacitor), on the rotor side.
static void mark_rotor_side_supplies(int n, signed char *marks) {
   if (circuit.on) {
      search_power_supply_connection_to_rotor();
      for (int i = 0; i < circuit.no_power_supplies; i++)
         if (circuit.power_supplies[i].in_rotor)
            mark_variables(circuit.power_supplies[i].potential, LOOP_CURRENT, n, marks, 1);
   } else if (network != nullptr) {
      search_network_connection_to_rotor();
      for_each_network_element([n, marks](_NETWORK_ELEMENT *e) {
         if ((e->flags & NETWORK_ROTOR_SIDE) == 0) return;
         mark_variables(e->potential, LOOP_CURRENT, n, marks, 1);
         if (e->kind == NETWORK_CAPACITOR)
            mark_variables(static_cast<const _NETWORK_CAPACITOR *>(e->data)->potential, -1, n,
                           marks, 1);
      });
   }
}

signed char *set_rotor_potential_index(int sign, int n_unknowns, int no_v_elements,
                                       const _V_ELEMENT *v_elements) {
   if (!rotor_run() || sign != -1 || n_unknowns <= 0) return nullptr;
   signed char *marks =
       static_cast<signed char *>(CALLOC((unsigned long)n_unknowns, 1, "rotor_potential_index"));
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->mesh_index == 0) continue;
      for (int j = 0; e->edges != nullptr && j < e->type->no_edges; j++)
         mark_variables(e->edges[j]->potential, A_EDGE, n_unknowns, marks, 1);
      for (int j = 0; j < e->type->no_nodes; j++)
         mark_variables(e->nodes[j]->potential, PHI_NODE, n_unknowns, marks, 1);
   }
   // The face unknowns lie in the stator's frame: they change sign with it.
   const int first_face = std::max(0, n_unknowns - sliding_faces.no_sliding_unknowns);
   for (int i = first_face; i < n_unknowns; i++) marks[i] = 0;
   mark_rotor_side_supplies(n_unknowns, marks);
   return marks;
}

// The time function of a motion's coordinate at t; 0 without one.
static double motion_coordinate(const _TIME_EVOLUTION *f, double t) {
   return f != nullptr ? motion_time_functions()->value(t, f) : 0.0;
}

// The start time of every step of the run, the initial time first.
static std::vector<double> step_times() {
   std::vector<double> t = {time_controls.INITIAL_TIME};
   const int no_segments = time_controls.NO_DATA == 0 ? 1 : time_controls.NO_DATA;
   for (int s = 0; s < no_segments; s++)
      for (int k = 0; k < time_controls.time_control[s].NO_STEPS; k++)
         t.push_back(t.back() + time_controls.time_control[s].DELTA_TIME);
   return t;
}

[[noreturn]] static void stop_rotor_not_periodic(const _TIME_PERIODIC_CORRECTION *c, int mesh,
                                                const char *why) {
   error_message("*** time-step card, N_CORRECT %d: the rotor of mesh %d %s; the time-periodic "
                 "correction needs a rotor motion that repeats window after window. Job is "
                 "stopped.\n",
                 c->N_CORRECT * c->N_CORRECT_sign, mesh, why);
   EXIT(1);
}

// The rotor's field can repeat after a window only when the rotor turns
// (or moves) by the same amount in every window of the run. A rotor that a
// mechanical system drives has no motion known before the run.
static void check_rotor_motions_repeat(const _TIME_PERIODIC_CORRECTION *c) {
   if (!rotor_run() || rotor_motions == nullptr) return;
   const std::vector<double> t = step_times();
   const int N = c->N_CORRECT;
   char why[200];
   for (int mesh = 1; mesh < number_of_meshes; mesh++) {
      const _MOTION *m = rotor_motions[mesh - 1];
      if (m == nullptr) continue;
      const _TIME_EVOLUTION *f[4] = {m->x_time, m->y_time, m->z_time, m->phi_time};
      for (const _TIME_EVOLUTION *g : f)
         if (g != nullptr && motion_time_functions()->driven_motion(g) != nullptr)
            stop_rotor_not_periodic(c, mesh, "is driven by a mechanical system");
      for (int a = 0; a < 4; a++) {
         if (f[a] == nullptr) continue;
         const double first = motion_coordinate(f[a], t[(size_t)N]) - motion_coordinate(f[a], t[0]);
         for (size_t k = 1; k + (size_t)N < t.size(); k++) {
            const double d = motion_coordinate(f[a], t[k + (size_t)N]) - motion_coordinate(f[a], t[k]);
            if (std::fabs(d - first) <= 1e-9 * (1.0 + std::fabs(first))) continue;
            snprintf(why, sizeof why,
                     "moves by %.6g %s over the window from step %d but by %.6g over the first",
                     d, a == 3 ? "degrees" : "m", (int)k, first);
            stop_rotor_not_periodic(c, mesh, why);
         }
      }
   }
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
   // The anti-periodic relation leaves no unknown unchanged, but for the
   // rotor's of a sliding-rotor run, which repeat.
   const bool rotor_rows_only = anti_periodic_rotor_run(c) && c->TP_EEC_OPTION >= 0;
   if (Phi_gauge != 0 || (c->N_CORRECT_sign != 1 && !rotor_rows_only)) return;
   unsigned char *marks = static_cast<unsigned char *>(
       CALLOC((unsigned long)(n_unknowns > 0 ? n_unknowns : 1), 1,
              "time_periodic_correction->phi_index"));
   for (int i = 0; i < no_nodes; i++) mark_map(nodes[i].potential, PHI_NODE, n_unknowns, marks);
   if (circuit.on)
      for (int i = 0; i < circuit.no_power_supplies; i++)
         if (feeds_sufcur_series(i))
            mark_map(circuit.power_supplies[i].potential, -1, n_unknowns, marks);
   if (rotor_rows_only)
      for (int i = 0; i < n_unknowns; i++) marks[i] = marks[i] && periodic_row(c, i) ? 1 : 0;
   c->phi_index = marks;
}

// Rotor runs: the system's own rows copied into a pattern of the
// correction's, with room behind them for the face rows of a window.
static _MATRIX_PROFILE *own_pattern(const _MATRIX_PROFILE *from, int n_main, int n, int room) {
   const int        main_entries = from->row_head_pointers[n_main];
   _MATRIX_PROFILE *p =
       static_cast<_MATRIX_PROFILE *>(CALLOC(1, sizeof(_MATRIX_PROFILE), "MATRIX_PROFILE"));
   p->storage_kind = from->storage_kind;
   p->no_rows = n_main;
   p->no_entries = main_entries;
   p->row_head_pointers = int_allocate((unsigned long)n + 1, "prof->row_head_pointers");
   p->no_elements_in_rows = int_allocate((unsigned long)n, "prof->no_elements_in_rows");
   p->index = int_allocate((unsigned long)room, "prof->index");
   memcpy(p->row_head_pointers, from->row_head_pointers, sizeof(int) * ((size_t)n_main + 1));
   memcpy(p->no_elements_in_rows, from->no_elements_in_rows, sizeof(int) * (size_t)n_main);
   memcpy(p->index, from->index, sizeof(int) * (size_t)main_entries);
   for (int i = n_main; i < n; i++) {
      p->row_head_pointers[i + 1] = main_entries;
      p->no_elements_in_rows[i] = 0;
   }
   return p;
}

_SPARSE_MATRIX *create_time_periodic_matrix(const _SPARSE_MATRIX *system_matrix) {
   _SPARSE_MATRIX *m =
       static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "correction matrix"));
   const _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   // The system matrix of a rotor run holds the face rows of its present
   // position behind its own; the correction keeps only its own entries.
   const int n_main = rotor_run() ? no_unknowns : system_matrix->no_unknowns;
   const int n = rotor_run() ? no_unknowns + sliding_faces.no_sliding_unknowns : n_main;
   const int own = rotor_run() ? system_matrix->profile->row_head_pointers[n_main]
                               : system_matrix->no_nonzeros;
   const int room = rotor_run() ? 2 * own + sliding_faces.matrix_length : own;
   m->no_unknowns = n;
   m->no_nonzeros = own;
   m->allocated_nonzeros = room;
   m->allocated_rows = n;
   m->asymmetric = c != nullptr && asymmetric_correction(c) ? 1 : 0;
   m->scaling = cg_iteration->scaling;
   m->factorize = 1;
   m->status_flag = 1;
   m->renumbered = 1;
   m->profile = rotor_run() ? own_pattern(system_matrix->profile, n_main, n, room)
                            : system_matrix->profile;
   m->matrix_lower = real_allocate((unsigned long)room, "correction matrix");
   m->L = real_allocate((unsigned long)room, "correction matrix");
   m->Diag = real_allocate((unsigned long)n, "correction matrix");
   if (m->scaling == 1) m->D = real_allocate((unsigned long)n, "correction matrix");
   if (m->asymmetric) {
      m->matrix_upper = real_allocate((unsigned long)room, "correction matrix");
      m->U = real_allocate((unsigned long)room, "correction matrix");
   }
   window_block = _WINDOW_BLOCK();
   window_block.n_main = n_main;
   window_block.main_entries = own;
   return m;
}

void set_time_periodic_correction(_SPARSE_MATRIX *system_matrix) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr) return;
   check_rotor_motions_repeat(c);
   const int n = rotor_run() ? no_unknowns + sliding_faces.no_sliding_unknowns
                             : system_matrix->no_unknowns;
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

// c3 R; a periodic row of an anti-periodic run takes c3 - 2 = -N, the
// weight of R in N (T - R). In the asymmetric store the lower value of a
// slot is its row's entry, the upper value its column's.
static void scale_by_relation(_TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX *m = c->matrix;
   const int       nnz = m->no_nonzeros;
   const double    c3 = c->coefficients[3];
   if (!anti_periodic_rotor_run(c) || c->rotor_potential_index == nullptr) {
      for (int k = 0; k < nnz; k++) m->matrix_lower[k] *= c3;
      if (m->asymmetric)
         for (int k = 0; k < nnz; k++) m->matrix_upper[k] *= c3;
      return;
   }
   const _MATRIX_PROFILE *p = m->profile;
   const auto factor = [c, c3](int i) { return periodic_row(c, i) ? c3 - 2.0 : c3; };
   for (int i = 0; i < main_rows(m); i++)
      for (int s = p->row_head_pointers[i]; s < p->row_head_pointers[i + 1]; s++) {
         m->matrix_lower[s] *= factor(i);
         if (m->asymmetric) m->matrix_upper[s] *= factor(p->index[s] - 1);
      }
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
   if (air_part_made_anew(c)) keep_linear_R(m);
   scale_by_relation(c);
}

// A marked unknown gets a unit row and column: with its right-hand side
// cleared, its correction is 0 and couples to nothing.
static void set_unit_rows(const _TIME_PERIODIC_CORRECTION *c) {
   _SPARSE_MATRIX        *m = c->matrix;
   const _MATRIX_PROFILE *p = m->profile;
   for (int i = 0; i < main_rows(m); i++) {
      const int first = p->row_head_pointers[i], diagonal = p->row_head_pointers[i + 1] - 1;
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
   if (air_part_made_anew(c)) keep_linear_H(c, t_values, m->asymmetric ? t_upper : nullptr);
   if (c->phi_index != nullptr && unit_rows_wanted(c)) set_unit_rows(c);
   if (reloads_linear_matrix()) write_linear_correction_matrix(c);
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
   // The time-step card refuses the full form for non-linear rotor runs.
   if (rotor_run()) stop_internal_error("window sums of non-linear elements in a rotor run");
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
      if (air_part_made_anew(c)) drop_air_rows(c->r);
      if (rotor_run()) remove_gradient_part_of_correction_rhs(c->matrix, c->r);
      for (int i = 0; i < n; i++) c->p[i] = 0.0;
      _ICCGstatus status = {0, 0.0, false};
      sparse_matrix_solver(c->matrix, c->r, c->p, c->equation, c->cg_iteration, &status);
      if (air_part_made_anew(c)) remake_air_part(c);
   }
   const double *base = c->N_BACK != 0 ? c->backward : x;
   for (int i = 0; i < n; i++) x[i] = base[i] + c->p[i];
}

int time_periodic_correction_exec(double t, double dt, double dt_segment, double *x,
                                  double *rhs, _SYSTEM_EQUATION *equation,
                                  TIME_CONTROLS *time_controls, int output) {
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   equation_of_step = equation;
   if (!full_form(c))
      return simplified_time_periodic_correction_exec(t, dt, x, rhs, equation, time_controls);
   const int k = c->step_in_window, N = c->N_CORRECT;
   if (k == 0) {
      start_window(c, t, dt, dt_segment, x, rhs, equation);
      return 0;
   }
   add_nonlinear_H_matrix_to_time_periodic_correction(c, k, x, t, dt);
   add_sliding_block_of_step(c, k);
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
   air_part = _AIR_PART();
   free_polynominal_correspondence(c);
   forget_correction_node_gradients();
   ffile_free(&files.matrix);
   ffile_free(&files.solutions);
   ffile_free(&files.old_solutions);
   restart_at_window_end = false;
   window_block = _WINDOW_BLOCK();
   equation_of_step = nullptr;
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
