// solver/block_iccg.cpp
// A thread takes blocks tid, tid + team, ... of the settled count: when the
// runtime gives a region fewer threads than asked (nesting, a thread
// limit) every block is still computed, by the same arithmetic, so the
// result does not change. Within a region a thread keeps the same blocks,
// so what one step writes into a block's rows the next reads without a
// wait; the backward sweep of a block stays with the thread that ran its
// forward sweep. Shared scalars are written by one thread between regions
// (or in a single construct of the first region); a block sum every thread
// needs inside a region each thread adds up itself in block order, so all
// get the same value bit for bit and none waits for another to hand it out.
// Written once over the scalar: on complex values it is COCG, with the
// unconjugated product u.v = sum u_i v_i of complex symmetric systems.
#include "solver/block_iccg.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/solver_settings.h"
#include "solver/ic_recurrences.h"
#include "solver/iccg.h"
#include "solver/krylov_protocol.h"
#include "solver/incomplete_cholesky.h"
#include "solver/separated_order.h"
#include "solver/solve_state.h"
#include "solver/triangular_sweeps.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"

// The couplings of a group with the separators beside it, gathered per
// group row: the product adds them into the group's rows and the backward
// sweep takes them out, so the group's thread streams just the entries it
// uses instead of picking them out of the separators' rows, which also hold
// the other group's and the separator's own. A row's terms keep the order
// of the separators' rows (the lower separator's, then the upper's,
// ascending), so every row gets the same sums, bit for bit.
template <typename SCALAR>
struct _GROUP_TERMS {
   std::vector<int>    rows;   // the group's rows with terms, ascending
   std::vector<int>    head;   // rows.size() + 1 offsets into from, A and F
   std::vector<int>    from;   // the separator row of every term
   std::vector<SCALAR> A, F;   // the matrix's and the factor's value of every term
};

template <typename SCALAR>
struct _BLOCK_SOLVE {
   int                    n, T;
   const _MATRIX_PROFILE *profile;
   const SCALAR          *A;
   _SWEEP_OPERATOR        preconditioner;
   // Null: block b owns the rows row_block(b). Else the offsets of a
   // separated order (_SEPARATED_ORDER::first): block b owns group b and
   // separator taken[b] (none when -1), in the product too.
   const int             *parts, *taken;
   const _GROUP_TERMS<SCALAR> *terms;   // separated order: per group
   SCALAR                *scratch;       // row blocks: the product slices of blocks 1 .. T - 1
   std::vector<int>       reach_first;   // row blocks: per block, see product_reach
   SCALAR                *r, *p, *z, *best, *q;
   // Per block: the products (r.z at the start, then p.q and r.z) and |r|^2.
   std::vector<SCALAR>    sum0, sum1;
   std::vector<double>    norm;
   // Shared scalars, written by one thread between regions or barriers.
   double                 N, tol, rr;
   SCALAR                 rho, rho_new, beta;
   _BEST_ITERATE          best_so_far;
   bool                   improved, stop;
   _CG_ITERATION         *control;
   TEAM_BARRIER           barrier;   // the waits inside an iteration
};

// The waits inside an iteration spin briefly: they are short, and a team
// woken from sleep at each would lose more than they last.
template <typename SCALAR>
static void team_wait(_BLOCK_SOLVE<SCALAR> *s) {
   s->barrier.wait(omp_get_num_threads());
}

#define FOR_MY_BLOCKS(solve, b) \
   for (int b = omp_get_thread_num(); b < (solve)->T; b += omp_get_num_threads())

// Range k (0 or 1) of the rows block b owns.
template <typename SCALAR>
static _ROW_BLOCK owned_rows(const _BLOCK_SOLVE<SCALAR> *s, int b, int k) {
   if (s->parts == nullptr) return k == 0 ? row_block(b, s->T, s->n) : _ROW_BLOCK{0, 0};
   if (k == 0) return {s->parts[b], s->parts[b + 1]};
   const int separator = s->taken[b];
   if (separator < 0) return {0, 0};
   return {s->parts[s->T + separator], s->parts[s->T + separator + 1]};
}

template <typename SCALAR, typename ROW>
static void for_owned_rows(const _BLOCK_SOLVE<SCALAR> *s, int b, ROW row) {
   for (int k = 0; k < 2; k++) {
      const _ROW_BLOCK rows = owned_rows(s, b, k);
      for (int i = rows.first; i < rows.end; i++) row(i);
   }
}

// Rows [first, end) of a separated order: each row's own sum, and its
// transposed terms for the columns from scatter_from on, which lie in the
// same range and were set earlier in the pass.
template <typename SCALAR>
static void rows_product(const _MATRIX_PROFILE *p, const SCALAR *A, const SCALAR *v, SCALAR *y,
                         int first, int end, int scatter_from) {
   const int *head = p->row_head_pointers, *index = p->index;
   for (int i = first; i < end; i++) {
      const SCALAR vi = v[i];
      const int diagonal = head[i + 1] - 1;
      SCALAR sum = A[diagonal] * vi;
      for (int k = head[i]; k < diagonal; k++) {
         const int c = index[k] - 1;
         sum += A[k] * v[c];
         if (c >= scatter_from) y[c] += A[k] * vi;
      }
      y[i] = sum;
   }
}

// The transposed terms the rows [first, end) of a separator give the rows
// [group_first, group_end) of one neighbouring group; a row's columns
// ascend, so its entries in the group are one run.
template <typename SCALAR, typename TERM>
static void separator_into_group(const int *head, const int *no_elements_in_rows,
                                 const int *index, int first, int end, int group_first,
                                 int group_end, TERM term) {
   for (int i = first; i < end; i++) {
      const int diagonal = head[i] + no_elements_in_rows[i];
      int k = (int)(std::lower_bound(index + head[i], index + diagonal, group_first + 1) - index);
      for (; k < diagonal && index[k] - 1 < group_end; k++) term(i, k, index[k] - 1);
   }
}

