// boundary/sliding_unknowns.cpp
// Face unknowns and the binding of sliding edges to them. A face's grid has
// layers 0 .. n (the base-line points) and divisions 0 .. D - 1 of one
// period: P[i][k] is the unknown of the grid edge along layer i in division
// k, T[j][k] that of the grid edge across segment j at division boundary k,
// N[i][k] that of the grid node. Each transverse and node list ends in a
// wrap slot, the first entry of the list that continues the period, so an
// interpolation that crosses the period's end needs no test.
//
// Positions are shifted into [0, 2 period): the second period reads the
// first one's unknowns with the sign the periodic condition gives.
#include "boundary/sliding_unknowns.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/dynamic_motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// ---- the face's layout ---------------------------------------------------------------

struct _FACE_SHAPE {
   int n, D, e;
   bool has_nodes;
   int first, last;   // 1 when layer 0 (layer n) carries parallel unknowns
};

_FACE_SHAPE shape_of(const _SLIDING_FACE *f) {
   _FACE_SHAPE s;
   s.n = f->no_base_edges;
   s.D = f->no_division;
   s.e = f->nonconformal && f->cyclic != nullptr && f->cyclic->symmetricity == -1 ? 1 : 0;
   s.has_nodes = f->has_node_potentials != 0;
   s.first = f->start_has_variables;
   s.last = f->end_has_variables;
   return s;
}

bool anti_periodic(const _SLIDING_FACE *f) { return f->cyclic != nullptr && f->cyclic->symmetricity == 1; }
bool mirrored(const _SLIDING_FACE *f) {
   return f->cyclic != nullptr && f->cyclic->type == CYCLIC_ROTATION_MIRROR;
}

int no_pointers(const _FACE_SHAPE &s) {
   return (s.n + 1) + (s.n + s.e) + (s.has_nodes ? s.n + 1 + s.e : 0);
}
int no_entries(const _FACE_SHAPE &s) {
   return (s.has_nodes ? (s.D + 1) * (s.n + 1 + s.e) : 0) + s.n * (s.D + s.e + 1) +
          s.D * (s.n - 1 + s.first + s.last);
}

// The wrap slot of list `own` continues the period from list `other`'s first
// entry: for a mirrored face from the mirrored list with the sign flipped
// unless anti-periodic; otherwise from its own first entry, flipped when
// anti-periodic.
void set_wrap_slot(const _SLIDING_FACE *f, _VARIABLE *own, const _VARIABLE *mirror, int D) {
   if (mirrored(f)) {
      own[D] = mirror[0];
      if (!anti_periodic(f)) own[D].coefficient = -own[D].coefficient;
   } else {
      own[D] = own[0];
      if (anti_periodic(f)) own[D].coefficient = -own[D].coefficient;
   }
}

void new_entries(_VARIABLE *run, int count, int *next, _VARIABLE_TYPE type) {
   for (int k = 0; k < count; k++) run[k] = {1.0, ++*next, type};
}

void copy_entries(_VARIABLE *run, const _VARIABLE *from, int count, double sign) {
   for (int k = 0; k < count; k++) {
      run[k] = from[k];
      run[k].coefficient *= sign;
   }
}

// Layer n repeats layer 0 when the base line's ends are images of each
// other or the line is closed: the sign of that repetition, 0 when none.
double repeat_sign(const _SLIDING_FACE *f) {
   if (f->end_sign != 0) return f->end_sign;
   return f->circulating ? 1.0 : 0.0;
}

