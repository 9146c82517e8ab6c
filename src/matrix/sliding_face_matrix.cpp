// matrix/sliding_face_matrix.cpp
// The added block of the sliding-face unknowns: its rows list, for every
// face unknown, the smaller unknowns it couples with through an element
// that has an edge on a sliding face, then its diagonal. The values come
// from "element_h_matrices" scattered through the edges' current maps; only
// entries that touch a face unknown are added.
#include "matrix/sliding_face_matrix.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "boundary/sliding_unknowns.h"
#include "element/element.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

_SLIDING_BLOCK_TIMES block_times = {};

// The h matrices of the elements that touch a face, read from
// "element_h_matrices" at the first assembly of a run: every later
// position scatters the same values through its new maps.
struct _FACE_ELEMENT_MATRICES {
   std::vector<int>    elements;   // indices into v_elements
   std::vector<size_t> starts;     // into values, one more than elements
   std::vector<double> values;
   bool                read = false;
} face_matrices;

bool takes_part(const _V_ELEMENT *e) {
   return e->sliding && e->edges != nullptr &&
          !(Potential_in_reduced_region == 1 && e->rgn != 0);
}

// The rows of the block: per face unknown the smaller unknowns it meets,
// ascending, row r's at columns[start[r]] up to columns[start[r + 1]].
struct _BLOCK_ROWS {
   std::vector<int> start, columns;

   int no_rows() const { return (int)start.size() - 1; }
   // Entries of the block, the diagonal of every row included.
   int no_entries() const { return (int)columns.size() + no_rows(); }
};

// Every (row, column) an element makes, dealt to its row by counting, and
// each row sorted with its repeats dropped: one array for all rows. Every
// position deals about as many pairs as the one before: the arrays are
// kept from one to the next.
struct _ROW_WORK {
   std::vector<std::pair<int, int>> pairs;   // (row from 0, column)
   std::vector<int>                 met, fill, dealt, next;
   _BLOCK_ROWS                      rows;
} row_work;

const _BLOCK_ROWS &block_rows(int n_main) {
   const int n_s = sliding_faces.no_sliding_unknowns;
   _ROW_WORK &w = row_work;
   w.pairs.clear();
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!takes_part(e)) continue;
      w.met.clear();
      for (int j = 0; j < e->type->no_edges; j++) {
         const _POTENTIAL *p = e->edges[j]->potential;
         for (int t = 0; p != nullptr && t < p->no_variables; t++)
            if (p->variables[t].type == A_EDGE) w.met.push_back(p->variables[t].unknown);
      }
      for (int a : w.met) {
         if (a <= n_main) continue;
         for (int b : w.met)
            if (b < a) w.pairs.push_back({a - n_main - 1, b});
      }
   }
   _BLOCK_ROWS &rows = w.rows;
   w.fill.assign((size_t)n_s + 1, 0);
   for (const auto &pair : w.pairs) w.fill[(size_t)pair.first + 1]++;
   for (int r = 0; r < n_s; r++) w.fill[(size_t)r + 1] += w.fill[(size_t)r];
   w.dealt.resize(w.pairs.size());
   w.next.assign(w.fill.begin(), w.fill.end() - 1);
   for (const auto &pair : w.pairs) w.dealt[(size_t)w.next[(size_t)pair.first]++] = pair.second;
   rows.start.assign((size_t)n_s + 1, 0);
   rows.columns.clear();
   for (int r = 0; r < n_s; r++) {
      const auto first = w.dealt.begin() + w.fill[(size_t)r], last = w.dealt.begin() + w.fill[(size_t)r + 1];
      std::sort(first, last);
      rows.columns.insert(rows.columns.end(), first, std::unique(first, last));
      rows.start[(size_t)r + 1] = (int)rows.columns.size();
   }
   return rows;
}

int packed(int i, int j) { return i * (i + 1) / 2 + j; }

// Complex matrices (AC runs) hold (real, imaginary) pairs: the curl-curl
// couplings are real.
int doubles_a_value() { return calculation.AC != 0 ? 2 : 1; }