// Each row of the group with terms: y takes step(y, value * u[from]) of
// every term, one after the other.
template <typename SCALAR, typename STEP>
static void apply_group_terms(const _GROUP_TERMS<SCALAR> &t, const SCALAR *values,
                              const SCALAR *u, SCALAR *y, STEP step) {
   for (size_t r = 0; r < t.rows.size(); r++) {
      SCALAR sum = y[t.rows[r]];
      for (int k = t.head[r]; k < t.head[r + 1]; k++)
         sum = step(sum, values[k] * u[t.from[(size_t)k]]);
      y[t.rows[r]] = sum;
   }
}

// In a separated order a group's rows couple only to the group and a
// separator's only to itself and its two groups: block b's thread forms its
// group's rows and those of the separator it took, then adds its
// neighbouring separators' terms into the group. No thread writes
// another's rows, so the product needs no wait and no scratch.
template <typename SCALAR>
static void separated_product(const _BLOCK_SOLVE<SCALAR> *s, int b, const SCALAR *v, SCALAR *y) {
   const _MATRIX_PROFILE *p = s->profile;
   const int *f = s->parts, T = s->T;
   rows_product(p, s->A, v, y, f[b], f[b + 1], f[b]);
   if (const int taken = s->taken[b]; taken >= 0)
      rows_product(p, s->A, v, y, f[T + taken], f[T + taken + 1], f[T + taken]);
   const _GROUP_TERMS<SCALAR> &terms = s->terms[b];
   apply_group_terms(terms, terms.A.data(), v, y, [](SCALAR y, SCALAR t) { return y + t; });
}

// y = A v; the rows of block b are final for the thread that owns b, so
// only the row blocks' scatter needs every thread done before the gather.
// The watches are started and stopped by the master thread alone, without
// a wait, so a start and its stop never race.
template <typename SCALAR>
static void block_product(_BLOCK_SOLVE<SCALAR> *s, const SCALAR *v, SCALAR *y) {
   const _MATRIX_PROFILE *p = s->profile;
   if (s5 != nullptr) {
#pragma omp master
      start_watch_if_any(s5);
   }
   if (s->parts != nullptr) {
      FOR_MY_BLOCKS(s, b) separated_product(s, b, v, y);
   } else {
      FOR_MY_BLOCKS(s, b)
      dprodm_block_scatter(s->n, p->row_head_pointers, p->index, s->A, v, y, s->scratch, b, s->T,
                           s->reach_first.data());
      team_wait(s);
      FOR_MY_BLOCKS(s, b) dprodm_block_gather(s->n, y, s->scratch, b, s->T, s->reach_first.data());
   }
   if (s5 != nullptr) {
#pragma omp master
      stop_watch_if_any(s5);
   }
}

// The forward rows of a separator, which read its two groups' forward
// values, then its scaling. The separators' sweeps are the one stretch of
// an iteration that the groups wait for, each a chain of rows on one
// thread, and most of a row's terms read group values scattered over the
// group: a row's sum is kept in four parts, so that its loads overlap
// instead of each waiting for the sum before it. The parts join in a fixed
// order, so a solve still repeats bit for bit.
template <typename SCALAR>
static void separator_forward(_BLOCK_SOLVE<SCALAR> *s, int first, int end) {
   const _SWEEP_OPERATOR *op = &s->preconditioner;
   const SCALAR *F = reinterpret_cast<const SCALAR *>(op->F);
   const SCALAR *pivots = reinterpret_cast<const SCALAR *>(op->pivots);
   const int *index = op->index;
   SCALAR *z = s->z;
   for (int i = first; i < end; i++) {
      const int diagonal = op->row_head_pointers[i] + op->no_elements_in_rows[i];
      SCALAR part[4] = {s->r[i], SCALAR{}, SCALAR{}, SCALAR{}};
      int k = op->row_head_pointers[i];
      for (; k + 4 <= diagonal; k += 4)
         for (int j = 0; j < 4; j++) part[j] -= F[k + j] * z[index[k + j] - 1];
      for (; k < diagonal; k++) part[0] -= F[k] * z[index[k] - 1];
      z[i] = (part[0] + part[1]) + (part[2] + part[3]);
   }
   for (int i = first; i < end; i++) z[i] = z[i] * pivots[i];
}

// The factor of a separated order drops nothing: the groups' forward
// sweeps side by side; then each separator forward and backward within
// itself; then each group takes its separators' terms, its scaling and its
// backward sweep.
template <typename SCALAR>
static void separated_sweeps(_BLOCK_SOLVE<SCALAR> *s) {
   const _SWEEP_OPERATOR *op = &s->preconditioner;
   const int *f = s->parts, T = s->T;
   double *z = as_doubles(s->z);
   FOR_MY_BLOCKS(s, b) op->kind->forward(op, as_doubles(s->r), z, f[b], f[b + 1], false);
   team_wait(s);
   FOR_MY_BLOCKS(s, b) if (const int taken = s->taken[b]; taken >= 0) {
      separator_forward(s, f[T + taken], f[T + taken + 1]);
      op->kind->backward(op, z, f[T + taken], f[T + taken + 1]);
   }
   team_wait(s);
   const SCALAR *pivots = reinterpret_cast<const SCALAR *>(op->pivots);
   FOR_MY_BLOCKS(s, b) {
      for (int i = f[b]; i < f[b + 1]; i++) s->z[i] = s->z[i] * pivots[i];
      const _GROUP_TERMS<SCALAR> &terms = s->terms[b];
      apply_group_terms(terms, terms.F.data(), s->z, s->z,
                        [](SCALAR z, SCALAR t) { return z - t; });
      op->kind->backward(op, z, f[b], f[b + 1]);
   }
}