void number_face(_SLIDING_FACE *f, int *next) {
   const _FACE_SHAPE s = shape_of(f);
   const int start = *next;
   f->unknown_base = start;
   FREE(&f->h_variables, "sliding_face->h_variables");
   FREE(&f->variables, "variable in set_variables_to_sliding_face");
   f->h_variables = static_cast<_VARIABLE **>(
       CALLOC((unsigned long)no_pointers(s), sizeof(_VARIABLE *), "sliding_face->h_variables"));
   f->variables = static_cast<_VARIABLE *>(CALLOC((unsigned long)(no_entries(s) > 0 ? no_entries(s) : 1),
                                                  sizeof(_VARIABLE),
                                                  "variable in set_variables_to_sliding_face"));
   f->segment_variables = f->h_variables + s.n + 1;
   f->node_variables = s.has_nodes ? f->segment_variables + s.n + s.e : nullptr;
   _VARIABLE *slot = f->variables;
   const double tie = repeat_sign(f);
   for (int i = 0; i <= s.n; i++) {
      if ((i == 0 && !s.first) || (i == s.n && !s.last)) continue;
      f->h_variables[i] = slot;
      if (i == s.n && tie != 0.0 && f->h_variables[0] != nullptr)
         copy_entries(slot, f->h_variables[0], s.D, tie);
      else new_entries(slot, s.D, next, A_EDGE);
      slot += s.D;
   }
   for (int j = 0; j < s.n; j++) {
      f->segment_variables[j] = slot;
      new_entries(slot, s.D + s.e, next, A_EDGE);
      slot += s.D + s.e + 1;
   }
   if (s.e == 0)
      for (int j = 0; j < s.n; j++)
         set_wrap_slot(f, f->segment_variables[j], f->segment_variables[s.n - 1 - j], s.D);
   if (s.has_nodes) {
      for (int i = 0; i <= s.n; i++) {
         f->node_variables[i] = slot;
         if (i == s.n && tie != 0.0) copy_entries(slot, f->node_variables[0], s.D, tie);
         else new_entries(slot, s.D, next, PHI_NODE);
         slot += s.D + 1;
      }
      if (s.e == 0)
         for (int i = 0; i <= s.n; i++)
            set_wrap_slot(f, f->node_variables[i], f->node_variables[s.n - i], s.D);
   }
   f->no_face_unknowns = *next - start;
}

// ---- combinations --------------------------------------------------------------------

// The terms of one combination, merged by unknown and kind.
struct _COMBINATION {
   std::vector<_VARIABLE> terms;
   void add(const _VARIABLE &v, double weight) {
      const double x = weight * v.coefficient;
      if (x == 0.0) return;
      for (_VARIABLE &t : terms)
         if (t.unknown == v.unknown && t.type == v.type) {
            t.coefficient += x;
            return;
         }
      terms.push_back({x, v.unknown, v.type});
   }
};

struct _GRID {
   const _SLIDING_FACE *face;
   int    n, D, e;
   double DX, DXM1, delta, period;
};

_GRID grid_of(const _SLIDING_FACE *f) {
   _GRID g;
   g.face = f;
   g.n = f->no_base_edges;
   g.D = f->no_division;
   g.e = shape_of(f).e;
   g.DX = f->fitness != 0.0 ? f->fitness : 1e-10;
   g.DXM1 = 1.0 - 0.49 * g.DX;
   g.delta = f->pitch;
   g.period = f->period;
   return g;
}

struct _PLACE {
   int k;
   double f;
};

_PLACE locate_on_table(const _GRID &g, double x) {
   const _SLIDING_FACE *face = g.face;
   const int m = face->no_moving_direction_edges;
   const double(*s)[3] = face->moving_direction_line_points;
   int U = 0;
   while (x >= s[m][2] && U <= 4) {
      x -= g.period;
      U++;
   }
   int lo = 0, hi = m;
   while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (x > s[mid][2] - distance_for_judgement2) lo = mid;
      else hi = mid;
   }
   if (m <= 1) lo = 0;
   const double w = lo < m ? s[lo + 1][2] - s[lo][2] : s[lo][2] - s[lo - m][2];
   double f = w != 0.0 && w > distance_for_judgement ? (x - s[lo][2]) / w : 0.0;
   if (f < 0.49 * g.DX) f = 0.0;
   else if (f > g.DXM1) f = 1.0;
   return {U * m + lo, f};
}

_PLACE locate(const _GRID &g, double x) {
   if (g.face->moving_direction_mat_id != 0 && g.face->moving_direction_line_points != nullptr)
      return locate_on_table(g, x);
   const double q = x / g.delta;
   _PLACE p = {(int)std::floor(q), 0.0};
   p.f = q - p.k;
   if (p.f < 0.49 * g.DX) p.f = 0.0;
   else if (p.f > g.DXM1) {
      p.f = 0.0;
      p.k++;
   }
   return p;
}