void add_at(_SPARSE_MATRIX *m, int row, int column, double value) {
   const int slot = inline_symmetric_slot(m->profile, row, column);
   const int k = doubles_a_value();
   m->matrix_lower[k * slot] += value;
   if (m->matrix_upper != nullptr) m->matrix_upper[k * slot] += value;
}

// Whether an edge's potential holds a face unknown (one above n_main).
bool holds_face_unknown(const _POTENTIAL *p, int n_main) {
   for (int t = 0; p != nullptr && t < p->no_variables; t++)
      if (p->variables[t].type == A_EDGE && p->variables[t].unknown > n_main) return true;
   return false;
}

// One element's couplings that touch a face unknown, times factor. A pair
// of edges neither of which holds a face unknown couples only the matrix
// proper's unknowns and is passed by (touches: room for the flags).
template <class ADD>
void add_element(int n_main, const _V_ELEMENT *e, const double *K, double factor,
                 std::vector<char> *touches, ADD add) {
   const int n = e->type->no_edges;
   touches->resize((size_t)n);
   for (int j = 0; j < n; j++) (*touches)[(size_t)j] = holds_face_unknown(e->edges[j]->potential, n_main);
   for (int i = 0; i < n; i++) {
      const _POTENTIAL *row = e->edges[i]->potential;
      if (row == nullptr) continue;
      const double si = edge_direction(e, i) ? 1.0 : -1.0;
      for (int k = 0; k <= i; k++) {
         const _POTENTIAL *column = e->edges[k]->potential;
         if (column == nullptr || !((*touches)[(size_t)i] || (*touches)[(size_t)k])) continue;
         const double w = K[packed(i, k)] * si * (edge_direction(e, k) ? 1.0 : -1.0) * factor;
         for (int p = 0; p < row->no_variables; p++) {
            const _VARIABLE &vp = row->variables[p];
            if (vp.type != A_EDGE) continue;
            const int last = k == i ? p : column->no_variables - 1;
            for (int q = 0; q <= last; q++) {
               const _VARIABLE &vq = column->variables[q];
               if (vq.type != A_EDGE) continue;
               if (vp.unknown <= n_main && vq.unknown <= n_main) continue;
               const bool same_entry = k == i && p == q;
               const double twice = vp.unknown == vq.unknown && !same_entry ? 2.0 : 1.0;
               add(vp.unknown, vq.unknown, w * vp.coefficient * vq.coefficient * twice);
            }
         }
      }
   }
}

void clear_block(_SPARSE_MATRIX *m, int n_main) {
   const _MATRIX_PROFILE *p = m->profile;
   const int k = doubles_a_value();
   const int first = k * p->row_head_pointers[n_main], last = k * p->row_head_pointers[p->no_rows];
   for (int e = first; e < last; e++) {
      m->matrix_lower[e] = 0.0;
      if (m->matrix_upper != nullptr) m->matrix_upper[e] = 0.0;
   }
}

// The block values of `from` times x into `to`, which shares its profile.
void scale_block_into(const _SPARSE_MATRIX *from, _SPARSE_MATRIX *to, int n_main, double x) {
   PhaseClock clock;
   const _MATRIX_PROFILE *p = from->profile;
   const int k = doubles_a_value();
   const int first = k * p->row_head_pointers[n_main], last = k * p->row_head_pointers[p->no_rows];
   for (int e = first; e < last; e++) {
      to->matrix_lower[e] = x * from->matrix_lower[e];
      if (to->matrix_upper != nullptr && to->matrix_upper != to->matrix_lower)
         to->matrix_upper[e] = x * (from->matrix_upper != nullptr ? from->matrix_upper[e]
                                                                 : from->matrix_lower[e]);
   }
   if (to->next != nullptr) to->next->coefficient = 1.0;
   clock.lap(&block_times.assembly);
}