// z = M^-1 r: in row blocks a block's sweeps read and write its own rows
// only, so the thread that owns it runs both with no barrier.
template <typename SCALAR>
static void block_preconditioner(_BLOCK_SOLVE<SCALAR> *s) {
   if (s6 != nullptr) {
#pragma omp master
      start_watch_if_any(s6);
   }
   if (s->parts != nullptr) separated_sweeps(s);
   else
      FOR_MY_BLOCKS(s, b) {
         sweep_block_forward(&s->preconditioner, as_doubles(s->r), as_doubles(s->z), b, s->T);
         sweep_block_backward(&s->preconditioner, as_doubles(s->z), b, s->T);
      }
   if (s6 != nullptr) {
#pragma omp master
      stop_watch_if_any(s6);
   }
}

template <typename SCALAR>
static SCALAR block_dot(const _BLOCK_SOLVE<SCALAR> *s, int b, const SCALAR *u, const SCALAR *v) {
   SCALAR sum{};
   for_owned_rows(s, b, [&](int i) { sum += u[i] * v[i]; });
   return sum;
}

// The same over the rows of the product's block b, which its thread has
// just formed: the owned rows in a separated order, else row_block(b).
template <typename SCALAR>
static SCALAR product_block_dot(const _BLOCK_SOLVE<SCALAR> *s, int b, const SCALAR *u,
                                const SCALAR *v) {
   if (s->parts != nullptr) return block_dot(s, b, u, v);
   const _ROW_BLOCK rows = row_block(b, s->T, s->n);
   SCALAR sum{};
   for (int i = rows.first; i < rows.end; i++) sum += u[i] * v[i];
   return sum;
}

template <typename SCALAR>
static double block_norm(const _BLOCK_SOLVE<SCALAR> *s, int b, const SCALAR *u) {
   double sum = 0.0;
   for_owned_rows(s, b, [&](int i) { sum += squared_modulus(u[i]); });
   return sum;
}

template <typename SCALAR, typename SUM>
static SUM sum_in_block_order(const _BLOCK_SOLVE<SCALAR> *s, const std::vector<SUM> &slots) {
   SUM sum{};
   for (int b = 0; b < s->T; b++) sum += slots[(size_t)b];
   return sum;
}

template <typename SCALAR>
static void copy_blocks(_BLOCK_SOLVE<SCALAR> *s, const SCALAR *from, SCALAR *to) {
   FOR_MY_BLOCKS(s, b) for_owned_rows(s, b, [&](int i) { to[i] = from[i]; });
}

// r = b - A x, z = M^-1 r, p = z, rho = r.z and rr = r.r.
template <typename SCALAR>
static void start_region(_BLOCK_SOLVE<SCALAR> *s, const SCALAR *b_vector, const SCALAR *x) {
   block_product(s, x, s->q);
   FOR_MY_BLOCKS(s, b) for_owned_rows(s, b, [&](int i) { s->r[i] = b_vector[i] - s->q[i]; });
   block_preconditioner(s);
   FOR_MY_BLOCKS(s, b) {
      s->sum0[(size_t)b] = block_dot(s, b, s->r, s->z);
      s->norm[(size_t)b] = block_norm(s, b, s->r);
   }
   copy_blocks(s, s->z, s->p);
   copy_blocks(s, x, s->best);
#pragma omp barrier
#pragma omp single
   {
      s->rho = sum_in_block_order(s, s->sum0);
      s->rr = sum_in_block_order(s, s->norm);
   }
}

// Every thread adds the block sums itself, in block order: all get the
// same value, and no thread waits for one to hand it out.
template <typename SCALAR>
static SCALAR alpha_of(const _BLOCK_SOLVE<SCALAR> *s) {
   return s->rho / sum_in_block_order(s, s->sum0);
}

// The end of an iteration whose judgement went on: the best iterate kept,
// p = z + beta p. Run at the start of the next region, before its wait.
template <typename SCALAR>
static void next_direction(_BLOCK_SOLVE<SCALAR> *s, const SCALAR *x) {
   if (s->improved) copy_blocks(s, x, s->best);
   FOR_MY_BLOCKS(s, b) for_owned_rows(s, b, [&](int i) { s->p[i] = s->z[i] + s->beta * s->p[i]; });
}

// A thread keeps its blocks through the iteration, so only the product's
// gather and the sum p.q need every thread, besides the wait for the new
// direction: three waits and the region's end. The judgement of the
// iterate runs between regions.
template <typename SCALAR>
static void iteration_region(_BLOCK_SOLVE<SCALAR> *s, SCALAR *x, int k) {
   if (k > 1) {
      next_direction(s, x);
      team_wait(s);
   }
   block_product(s, s->p, s->q);
   FOR_MY_BLOCKS(s, b) s->sum0[(size_t)b] = product_block_dot(s, b, s->p, s->q);
   team_wait(s);
   const SCALAR alpha = alpha_of(s);
   FOR_MY_BLOCKS(s, b) for_owned_rows(s, b, [&](int i) {
      x[i] += alpha * s->p[i];
      s->r[i] -= alpha * s->q[i];
   });
   block_preconditioner(s);
   FOR_MY_BLOCKS(s, b) {
      s->sum1[(size_t)b] = block_dot(s, b, s->r, s->z);
      s->norm[(size_t)b] = block_norm(s, b, s->r);
   }
}

// rho_new and the residual judged by the calling thread alone.
template <typename SCALAR>
static void judge(_BLOCK_SOLVE<SCALAR> *s, int k) {
   s->rho_new = sum_in_block_order(s, s->sum1);
   const double e = std::sqrt(sum_in_block_order(s, s->norm) / s->N);
   s->stop = judge_iteration(s->control, &s->best_so_far, k, e, s->tol, &s->improved) !=
             ITERATION_GOES_ON;
}