bool has_layer(const _GRID &g, int i) {
   return i >= 0 && i <= g.n && g.face->h_variables[i] != nullptr;
}

// Parallel edge on layer i.
void parallel_edge(const _GRID &g, int i, double s1, double s2, _COMBINATION *c) {
   _PLACE a = locate(g, s1), b = locate(g, s2);
   double c0 = 1.0;
   if (!(s2 > s1)) {
      c0 = -1.0;
      std::swap(a, b);
   }
   if (a.k > b.k) return;
   for (int k = a.k; k <= b.k; k++) {
      double w = 1.0;
      if (a.k == b.k) w = b.f - a.f;
      else if (k == a.k) w = 1.0 - a.f;
      else if (k == b.k) w = b.f;
      if (w == 0.0) continue;
      int layer = i, index = k;
      double sign = c0;
      if (k >= 2 * g.D) index = k - 2 * g.D;
      else if (k >= g.D) {
         index = k - g.D;
         if (mirrored(g.face)) layer = g.n - i;
         if (anti_periodic(g.face)) sign = -c0;
      }
      if (!has_layer(g, layer) || index < 0 || index >= g.D) continue;
      c->add(g.face->h_variables[layer][index], sign * w);
   }
}

// Flag of a face unknown in force: 1 when no edge uses it.
int disconnected(const _SLIDING_FACE *f, const _VARIABLE &v) {
   if (f->disconnect_variables == nullptr) return 0;
   const int local = v.unknown - f->unknown_base - 1;
   if (local < 0 || local >= f->no_unknowns_on_slide) return 0;
   return f->disconnect_variables[local];
}

int face_no_entries(const _SLIDING_FACE *f) { return no_entries(shape_of(f)); }

// A snapped transverse edge on an unknown no edge uses takes the nearest
// used slots on either side of it in the face's array, weighted by distance.
// With one side missing the other is taken whole; with none, nothing.
void take_connected_neighbours(const _SLIDING_FACE *f, const _VARIABLE *v, double J,
                               _COMBINATION *c, bool *lost) {
   const _VARIABLE *all = f->variables;
   const int size = face_no_entries(f);
   const int at = (int)(v - all);
   int w = at - 1;
   while (w >= 0 && disconnected(f, all[w])) w--;
   int east = (w >= 0 ? w : at) + 1;
   while (east < size && disconnected(f, all[east])) east++;
   const bool has_w = w >= 0, has_e = east < size;
   if (has_w && has_e) {
      const double g = (double)(at - w) / (double)(east - w);
      c->add(all[w], J * (1.0 - g));
      c->add(all[east], J * g);
   } else if (has_w) {
      c->add(all[w], J);
   } else if (has_e) {
      c->add(all[east], J);
   } else {
      *lost = true;
   }
}

void transverse_edge(const _GRID &g, const _SLIDING_EDGE_POSITION *p, double s1, double s2,
                     _COMBINATION *c, bool *lost) {
   const _SLIDING_FACE *f = g.face;
   _PLACE at = locate(g, s1);
   int j = 0;
   double J = 1.0;
   if (f->start_on_axis && p->start_index == 0) {
      at = locate(g, s2);
   } else if (f->start_on_axis && p->end_index == 0) {
      J = -1.0;
   } else if (f->end_on_axis && p->start_index == g.n) {
      j = g.n - 1;
      J = -1.0;
      at = locate(g, s2);
   } else if (f->end_on_axis && p->end_index == g.n) {
      j = p->start_index;
   } else {
      J = p->start_index < p->end_index ? 1.0 : -1.0;
      j = p->start_index < p->end_index ? p->start_index : p->end_index;
   }
   if (g.e == 0 && at.k >= g.D) {
      const int q = at.k / g.D;
      at.k %= g.D;
      for (int r = 0; r < q; r++) {
         if (mirrored(f)) j = g.n - 1 - j;
         if (!anti_periodic(f) ? mirrored(f) : !mirrored(f)) J = -J;
      }
   }
   if (j < 0 || j >= g.n || at.k < 0 || at.k >= g.D + g.e) return;
   const _VARIABLE *list = f->segment_variables[j];
   if (at.f != 0.0) {
      c->add(list[at.k], (1.0 - at.f) * J);
      c->add(list[at.k + 1], at.f * J);
      return;
   }
   const _VARIABLE *v = &list[at.k];
   if (!disconnected(f, *v)) c->add(*v, J);
   else take_connected_neighbours(f, v, J, c, lost);
}