// A face unknown that no element reaches at this position (a face finer
// than the meshes on it) has an empty row: it takes a unit diagonal, so it
// solves to 0 instead of leaving the matrix singular.
void unit_diagonal_on_disconnected_rows(_SPARSE_MATRIX *m, int n_main) {
   const _MATRIX_PROFILE *p = m->profile;
   const int k = doubles_a_value();
   int count = 0;
   for (int row = n_main; row < p->no_rows; row++) {
      const int diagonal = k * (p->row_head_pointers[row + 1] - 1);
      if (m->matrix_lower[diagonal] != 0.0) continue;
      m->matrix_lower[diagonal] = 1.0;
      if (m->matrix_upper != nullptr) m->matrix_upper[diagonal] = 1.0;
      count++;
   }
   if (FILE *check = check_stream())
      fprintf(check, "set disconnect variables in sliding_matrix =%d\n", count);
}

// The block values a matrix got for the present position. A refill of the
// matrix proper from its file puts them back as well: what a solve scaled
// or a non-linear iteration added into the block then does not outlive the
// refill, and R keeps a block of its own where it has to share T's arrays.
struct _KEPT_BLOCK {
   const _SPARSE_MATRIX *owner = nullptr;
   int                   first = 0;   // the block's first value (doubles)
   std::vector<double>   lower, upper;
};
_KEPT_BLOCK kept_t_block, kept_r_block;

void keep_block(const _SPARSE_MATRIX *m, int n_main, _KEPT_BLOCK *kept) {
   const _MATRIX_PROFILE *p = m->profile;
   const int k = doubles_a_value();
   const int first = k * p->row_head_pointers[n_main], last = k * p->row_head_pointers[p->no_rows];
   kept->owner = m;
   kept->first = first;
   kept->lower.assign(m->matrix_lower + first, m->matrix_lower + last);
   if (m->matrix_upper != nullptr && m->matrix_upper != m->matrix_lower)
      kept->upper.assign(m->matrix_upper + first, m->matrix_upper + last);
   else
      kept->upper.clear();
}

void put_back(const _KEPT_BLOCK &kept, _SPARSE_MATRIX *m) {
   std::copy(kept.lower.begin(), kept.lower.end(), m->matrix_lower + kept.first);
   if (m->matrix_upper != nullptr && !kept.upper.empty())
      std::copy(kept.upper.begin(), kept.upper.end(), m->matrix_upper + kept.first);
}

// The value arrays R shares with T (memory was short for its own), before
// T's arrays grow for a new block.
struct _SHARED_VALUES {
   bool lower = false, upper = false;
   bool any() const { return lower || upper; }
};

_SHARED_VALUES shared_values(const _SPARSE_MATRIX *t, const _SPARSE_MATRIX *r) {
   _SHARED_VALUES shared;
   if (r == nullptr) return shared;
   shared.lower = r->matrix_lower == t->matrix_lower;
   shared.upper = r->matrix_upper != nullptr && r->matrix_upper == t->matrix_upper;
   return shared;
}

void follow_shared_values(const _SPARSE_MATRIX *t, _SPARSE_MATRIX *r, _SHARED_VALUES shared) {
   if (shared.lower) r->matrix_lower = t->matrix_lower;
   if (shared.upper) r->matrix_upper = t->matrix_upper;
}

}  // namespace

void restore_sliding_block(_SPARSE_MATRIX *m) {
   if (m == nullptr) return;
   for (const _KEPT_BLOCK *kept : {&kept_t_block, &kept_r_block})
      if (kept->owner == m) put_back(*kept, m);
}

int sliding_face_matrix_length(int n_main) {
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, false, false);
   return block_rows(n_main).no_entries();
}

int set_sliding_matrix_initial(int n_main) {
   for (int i = 0; i < sliding_faces.count; i++) {
      _SLIDING_FACE *f = &sliding_faces.faces[i];
      FREE(&f->disconnect_variables, "disconnect_sliding_variables");
      FREE(&f->disconnect_work, "disconnect_sliding_variables");
   }
   set_variables_to_sliding_faces(n_main, &sliding_faces);
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, true, false, false);
   sliding_faces.matrix_length = sliding_face_matrix_length(n_main);
   return sliding_faces.no_sliding_unknowns;
}