// The last iterate judged better than the best goes to best first; x then
// takes the best.
template <typename SCALAR>
static void settle_on_best(_BLOCK_SOLVE<SCALAR> *s, SCALAR *x) {
   if (s->improved) copy_blocks(s, x, s->best);
   copy_blocks(s, s->best, x);
}

static _SWEEP_OPERATOR preconditioner_of(int n, const _SPARSE_MATRIX *m, int selector,
                                         const double *) {
   const _MATRIX_PROFILE *p = m->profile;
   if (selector == 1)
      return {n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->matrix_lower,
              nullptr, &gauss_seidel_sweeps};
   return {n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag,
           &ic_factor_sweeps};
}

// Complex systems take the factor whatever the selector, as the one-thread
// solve does.
static _SWEEP_OPERATOR preconditioner_of(int n, const _SPARSE_MATRIX *m, int, const COMPLEX *) {
   const _MATRIX_PROFILE *p = m->profile;
   return {n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag,
           &ic_factor_sweeps_complex};
}

// The solve on given arrays: the caller's matrix in row blocks (parts
// null) or a private copy in separated order.
template <typename SCALAR>
static void solve_in_blocks(int n, _SPARSE_MATRIX *matrix, const int *parts, const int *taken,
                            const _GROUP_TERMS<SCALAR> *terms, const SCALAR *b, SCALAR *x,
                            SCALAR *work, _CG_ITERATION *control) {
   _BLOCK_SOLVE<SCALAR> s = {};
   s.n = n;
   s.T = settled_solve_threads();
   s.profile = matrix->profile;
   s.A = reinterpret_cast<const SCALAR *>(matrix->matrix_lower);
   s.preconditioner = preconditioner_of(n, matrix, control->solver, b);
   s.parts = parts;
   s.taken = taken;
   s.terms = terms;
   s.r = work, s.p = work + n, s.z = work + 2 * n, s.best = work + 3 * n, s.q = work + 4 * n;
   s.control = control;
   s.sum0.resize((size_t)s.T);
   s.sum1.resize((size_t)s.T);
   s.norm.resize((size_t)s.T);
   s.N = reference_norm2(control, n, b);
   if (zero_right_hand_side(s.N, n, x, control)) return;
   if (parts == nullptr) {   // a separated order's product needs no slices
      const int doubles_per_value = (int)(sizeof(SCALAR) / sizeof(double));
      s.scratch = reinterpret_cast<SCALAR *>(solve_product_scratch(doubles_per_value * n));
      s.reach_first.resize((size_t)s.T);
      product_reach(n, s.profile->row_head_pointers, s.profile->index, s.T, s.reach_first.data());
   }
#pragma omp parallel num_threads(working_team(s.T))
   start_region(&s, b, x);
   if (!start_iterating(control, std::sqrt(s.rr / s.N), &s.tol)) return;
   s.best_so_far = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
#pragma omp parallel num_threads(working_team(s.T))
      iteration_region(&s, x, k);
      judge(&s, k);
      if (s.stop) break;
      s.beta = s.rho_new / s.rho;
      s.rho = s.rho_new;
   }
#pragma omp parallel num_threads(working_team(s.T))
   settle_on_best(&s, x);
   if (!s.stop) finish_at_limit(control, &s.best_so_far, limit);
}

// The separated order and the permuted pattern (with the entry each takes
// its value from) of one pattern of the matrix, with that pattern's row
// starts and lengths: they depend on the pattern and the group count alone,
// so the factorisations of a Newton step, which change the values only,
// share them. Any change of a row's start, length or column makes them
// anew, as when a turning rotor's sliding couplings move. The matrix's
// columns are kept only when the order has no groups: else the permuted
// pattern and its sources say them already (same_pattern), and a copy
// would cost a third of the matrix's size again.
struct _PATTERN_LAYOUT {
   int               groups = 0;
   std::vector<int>  row_head_pointers, no_elements_in_rows, index;   // the matrix's pattern
   _SEPARATED_ORDER  order;
   _PERMUTED_PROFILE pattern;
};

// The last layout made, shared with the copies made from it.
static std::shared_ptr<_PATTERN_LAYOUT> &last_layout() {
   static std::shared_ptr<_PATTERN_LAYOUT> layout;
   return layout;
}

static int layouts_made = 0;

// Whether the entry the permuted pattern takes at slot k of new row r
// still lies where it did: in the old row of the pair's later old row, with
// the earlier as its column.
static bool source_in_place(const _PATTERN_LAYOUT &layout, const _MATRIX_PROFILE *p,
                            const std::vector<int> &old_of_new, int r, int k) {
   const int a = old_of_new[(size_t)r];
   const int b = old_of_new[(size_t)layout.pattern.index[(size_t)k] - 1];
   const int row = std::max(a, b), column = std::min(a, b);
   const int slot = layout.pattern.source[(size_t)k];
   const int first = p->row_head_pointers[row];
   return slot >= first && slot <= first + p->no_elements_in_rows[row] &&
          p->index[slot] - 1 == column;
}

// Every entry of the permuted pattern finds its pair at its source slot.
// The permuted pairs are distinct and as many as the rows' slots, so each
// slot is matched once: the two patterns hold the same pairs, whatever a
// row's order of columns, and every copy entry takes the right value.
static bool sources_in_place(const _PATTERN_LAYOUT &layout, const _MATRIX_PROFILE *p) {
   const _PERMUTED_PROFILE &q = layout.pattern;
   const int n = p->no_rows;
   long slots = 0;
   for (int i = 0; i < n; i++) slots += p->no_elements_in_rows[i] + 1;
   if (q.source.size() != q.index.size() || slots != (long)q.index.size()) return false;
   std::vector<int> old_of_new((size_t)n);
   for (int i = 0; i < n; i++) old_of_new[(size_t)layout.order.new_of_old[(size_t)i]] = i;
   bool in_place = true;
   const int team = working_team(layout.groups);
#pragma omp parallel for schedule(static, 65536) num_threads(team) if (team > 1) \
    reduction(&& : in_place)
   for (int r = 0; r < n; r++)
      for (int k = q.row_head_pointers[(size_t)r]; k < q.row_head_pointers[(size_t)r + 1]; k++)
         in_place = in_place && source_in_place(layout, p, old_of_new, r, k);
   return in_place;
}