void slant_edge(const _GRID &g, const _SLIDING_EDGE_POSITION *p, double s1, double s2,
                _COMBINATION *c) {
   const _SLIDING_FACE *f = g.face;
   _PLACE A = locate(g, s1), B = locate(g, s2);
   int iA = p->start_index, iB = p->end_index;
   double c0 = 1.0;
   if (!(s2 > s1)) {
      c0 = -1.0;
      std::swap(A, B);
      std::swap(iA, iB);
   }
   const double L = (B.k - A.k) + B.f - A.f;
   const int a = iA < iB ? iA : iB, b = iA < iB ? iB : iA;
   double dt = iB > iA ? 1.0 / L : -1.0 / L;
   double t = iB > iA ? 0.0 : 1.0;
   if (A.k > B.k || L == 0.0) return;
   for (int k = A.k; k <= B.k; k++) {
      const double fs = k == A.k ? A.f : 0.0, fe = k == B.k ? B.f : 1.0;
      const double df = fe - fs;
      if (df == 0.0) continue;
      const double dtk = dt * df, t_new = t + dtk, tm = (t + t_new) / 2.0, fm = (fs + fe) / 2.0;
      double sign = c0, ct = 1.0;
      int la = a, lb = b, segment = a, index = k;
      if (k >= 2 * g.D) index = k - 2 * g.D;
      else if (k >= g.D) {
         index = k - g.D;
         if (anti_periodic(f)) sign = -c0;
         if (mirrored(f)) {
            la = g.n - a;
            lb = g.n - b;
            segment = g.n - a - 1;
            ct = -1.0;
         }
      }
      if (index >= 0 && index < g.D) {
         if (has_layer(g, la)) c->add(f->h_variables[la][index], sign * df * (1.0 - tm));
         if (has_layer(g, lb)) c->add(f->h_variables[lb][index], sign * df * tm);
         if (segment >= 0 && segment < g.n) {
            c->add(f->segment_variables[segment][index], sign * ct * dtk * (1.0 - fm));
            c->add(f->segment_variables[segment][index + 1], sign * ct * dtk * fm);
         }
      }
      t = t_new;
   }
}

// An edge that crosses a segment while it advances along the motion.
bool is_diagonal(const _GRID &g, const _SLIDING_EDGE_POSITION *p) {
   return p->start_index != p->end_index &&
          std::fabs(p->start_position - p->end_position) > g.DX * g.delta;
}

void edge_combination(const _GRID &g, const _SLIDING_EDGE_POSITION *p, double d, _COMBINATION *c,
                      bool *lost) {
   double s1 = p->start_position + d, s2 = p->end_position + d;
   const double two_periods = 2.0 * g.period;
   if (g.e == 0) {
      while (s1 < 0.0 || s2 < 0.0) {
         s1 += two_periods;
         s2 += two_periods;
      }
      while (s1 >= two_periods && s2 >= two_periods) {
         s1 -= two_periods;
         s2 -= two_periods;
      }
   }
   const _SLIDING_FACE *f = g.face;
   if (p->start_index == p->end_index && has_layer(g, p->start_index)) {
      parallel_edge(g, p->start_index, s1, s2, c);
      return;
   }
   const bool transverse = std::fabs(s1 - s2) <= g.DX * g.delta ||
                           (f->start_on_axis && (p->start_index == 0 || p->end_index == 0)) ||
                           (f->end_on_axis && (p->start_index == g.n || p->end_index == g.n));
   if (transverse) transverse_edge(g, p, s1, s2, c, lost);
   else slant_edge(g, p, s1, s2, c);
}