void sliding_face_matrix_profile(_SPARSE_MATRIX *m, int n_main) {
   const _BLOCK_ROWS &rows = block_rows(n_main);
   const int n_s = rows.no_rows();
   _MATRIX_PROFILE *p = m->profile;
   const int first = p->row_head_pointers[n_main];
   sparse_matrix_reserve(m, n_main + n_s, first + rows.no_entries());
   p = m->profile;
   int slot = first;
   for (int r = 0; r < n_s; r++) {
      p->row_head_pointers[n_main + r] = slot;
      for (int k = rows.start[(size_t)r]; k < rows.start[(size_t)r + 1]; k++)
         p->index[slot++] = rows.columns[(size_t)k];
      p->index[slot++] = n_main + r + 1;
      p->no_elements_in_rows[n_main + r] = rows.start[(size_t)r + 1] - rows.start[(size_t)r];
   }
   p->row_head_pointers[n_main + n_s] = slot;
   // no_entries stays the stored pattern's count: the matrix files hold
   // the matrix proper alone.
   p->no_rows = n_main + n_s;
   m->no_unknowns = n_main + n_s;
   if (m->next != nullptr) {
      m->next->no_unknowns = n_s;
      m->next->no_nonzeros = slot - first;
   }
   m->preconditioned = 0;
   m->scaled = 0;
   if (FILE *out = listing_stream()) {
      fprintf(out, "       Number of added unknowns  = %d\n", n_s);
      fprintf(out, "       Number of added non_zeros = %d\n", slot - first);
   }
}

static void read_face_element_matrices() {
   _FACE_ELEMENT_MATRICES &c = face_matrices;
   c = _FACE_ELEMENT_MATRICES();
   c.starts.push_back(0);
   const int widest = std::max(max_no_edges_in_v_element, max_no_nodes_in_v_element);
   const int capacity = packed(widest, widest) + 1;
   double *K = double_allocate((unsigned long)capacity, "element_matrix in assemble_h_matrix");
   _FFILE *file = ffile_element_h_matrices;
   ffile_open(file, "r");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_v_elements, K, capacity);
   int number = 0, n = 0;
   while (next_element_matrix_record(&reader, &number, &n)) {
      const _V_ELEMENT *e = &v_elements[number - 1];
      if (!takes_part(e)) continue;
      const int length = packed(e->type->no_edges - 1, e->type->no_edges - 1) + 1;
      if (n != length) {
         FREE(&K, "element_matrix in assemble_h_matrix");
         stop_element_matrix_misfit(&reader, number, n, length);
      }
      c.elements.push_back(number - 1);
      c.values.insert(c.values.end(), K, K + n);
      c.starts.push_back(c.values.size());
   }
   ffile_close(file);
   FREE(&K, "element_matrix in assemble_h_matrix");
   c.read = true;
}

template <class ADD> static void add_face_elements(int n_main, double factor, ADD add) {
   if (!face_matrices.read) read_face_element_matrices();
   const _FACE_ELEMENT_MATRICES &c = face_matrices;
   std::vector<char>             touches;
   for (size_t k = 0; k < c.elements.size(); k++)
      add_element(n_main, &v_elements[c.elements[k]], &c.values[c.starts[k]],
                  factor * region_multi, &touches, add);
}

void assemble_sliding_face_h_matrix(_SPARSE_MATRIX *m, int n_main, double factor) {
   PhaseClock clock;
   clear_block(m, n_main);
   if (m->next != nullptr) m->next->coefficient = 1.0;
   add_face_elements(n_main, factor,
                     [m](int row, int column, double value) { add_at(m, row, column, value); });
   clock.lap(&block_times.assembly);
}