// The matrix's pattern is the layout's when its rows start and run as they
// did and hold the same columns: compared whole when the order has no
// groups, else through the permuted pattern's sources.
static bool same_pattern(const _PATTERN_LAYOUT &layout, const _MATRIX_PROFILE *p, int groups) {
   const int n = p->no_rows;
   if (layout.groups != groups || (int)layout.no_elements_in_rows.size() != n) return false;
   if (!std::equal(p->row_head_pointers, p->row_head_pointers + n + 1,
                   layout.row_head_pointers.begin()) ||
       !std::equal(p->no_elements_in_rows, p->no_elements_in_rows + n,
                   layout.no_elements_in_rows.begin()))
      return false;
   if (layout.order.groups != 0) return sources_in_place(layout, p);
   for (int i = 0; i < n; i++) {   // a row's own entries, up to its diagonal
      const int first = p->row_head_pointers[i], end = first + p->no_elements_in_rows[i] + 1;
      if (!std::equal(p->index + first, p->index + end, layout.index.begin() + first))
         return false;
   }
   return true;
}

// The layout of the matrix's pattern: the last one while the pattern is
// the same, else a new one (its order has no groups when the graph is too
// shallow for the split).
static std::shared_ptr<_PATTERN_LAYOUT> layout_of(const _MATRIX_PROFILE *p, int groups) {
   std::shared_ptr<_PATTERN_LAYOUT> &last = last_layout();
   if (last != nullptr && same_pattern(*last, p, groups)) return last;
   last.reset();   // the old layout goes before the new one is made
   _SEPARATED_LAYOUT made = separated_layout(p, groups, groups);
   layouts_made++;
   auto layout = std::make_shared<_PATTERN_LAYOUT>();
   const int n = p->no_rows;
   layout->groups = groups;
   layout->row_head_pointers.assign(p->row_head_pointers, p->row_head_pointers + n + 1);
   layout->no_elements_in_rows.assign(p->no_elements_in_rows, p->no_elements_in_rows + n);
   if (made.order.groups == 0) layout->index.assign(p->index, p->index + p->row_head_pointers[n]);
   layout->order = std::move(made.order);
   layout->pattern = std::move(made.pattern);
   last = layout;
   return last;
}

int separated_layouts_made() { return layouts_made; }

// The matrix in a separated order with its own factor, which drops
// nothing; the caller's matrix and factor stay as they are. Its order and
// pattern come from the pattern and the thread count alone, so it repeats.
template <typename SCALAR>
struct _SEPARATED_COPY {
   std::shared_ptr<_PATTERN_LAYOUT> layout;
   _MATRIX_PROFILE     profile;
   _FILLED_LATER_DOUBLES A, L;   // SCALAR values as doubles
   std::vector<SCALAR>   Diag;
   std::vector<int>      taken;   // per block, the separator it forms (-1: none)
   std::vector<_GROUP_TERMS<SCALAR>> terms;   // per group
   _SPARSE_MATRIX      matrix;
   double              shift = 0.0;   // K of the copy's factor
};

static int factor_of_copy(int n, _SPARSE_MATRIX *copy, _CG_ITERATION *control,
                          const _SEPARATED_ORDER &order, const double *) {
   return icdcmp_separated(n, copy, control, order.first.data(), order.groups);
}
static int factor_of_copy(int n, _SPARSE_MATRIX *copy, _CG_ITERATION *control,
                          const _SEPARATED_ORDER &order, const COMPLEX *) {
   return icdcmp_separated_complex(n, copy, control, order.first.data(), order.groups);
}

// Which block forms each separator. A separator's rows may be formed by
// any block: they read the groups and write only themselves. The group
// beside a thick separator already takes its terms, so the separators go,
// heaviest first, each to the block with the least product work so far (a
// group's entries and its terms), one a block: the product's slowest block
// sets its pace, and so does the separators' own sweep.
template <typename SCALAR>
static std::vector<int> separators_taken(const _MATRIX_PROFILE *p, const int *first, int T,
                                         const std::vector<_GROUP_TERMS<SCALAR>> &terms) {
   const int *head = p->row_head_pointers;
   std::vector<double> work((size_t)T), weight((size_t)T - 1);
   for (int g = 0; g < T - 1; g++) weight[(size_t)g] = head[first[T + g + 1]] - head[first[T + g]];
   for (int b = 0; b < T; b++)
      work[(size_t)b] = head[first[b + 1]] - head[first[b]] + (double)terms[(size_t)b].from.size();
   std::vector<int> heaviest_first((size_t)T - 1), taken((size_t)T, -1);
   std::iota(heaviest_first.begin(), heaviest_first.end(), 0);
   std::stable_sort(heaviest_first.begin(), heaviest_first.end(),
                    [&](int a, int b) { return weight[(size_t)a] > weight[(size_t)b]; });
   for (const int g : heaviest_first) {
      int lightest = -1;
      for (int b = 0; b < T; b++)
         if (taken[(size_t)b] < 0 && (lightest < 0 || work[(size_t)b] < work[(size_t)lightest]))
            lightest = b;
      taken[(size_t)lightest] = g;
      work[(size_t)lightest] += weight[(size_t)g];
   }
   return taken;
}