// A node at displacement d: the two grid nodes of its division on its layer.
void node_combination(const _GRID &g, const _SLIDING_NODE_POSITION *p, double d, _COMBINATION *c) {
   const _SLIDING_FACE *f = g.face;
   if (p->index < 0 || f->node_variables == nullptr) return;
   double x = d + p->position;
   const double two_periods = 2.0 * g.period;
   while (x < 0.0) x += two_periods;
   while (x >= two_periods) x -= two_periods;
   _PLACE at = locate(g, x);
   int J = p->index;
   if (f->end_on_axis && J == g.n) J = g.n - 1;
   double sign = 1.0;
   if (at.k >= g.D) {
      const int q = at.k / g.D;
      at.k %= g.D;
      if (mirrored(f) && q % 2 == 1) J = g.n - J;
      const double per_period = mirrored(f) ? (anti_periodic(f) ? 1.0 : -1.0)
                                            : (anti_periodic(f) ? -1.0 : 1.0);
      for (int r = 0; r < q; r++) sign *= per_period;
   }
   if (J < 0 || J > g.n) return;
   const _VARIABLE *list = f->node_variables[J];
   if (at.f != 0.0) {
      c->add(list[at.k], sign * (1.0 - at.f));
      c->add(list[at.k + 1], sign * at.f);
   } else if (p->node->cnd) {
      c->add(list[at.k], sign);
   }
}

// ---- binding -------------------------------------------------------------------------

double pre_displacement = 0.0;

[[noreturn]] void stop_invalid_model(const _SLIDING_FACE *f, const char *what) {
   error_message("*** sliding face %d: %s. Job is stopped.\n", f->face_no, what);
   EXIT(1);
}

double face_position(const _SLIDING_FACE *f, const _SLIDING_EDGES *list) {
   return sliding_face_displacement(f, list->model != nullptr ? list->model->motion : nullptr);
}

void check_model(const _SLIDING_FACE *f) {
   if (f->moving_edges != nullptr && f->fixed_edges == nullptr)
      stop_invalid_model(f, "a moving side without a fixed side");
   if (repeat_sign(f) != 0.0 && f->end_has_variables && !f->start_has_variables)
      stop_invalid_model(f, "its last layer is tied to an inactive first layer");
}

void set_defined_count(_SLIDING_FACE *f) {
   const _FACE_SHAPE s = shape_of(f);
   f->no_unknowns_on_slide = (s.D + 1) * s.n + (s.has_nodes ? (s.D + 1) * (s.n + 1) : 0) +
                             s.D * (s.n - 1 + s.first + s.last);
   const unsigned long count = (unsigned long)(f->no_unknowns_on_slide > 0 ? f->no_unknowns_on_slide : 1);
   FREE(&f->disconnect_variables, "disconnect_sliding_variables");
   FREE(&f->disconnect_work, "disconnect_sliding_variables");
   f->disconnect_variables = int_allocate(count, "disconnect_sliding_variables");
   f->disconnect_work = int_allocate(count, "disconnect_sliding_variables");
}

void clear_used(const _SLIDING_FACE *f, int *flags, const _POTENTIAL *p) {
   for (int k = 0; k < p->no_variables; k++) {
      const int local = p->variables[k].unknown - f->unknown_base - 1;
      if (local >= 0 && local < f->no_unknowns_on_slide) flags[local] = 0;
   }
}

void update_disconnect_flags(_SLIDING_FACE *f, const _SLIDING_EDGES *l, bool initial, int counter) {
   const int count = f->no_unknowns_on_slide;
   if (initial) {
      if (counter == count && !f->has_node_potentials) return;
      for (int k = 0; k < count; k++) f->disconnect_work[k] = 1;
      for (int k = 0; k < l->no_edges + l->no_nodes; k++)
         if (k < l->no_edges || l->nodes[k - l->no_edges].node->cnd)
            clear_used(f, f->disconnect_work, &l->potentials[k]);
      memcpy(f->disconnect_variables, f->disconnect_work, (size_t)count * sizeof(int));
      int no_disconnected = 0;
      for (int k = 0; k < count; k++) no_disconnected += f->disconnect_variables[k];
      if (FILE *check = check_stream()) {
         fprintf(check, "no_defined_variables = %d\n", count);
         fprintf(check, "no_disconnect_variables = %d\n", no_disconnected);
      }
      return;
   }
   if (f->disconnect_variables == nullptr || !f->has_node_potentials) return;
   memcpy(f->disconnect_variables, f->disconnect_work, (size_t)count * sizeof(int));
   for (int k = 0; k < l->no_nodes; k++)
      if (l->nodes[k].node->cnd) clear_used(f, f->disconnect_variables, &l->potentials[l->no_edges + k]);
}