void visit_sliding_face_couplings(int n_main, double factor, SLIDING_COUPLING_SINK add,
                                  void *context) {
   add_face_elements(n_main, factor, [add, context](int i, int j, double value) {
      add(context, i > j ? i : j, i > j ? j : i, value);
   });
}

void release_sliding_face_matrices() {
   face_matrices = _FACE_ELEMENT_MATRICES();
   row_work = _ROW_WORK();
   kept_t_block = _KEPT_BLOCK();
   kept_r_block = _KEPT_BLOCK();
}

_SLIDING_BLOCK_TIMES sliding_block_times() { return block_times; }

void set_sliding_matrix(_SPARSE_MATRIX *t, _SPARSE_MATRIX *r, int n_main, double theta,
                        bool new_step) {
   PhaseClock clock;
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, new_step, false);
   clock.lap(&block_times.binding);
   const _SHARED_VALUES shared_before = shared_values(t, r);
   sliding_face_matrix_profile(t, n_main);
   clock.lap(&block_times.profile);
   if (r != nullptr) {
      follow_shared_values(t, r, shared_before);
      sparse_matrix_share_block(t, r);
   }
   // R sharing T's values: its block is made in the shared room first and
   // kept aside, to be put back whenever R is read.
   const bool shared = shared_before.any();
   if (shared) {
      assemble_sliding_face_h_matrix(t, n_main, -(1.0 - theta));
      keep_block(t, n_main, &kept_r_block);
      kept_r_block.owner = r;
   }
   assemble_sliding_face_h_matrix(t, n_main, theta);
   if (r != nullptr && !shared) {
      // R's block is the same couplings times -(1 - theta): scaled from T's
      // before T's empty rows take their unit diagonal
      if (theta != 0.0) scale_block_into(t, r, n_main, -(1.0 - theta) / theta);
      else assemble_sliding_face_h_matrix(r, n_main, -(1.0 - theta));
      keep_block(r, n_main, &kept_r_block);
   }
   unit_diagonal_on_disconnected_rows(t, n_main);
   keep_block(t, n_main, &kept_t_block);
}

// The block is kept: a non-linear iteration reads the matrix proper again
// for every iterate, and the block must come back with it unscaled.
void set_sliding_matrix_in_AC(_SPARSE_MATRIX *m, int n_main) {
   set_potentials_to_edges_on_sliding_faces(&sliding_faces, false, false, false);
   sliding_face_matrix_profile(m, n_main);
   assemble_sliding_face_h_matrix(m, n_main, 1.0);
   unit_diagonal_on_disconnected_rows(m, n_main);
   keep_block(m, n_main, &kept_t_block);
}

void set_matrix_with_disconnect_variables_on_nonconformal_face(const _SLIDING_FACE *face,
                                                               _SPARSE_MATRIX *m) {
   const _MATRIX_PROFILE *p = m->profile;
   const int k = doubles_a_value();
   FILE *check = check_stream();
   int count = 0;
   for (int v = 0; v < face->no_unknowns_on_slide && v < face->no_face_unknowns; v++) {
      if (face->disconnect_variables[v] == 0) continue;
      const int row = face->unknown_base + v;
      if (row < 0 || row >= p->no_rows) continue;
      const int first = p->row_head_pointers[row], diagonal = p->row_head_pointers[row + 1] - 1;
      if (diagonal > first && check != nullptr)
         fprintf(check, "wrong set disconnect variables[%d]\n", v);
      m->matrix_lower[k * diagonal] = 1.0;
      if (m->asymmetric && m->matrix_upper != nullptr) m->matrix_upper[k * diagonal] = 1.0;
      count++;
   }
   if (check != nullptr) fprintf(check, "set disconnect variables in matrix =%d\n", count);
}

void set_matrix_with_disconnect_variables_on_nonconformal_faces(const _SLIDING_FACES *faces,
                                                                _SPARSE_MATRIX *m) {
   for (int i = 0; i < faces->count; i++)
      if (faces->faces[i].disconnect_variables != nullptr)
         set_matrix_with_disconnect_variables_on_nonconformal_face(&faces->faces[i], m);
}