// Group b's terms from the copy's matrix and factor: counted per row, then
// laid out row by row in the order the separators' rows give them.
template <typename SCALAR>
static _GROUP_TERMS<SCALAR> group_terms(const _SEPARATED_COPY<SCALAR> &copy, int b) {
   const _MATRIX_PROFILE &p = copy.profile;
   const int *f = copy.layout->order.first.data(), T = copy.layout->order.groups;
   const auto for_each_term = [&](auto term) {
      for (int separator = b - 1; separator <= b; separator++)
         if (separator >= 0 && separator < T - 1)
            separator_into_group<SCALAR>(p.row_head_pointers, p.no_elements_in_rows, p.index,
                                         f[T + separator], f[T + separator + 1], f[b], f[b + 1],
                                         term);
   };
   // Per group row: the number of its terms, then the slot of its next.
   std::vector<int> at((size_t)(f[b + 1] - f[b]), 0);
   for_each_term([&](int, int, int c) { at[(size_t)(c - f[b])]++; });
   _GROUP_TERMS<SCALAR> t;
   t.head.push_back(0);
   for (size_t r = 0; r < at.size(); r++) {
      if (at[r] == 0) continue;
      t.rows.push_back(f[b] + (int)r);
      const int first = t.head.back();
      t.head.push_back(first + at[r]);
      at[r] = first;
   }
   const size_t no_terms = (size_t)t.head.back();
   t.from.resize(no_terms);
   t.A.resize(no_terms);
   t.F.resize(no_terms);
   const SCALAR *A = reinterpret_cast<const SCALAR *>(copy.A.data());
   const SCALAR *F = reinterpret_cast<const SCALAR *>(copy.L.data());
   for_each_term([&](int i, int k, int c) {
      const size_t slot = (size_t)at[(size_t)(c - f[b])]++;
      t.from[slot] = i;
      t.A[slot] = A[k];
      t.F[slot] = F[k];
   });
   return t;
}

template <typename SCALAR>
static void gather_group_terms(_SEPARATED_COPY<SCALAR> *copy) {
   const int T = copy->layout->order.groups;
   copy->terms.resize((size_t)T);
   const int team = working_team(T);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
   for (int b = 0; b < T; b++) copy->terms[(size_t)b] = group_terms(*copy, b);
}

// The matrix whose caller gives its values to the next solve (see
// give_values_to_the_next_solve), null when none does.
static const _SPARSE_MATRIX *values_given = nullptr;

// A given matrix's columns and values go back to the system while the
// copy holds them (their pages read as zeros until put back).
static void give_back_columns(const _SPARSE_MATRIX *matrix) {
   const _MATRIX_PROFILE *p = matrix->profile;
   give_back_pages(p->index, (unsigned long)p->row_head_pointers[p->no_rows] * sizeof(int));
}
static void give_back_values(const _SPARSE_MATRIX *matrix, long doubles) {
   give_back_pages(matrix->matrix_lower, (unsigned long)doubles * sizeof(double));
}

// The matrix's columns as they were, from the copy's permuted pattern: the
// entry at slot k of new row r came from the later old row of the pair, with
// the earlier as its column (see source_in_place).
static void put_back_columns(const _PATTERN_LAYOUT &layout, _MATRIX_PROFILE *p) {
   const _PERMUTED_PROFILE &q = layout.pattern;
   const int n = p->no_rows;
   std::vector<int> old_of_new((size_t)n);
   for (int i = 0; i < n; i++) old_of_new[(size_t)layout.order.new_of_old[(size_t)i]] = i;
   const int team = working_team(layout.groups);
#pragma omp parallel for schedule(static, 65536) num_threads(team) if (team > 1)
   for (int r = 0; r < n; r++)
      for (int k = q.row_head_pointers[(size_t)r]; k < q.row_head_pointers[(size_t)r + 1]; k++) {
         const int a = old_of_new[(size_t)r], b = old_of_new[(size_t)q.index[(size_t)k] - 1];
         p->index[q.source[(size_t)k]] = std::min(a, b) + 1;
      }
}

// Columns and values as they were, when the copy does not serve after all
// and the caller's own matrix is factorised instead.
template <typename SCALAR>
static void put_back_callers_arrays(const _SEPARATED_COPY<SCALAR> &copy, _SPARSE_MATRIX *matrix,
                                    int per_entry) {
   put_back_columns(*copy.layout, matrix->profile);
   const std::vector<int> &source = copy.layout->pattern.source;
   const long entries = (long)source.size();
   const int team = working_team(copy.layout->groups);
#pragma omp parallel for schedule(static, 65536) num_threads(team) if (team > 1)
   for (long k = 0; k < entries; k++)
      for (int d = 0; d < per_entry; d++)
         matrix->matrix_lower[(size_t)source[(size_t)k] * per_entry + d] =
             copy.A[(size_t)(k * per_entry + d)];
}