// The moving edges of a transient run whose rotor the J x B force drives
// keep, beside each combination, the one of the step before: the rate of
// an edge pairs each stored solution with the map of its own time.
bool keeps_history(const _SLIDING_FACE *f) {
   return !f->nonconformal && calculation.TRANSIENT != 0 && no_dynamic_motions > 0 &&
          dynamic_motions[0]->force_type == J_B_FORCE;
}

// The previous step's combination of every record: its current one when
// the binding moves on to a new step, else the previous one it had. None
// before the first binding of the list.
std::vector<_COMBINATION> previous_combinations(const _SLIDING_EDGES *l, bool rotate) {
   const int records = l->no_edges + l->no_nodes;
   std::vector<_COMBINATION> out((size_t)records);
   if (l->potentials == nullptr) return out;
   for (int k = 0; k < records; k++) {
      const _POTENTIAL *p = &l->potentials[k];
      const _VARIABLE *from = rotate ? p->variables : p->earlier_variables;
      const int n = rotate ? p->no_variables : p->no_earlier_variables;
      if (from != nullptr && n > 0) out[(size_t)k].terms.assign(from, from + n);
   }
   return out;
}

int no_terms(const std::vector<_COMBINATION> &all) {
   int n = 0;
   for (const _COMBINATION &c : all) n += (int)c.terms.size();
   return n;
}

// Copies the combinations (and the previous ones, when kept) into the
// list's own arrays and points each edge and node at its copy.
void store_combinations(_SLIDING_EDGES *l, const std::vector<_COMBINATION> &all, int counter,
                        const std::vector<_COMBINATION> *previous) {
   FREE(&l->potentials, "sliding_edges->potentials");
   FREE(&l->variables, "sliding_edges->variables");
   FREE(&l->variables0, "sliding_edges->variables0");
   l->no_variables0 = 0;
   const int records = l->no_edges + l->no_nodes;
   l->potentials = static_cast<_POTENTIAL *>(
       CALLOC((unsigned long)(records > 0 ? records : 1), sizeof(_POTENTIAL), "sliding_edges->potentials"));
   l->variables = static_cast<_VARIABLE *>(
       CALLOC((unsigned long)(counter > 0 ? counter : 1), sizeof(_VARIABLE), "sliding_edges->variables"));
   l->no_variables = counter;
   if (previous != nullptr) {
      l->no_variables0 = no_terms(*previous);
      l->variables0 = static_cast<_VARIABLE *>(
          CALLOC((unsigned long)(l->no_variables0 > 0 ? l->no_variables0 : 1), sizeof(_VARIABLE),
                 "sliding_edges->variables0"));
   }
   _VARIABLE *run = l->variables, *run0 = l->variables0;
   for (int k = 0; k < records; k++) {
      _POTENTIAL *p = &l->potentials[k];
      p->no_variables = (int)all[(size_t)k].terms.size();
      p->variables = run;
      for (const _VARIABLE &v : all[(size_t)k].terms) *run++ = v;
      if (previous != nullptr) {
         p->no_earlier_variables = (int)(*previous)[(size_t)k].terms.size();
         p->earlier_variables = run0;
         for (const _VARIABLE &v : (*previous)[(size_t)k].terms) *run0++ = v;
      }
      if (k < l->no_edges) l->edges[k].edge->potential = p;
      else l->nodes[k - l->no_edges].node->potential = p;
   }
}

void bind_face(_SLIDING_FACE *f, bool initial, bool rotate, bool keep_previous) {
   check_model(f);
   _SLIDING_EDGES *l = initial ? f->fixed_edges : f->moving_edges;
   if (l == nullptr) return;
   const double d = initial ? 0.0 : face_position(f, l) - face_position(f, f->fixed_edges);
   FILE *check = check_stream();
   if (check != nullptr) fprintf(check, "displacement=%e\n", d);
   if (initial) set_defined_count(f);
   if (!keep_previous) pre_displacement = d;
   if (check != nullptr) fprintf(check, "sliding_edges->no_edges=%d\n", l->no_edges);
   const _GRID g = grid_of(f);
   std::vector<_COMBINATION> all((size_t)(l->no_edges + l->no_nodes));
   bool lost = false;
   int counter = 0;
   for (int k = 0; k < l->no_edges; k++) {
      edge_combination(g, &l->edges[k], pre_displacement, &all[(size_t)k], &lost);
      counter += (int)all[(size_t)k].terms.size();
      // The face's grid is the fixed side's: a fixed edge along or across
      // the motion spread over several grid unknowns leaves their
      // differences to nothing, and the moving side would read them as it
      // pleases. (A diagonal of a grid cell, on a triangulated side, is a
      // combination by nature.) A non-conformal surface binds both its
      // sides at once: the side that does not follow the grid is read
      // through it.
      if (initial && !f->nonconformal && all[(size_t)k].terms.size() > 1 &&
          !is_diagonal(g, &l->edges[k]))
         stop_invalid_model(f, "its divisions do not follow the edges of its fixed side");
   }
   int no_on_nodes = 0;
   for (int k = 0; k < l->no_nodes; k++) {
      _COMBINATION &c = all[(size_t)(l->no_edges + k)];
      node_combination(g, &l->nodes[k], d, &c);
      counter += (int)c.terms.size();
      no_on_nodes += l->nodes[k].node->cnd && !c.terms.empty();
   }
   if (check != nullptr) fprintf(check, "no_variables_on_nodes = %d\n", no_on_nodes);
   if (lost && check != nullptr)
      fprintf(check, "** Warning ** sliding face %d: an edge found no connected unknown.\n",
              f->face_no);
   if (!initial && keeps_history(f)) {
      const std::vector<_COMBINATION> previous = previous_combinations(l, rotate);
      store_combinations(l, all, counter, &previous);
   } else {
      store_combinations(l, all, counter, nullptr);
   }
   update_disconnect_flags(f, l, initial, counter);
   pre_displacement = d;
}

}  // namespace

int set_variables_to_sliding_faces(int b, _SLIDING_FACES *faces) {
   int next = b;
   for (int i = 0; i < faces->count; i++) number_face(&faces->faces[i], &next);
   faces->no_sliding_unknowns = next - b;
   return next;
}

void set_potentials_to_edges_on_sliding_faces(_SLIDING_FACES *faces, bool initial, bool rotate,
                                              bool keep_previous) {
   for (int i = 0; i < faces->count; i++) bind_face(&faces->faces[i], initial, rotate, keep_previous);
}

int sliding_edge_combination(const _SLIDING_FACE *face, const _SLIDING_EDGE_POSITION *place,
                             double d, _VARIABLE *out, int room) {
   _COMBINATION c;
   bool lost = false;
   edge_combination(grid_of(face), place, d, &c, &lost);
   const int n = (int)c.terms.size();
   for (int k = 0; k < n && k < room; k++) out[k] = c.terms[(size_t)k];
   return n;
}

void free_sliding_edge_potentials(_SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      if (l == nullptr || l->no_edges == 0) continue;
      FREE(&l->variables, "sliding_edges->variables");
      FREE(&l->potentials, "sliding_edges->potsentials");
   }
}

void free_sliding_edge_variables_t_dot_solutions(_SLIDING_FACES *faces) {
   for (int i = 0; i < faces->count; i++) {
      _SLIDING_EDGES *l = faces->faces[i].moving_edges;
      if (l == nullptr) continue;
      // the edges' maps lived in these arrays
      for (int k = 0; l->potentials != nullptr && k < l->no_edges; k++) l->edges[k].edge->potential = nullptr;
      for (int k = 0; l->potentials != nullptr && k < l->no_nodes; k++) l->nodes[k].node->potential = nullptr;
      FREE(&l->potentials, "sliding_edges->potentials");
      FREE(&l->variables, "sliding_edges->variables");
      FREE(&l->variables0, "sliding_edges->variables0");
      FREE(&l->variables2, "sliding_edges->variables2");
      l->no_variables = l->no_variables0 = l->no_variables2 = 0;
   }
}