// False when the graph has too few levels for the split or the factor
// meets a zero pivot under a fixed shift: the row blocks serve then.
template <typename SCALAR>
static bool make_separated_copy(int n, const _SPARSE_MATRIX *matrix, const _CG_ITERATION *control,
                                _SEPARATED_COPY<SCALAR> *copy, bool give = false) {
   const int T = settled_solve_threads();
   const int per_entry = (int)(sizeof(SCALAR) / sizeof(double));
   copy->layout = layout_of(matrix->profile, T);
   if (copy->layout->order.groups == 0) return false;
   _PERMUTED_PROFILE &pattern = copy->layout->pattern;
   const long entries = (long)pattern.index.size();
   copy->A.resize((size_t)(entries * per_entry));
   copy->L.resize(copy->A.size());
   copy->Diag.assign((size_t)n, SCALAR{});
   // Both arrays are filled on the team, where their pages are touched;
   // given arrays go back as soon as the copy holds what they held.
   if (give) give_back_columns(matrix);
   const int team = working_team(T);
   const int *source = pattern.source.data();
   const double *values = matrix->matrix_lower;
#pragma omp parallel for schedule(static, 65536) num_threads(team) if (team > 1)
   for (long k = 0; k < entries; k++)
      for (int d = 0; d < per_entry; d++)
         copy->A[(size_t)(k * per_entry + d)] = values[(size_t)source[k] * per_entry + d];
   if (give) give_back_values(matrix, entries * per_entry);
#pragma omp parallel for schedule(static, 65536) num_threads(team) if (team > 1)
   for (long k = 0; k < entries * per_entry; k++) copy->L[(size_t)k] = 0.0;
   copy->profile = _MATRIX_PROFILE{};
   copy->profile.no_rows = n;
   copy->profile.no_entries = (int)entries;
   copy->profile.index = pattern.index.data();
   copy->profile.no_elements_in_rows = pattern.no_elements_in_rows.data();
   copy->profile.row_head_pointers = pattern.row_head_pointers.data();
   copy->matrix = _SPARSE_MATRIX{};
   copy->matrix.no_unknowns = n;
   copy->matrix.profile = &copy->profile;
   copy->matrix.matrix_lower = copy->A.data();
   copy->matrix.L = copy->L.data();
   copy->matrix.Diag = as_doubles(copy->Diag.data());
   _CG_ITERATION shift = *control;   // the caller's shift stays that of its own factor
   if (factor_of_copy(n, &copy->matrix, &shift, copy->layout->order,
                      static_cast<const SCALAR *>(nullptr)) != 0) {
      if (give) put_back_callers_arrays(*copy, const_cast<_SPARSE_MATRIX *>(matrix), per_entry);
      return false;
   }
   copy->shift = shift.accel_factor;
   gather_group_terms(copy);
   copy->taken =
       separators_taken(&copy->profile, copy->layout->order.first.data(), T, copy->terms);
   return true;
}

// A fingerprint of the matrix's pattern and values: a kept copy serves only
// the values it was made from, whatever flags the caller kept. Pieces of a
// fixed size are hashed side by side and their hashes in turn, so any team
// gives the same print.
constexpr size_t fingerprint_piece = 1ul << 18;

static void mix(uint64_t *h, uint64_t w) { *h = (*h ^ w) * 1099511628211ull; }

template <typename SCALAR>
static uint64_t fingerprint(int n, const _SPARSE_MATRIX *matrix) {
   const _MATRIX_PROFILE *p = matrix->profile;
   const size_t entries = (size_t)p->row_head_pointers[n];
   const size_t words = entries * (sizeof(SCALAR) / sizeof(double));
   const size_t index_pieces = (entries + fingerprint_piece - 1) / fingerprint_piece;
   const size_t pieces = index_pieces + (words + fingerprint_piece - 1) / fingerprint_piece;
   std::vector<uint64_t> piece_hash(pieces, 1469598103934665603ull);
   const int team = working_team(settled_solve_threads());
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1 && pieces > 1)
   for (size_t k = 0; k < pieces; k++) {
      uint64_t h = piece_hash[k];
      if (k < index_pieces) {
         const size_t end = std::min(entries, (k + 1) * fingerprint_piece);
         for (size_t e = k * fingerprint_piece; e < end; e++)
            mix(&h, (uint64_t)(uint32_t)p->index[e]);
      } else {
         const size_t first = (k - index_pieces) * fingerprint_piece;
         const size_t end = std::min(words, first + fingerprint_piece);
         for (size_t e = first; e < end; e++) {
            uint64_t w;
            memcpy(&w, matrix->matrix_lower + e, sizeof w);
            mix(&h, w);
         }
      }
      piece_hash[k] = h;
   }
   uint64_t h = 1469598103934665603ull ^ (uint64_t)n;
   for (const uint64_t piece : piece_hash) mix(&h, piece);
   return h;
}

// The copy made with a matrix's factor, kept for its solves: one per
// arithmetic, the last made, dropped when the solves are over.
template <typename SCALAR>
struct _KEPT_COPY {
   const _SPARSE_MATRIX                    *matrix = nullptr;
   uint64_t                                 values = 0;
   std::unique_ptr<_SEPARATED_COPY<SCALAR>> copy;
   // The copy holds the matrix's given values and columns: it serves the
   // solve that follows its factorisation, whatever the arrays read.
   bool                                     holds_given = false;
};

template <typename SCALAR>
static _KEPT_COPY<SCALAR> &kept_copy() {
   static _KEPT_COPY<SCALAR> kept;
   return kept;
}

template <typename SCALAR>
static const _SEPARATED_COPY<SCALAR> *kept_copy_of(int n, const _SPARSE_MATRIX *matrix) {
   const _KEPT_COPY<SCALAR> &kept = kept_copy<SCALAR>();
   if (kept.copy == nullptr || kept.matrix != matrix || kept.copy->profile.no_rows != n)
      return nullptr;
   if (kept.holds_given) return kept.copy.get();
   return kept.values == fingerprint<SCALAR>(n, matrix) ? kept.copy.get() : nullptr;
}

// The caller's factor array holds no factor while a kept copy serves (the
// row-block factor is made into it anew when the copy no longer does), so
// its pages go back before the copy takes as many of its own.
static void give_back_callers_factor(int n, _SPARSE_MATRIX *matrix, int doubles_per_value) {
   const unsigned long entries = (unsigned long)matrix->profile->row_head_pointers[n];
   give_back_pages(matrix->L, entries * (unsigned long)doubles_per_value * sizeof(double));
}

template <typename SCALAR>
static bool keep_copy(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   _KEPT_COPY<SCALAR> &kept = kept_copy<SCALAR>();
   kept = _KEPT_COPY<SCALAR>{};   // the old copy goes before the new one is made
   give_back_callers_factor(n, matrix, (int)(sizeof(SCALAR) / sizeof(double)));
   auto copy = std::make_unique<_SEPARATED_COPY<SCALAR>>();
   const bool give = values_given == matrix;
   if (!make_separated_copy(n, matrix, control, copy.get(), give)) return false;
   control->accel_factor = copy->shift;
   kept.matrix = matrix;
   kept.holds_given = give;
   if (!give) kept.values = fingerprint<SCALAR>(n, matrix);
   kept.copy = std::move(copy);
   return true;
}

// A copy kept from an earlier factorisation takes the given arrays when it
// serves the solve of the values they hold.
template <typename SCALAR>
static void take_given_arrays(int n, const _SPARSE_MATRIX *matrix) {
   _KEPT_COPY<SCALAR> &kept = kept_copy<SCALAR>();
   if (values_given != matrix || kept.holds_given) return;
   give_back_columns(matrix);
   give_back_values(matrix, (long)matrix->profile->row_head_pointers[n] *
                                (long)(sizeof(SCALAR) / sizeof(double)));
   kept.holds_given = true;
}

// The given matrix's columns come back; its values went with the copy,
// which is dropped (nothing else holds them). The copy's values and factor
// go back to the system first, so the columns' pages take their place
// rather than adding to the solve's peak.
template <typename SCALAR>
static void put_back_given(_SPARSE_MATRIX *matrix) {
   _KEPT_COPY<SCALAR> &kept = kept_copy<SCALAR>();
   if (!kept.holds_given || kept.matrix != matrix) return;
   for (_FILLED_LATER_DOUBLES *values : {&kept.copy->A, &kept.copy->L})
      give_back_pages(values->data(), values->size() * sizeof(double));
   put_back_columns(*kept.copy->layout, matrix->profile);
   kept = _KEPT_COPY<SCALAR>{};
   matrix->preconditioned = 0;
}

void give_values_to_the_next_solve(const _SPARSE_MATRIX *matrix) { values_given = matrix; }

void take_back_matrix_of_the_solve(_SPARSE_MATRIX *matrix) {
   if (values_given != matrix) return;
   values_given = nullptr;
   put_back_given<double>(matrix);
   put_back_given<COMPLEX>(matrix);
}

bool keep_separated_copy(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                         bool complex_values) {
   if (settled_solve_threads() < 2) return false;
   return complex_values ? keep_copy<COMPLEX>(n, matrix, control)
                         : keep_copy<double>(n, matrix, control);
}

void forget_separated_copies() {
   values_given = nullptr;
   kept_copy<double>() = _KEPT_COPY<double>{};
   kept_copy<COMPLEX>() = _KEPT_COPY<COMPLEX>{};
   last_layout().reset();
}

// The caller's factor in row blocks, made now when the factorisation left
// it to a kept copy that no longer serves.
static void factor_in_row_blocks(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                                 const double *) {
   icdcmp_openmp(n, matrix, control);
}
static void factor_in_row_blocks(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                                 const COMPLEX *) {
   icdcmp_openmp_complex(n, matrix, control);
}

// b and x in the copy's order take the two work vectors after the solve's
// five, so the solve holds no vectors of its own.
template <typename SCALAR>
static void solve_in_separated_copy(int n, const _SEPARATED_COPY<SCALAR> &copy, const SCALAR *b,
                                    SCALAR *x, SCALAR *work, _CG_ITERATION *control) {
   const std::vector<int> &to = copy.layout->order.new_of_old;
   SCALAR *b_new = work + 5 * (size_t)n, *x_new = work + 6 * (size_t)n;
   for (int i = 0; i < n; i++) {
      b_new[to[(size_t)i]] = b[i];
      x_new[to[(size_t)i]] = x[i];
   }
   solve_in_blocks(n, const_cast<_SPARSE_MATRIX *>(&copy.matrix), copy.layout->order.first.data(),
                   copy.taken.data(), copy.terms.data(), b_new, x_new, work, control);
   for (int i = 0; i < n; i++) x[i] = x_new[to[(size_t)i]];
}

// Whole when one block or the Gauss-Seidel operator; else in a separated
// order when the matrix graph allows it: the copy kept with the factor, or
// one made for this solve.
template <typename SCALAR>
static void block_conjugate_gradient(int n, _SPARSE_MATRIX *matrix, const SCALAR *b, SCALAR *x,
                                     SCALAR *work, _CG_ITERATION *control) {
   const bool factor = sizeof(SCALAR) != sizeof(double) || control->solver != 1;
   if (settled_solve_threads() >= 2 && factor) {
      if (const _SEPARATED_COPY<SCALAR> *kept = kept_copy_of<SCALAR>(n, matrix)) {
         take_given_arrays<SCALAR>(n, matrix);
         solve_in_separated_copy(n, *kept, b, x, work, control);
         return;
      }
      _SEPARATED_COPY<SCALAR> copy;
      if (make_separated_copy(n, matrix, control, &copy)) {
         solve_in_separated_copy(n, copy, b, x, work, control);
         return;
      }
   }
   if (matrix->threaded_factor == 3) {
      factor_in_row_blocks(n, matrix, control, b);
      matrix->threaded_factor = 2;
   }
   solve_in_blocks(n, matrix, nullptr, nullptr, static_cast<const _GROUP_TERMS<SCALAR> *>(nullptr),
                   b, x, work, control);
}

void Block_ICCG_real_openmp(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                            double *work, _CG_ITERATION *control) {
   block_conjugate_gradient(n, matrix, b, x, work, control);
}

void Block_COCG_complex_openmp(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                               double *work, _CG_ITERATION *control) {
   block_conjugate_gradient(n, matrix, as_complex(b), as_complex(x), as_complex(work), control);
}
