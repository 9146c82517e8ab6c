// boundary/rotor_carry.cpp
// Partners are found by position: each node of a rotor mesh is carried by
// the displacement and looked up among the mesh's nodes on a fine grid
// (cells of a thousandth of its shortest edge, the cell and its neighbours
// searched, so rounding at a cell's edge loses nothing); an edge's partner
// joins its ends' partners, with the sign of its direction. Only entities
// that carry one unknown of the rotor itself are moved (a moving face edge
// is a combination of the fixed frame's face unknowns, which stay), and an
// unknown that two entities would move differently stays as it is. The
// pairing is kept while the rotor moves by the same displacement a step.
#include "boundary/rotor_carry.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"

namespace {

struct MOVE {
   int    to, from;   // unknowns, from 0
   double factor;
};

struct ROTOR {
   const _SLIDING_FACE *face;
   double               at;   // displacement of the answer last carried
   double               built_for;
   bool                 built;
   std::vector<MOVE>    moves;
};

std::vector<ROTOR>  rotors;
std::vector<double> gathered;

const _MESHED_MODEL *rotor_of(const _SLIDING_FACE *f) {
   return f->moving_edges != nullptr ? f->moving_edges->model : nullptr;
}

bool rotates(const _SLIDING_FACE *f) {
   const int kind = f->cyclic != nullptr ? f->cyclic->type : CYCLIC_NONE;
   return kind == CYCLIC_ROTATION || kind == CYCLIC_ROTATION_MIRROR;
}

void carried_point(const _SLIDING_FACE *f, double by, const _NODE *n, double out[3]) {
   if (rotates(f)) {
      const double c = std::cos(by), s = std::sin(by);
      out[0] = n->x * c - n->y * s;
      out[1] = n->x * s + n->y * c;
      out[2] = n->z;
      return;
   }
   out[0] = n->x, out[1] = n->y, out[2] = n->z;
   out[f->direction] += by;
}

// ---- nodes by position -----------------------------------------------------------------

struct CELL {
   int64_t i, j, k;
   bool    operator==(const CELL &o) const { return i == o.i && j == o.j && k == o.k; }
};
struct CELL_HASH {
   size_t operator()(const CELL &c) const {
      return (size_t)(c.i * 73856093) ^ (size_t)(c.j * 19349663) ^ (size_t)(c.k * 83492791);
   }
};

class NODE_GRID {
 public:
   // Node files keep some eight digits, and distinct nodes lie an edge
   // apart: a thousandth of the shortest edge tells them apart.
   explicit NODE_GRID(const _MESHED_MODEL *m) : model(m) {
      double shortest = INFINITY;
      for (int k = 0; k < m->no_edges; k++) {
         const _NODE *a = m->edges[k].start, *b = m->edges[k].end;
         const double l = std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) +
                                    (a->z - b->z) * (a->z - b->z));
         if (l > 0.0) shortest = std::fmin(shortest, l);
      }
      h = std::isfinite(shortest) ? 1e-3 * shortest : 1.0;
      for (int k = 0; k < m->no_nodes; k++) {
         const double p[3] = {m->nodes[k].x, m->nodes[k].y, m->nodes[k].z};
         cells[cell_of(p)].push_back(k);
      }
   }

   // The one node within the cell size of p, -1 for none or several.
   int node_at(const double p[3]) const {
      const CELL c = cell_of(p);
      int found = -1;
      for (int di = -1; di <= 1; di++)
         for (int dj = -1; dj <= 1; dj++)
            for (int dk = -1; dk <= 1; dk++) {
               const auto at = cells.find({c.i + di, c.j + dj, c.k + dk});
               if (at == cells.end()) continue;
               for (int k : at->second) {
                  const _NODE &n = model->nodes[k];
                  if (std::fabs(n.x - p[0]) > h || std::fabs(n.y - p[1]) > h ||
                      std::fabs(n.z - p[2]) > h)
                     continue;
                  if (found != -1 && found != k) return -1;
                  found = k;
               }
            }
      return found;
   }

 private:
   CELL cell_of(const double p[3]) const {
      return {(int64_t)std::floor(p[0] / h), (int64_t)std::floor(p[1] / h),
              (int64_t)std::floor(p[2] / h)};
   }
   const _MESHED_MODEL                           *model;
   double                                         h = 1.0;
   std::unordered_map<CELL, std::vector<int>, CELL_HASH> cells;
};

// ---- the pairing -----------------------------------------------------------------------

// The entity's one unknown of the rotor itself (from 0) and its coefficient.
bool own_unknown(const _POTENTIAL *p, int *unknown, double *coefficient, _VARIABLE_TYPE *type) {
   if (p == nullptr || p->no_variables != 1) return false;
   const _VARIABLE &v = p->variables[0];
   if (v.unknown < 1 || v.unknown > no_unknowns || v.coefficient == 0.0) return false;
   *unknown = v.unknown - 1, *coefficient = v.coefficient, *type = v.type;
   return true;
}

// to takes factor x from; a second, different move of the same unknown
// cancels both.
class PAIRING {
 public:
   PAIRING() : from(no_unknowns > 0 ? (size_t)no_unknowns : 0, -1), factor(from.size(), 0.0) {}

   void pair(const _POTENTIAL *mine, const _POTENTIAL *partner, double sign) {
      int u = 0, w = 0;
      double a = 0.0, b = 0.0;
      _VARIABLE_TYPE s = A_EDGE, t = A_EDGE;
      if (!own_unknown(mine, &u, &a, &s) || !own_unknown(partner, &w, &b, &t) || s != t) return;
      const double f = sign * b / a;
      if (from[(size_t)u] == -1) from[(size_t)u] = w, factor[(size_t)u] = f;
      else if (from[(size_t)u] != w || factor[(size_t)u] != f) from[(size_t)u] = -2;
   }

   std::vector<MOVE> moves() const {
      std::vector<MOVE> out;
      for (size_t u = 0; u < from.size(); u++)
         if (from[u] >= 0 && !(from[u] == (int)u && factor[u] == 1.0))
            out.push_back({(int)u, from[u], factor[u]});
      return out;
   }

 private:
   std::vector<int>    from;
   std::vector<double> factor;
};

int64_t edge_key(int a, int b) {
   if (a > b) std::swap(a, b);
   return ((int64_t)a << 32) | (int64_t)(uint32_t)b;
}

int node_index(const _MESHED_MODEL *m, const _NODE *n) {
   const long k = n - m->nodes;
   return k >= 0 && k < m->no_nodes ? (int)k : -1;
}

std::vector<MOVE> pair_by_displacement(const _SLIDING_FACE *f, double by) {
   const _MESHED_MODEL *m = rotor_of(f);
   const NODE_GRID      grid(m);
   std::vector<int>     partner((size_t)m->no_nodes, -1);
   PAIRING              pairing;
   for (int k = 0; k < m->no_nodes; k++) {
      double p[3];
      carried_point(f, by, &m->nodes[k], p);
      partner[(size_t)k] = grid.node_at(p);
      if (partner[(size_t)k] >= 0)
         pairing.pair(m->nodes[k].potential, m->nodes[partner[(size_t)k]].potential, 1.0);
   }
   std::unordered_map<int64_t, int> edge_between;
   for (int k = 0; k < m->no_edges; k++) {
      const int a = node_index(m, m->edges[k].start), b = node_index(m, m->edges[k].end);
      if (a < 0 || b < 0) continue;
      const auto added = edge_between.emplace(edge_key(a, b), k);
      if (!added.second) added.first->second = -1;   // two edges on one pair: neither
   }
   for (int k = 0; k < m->no_edges; k++) {
      const _EDGE &e = m->edges[k];
      const int a = node_index(m, e.start), b = node_index(m, e.end);
      if (a < 0 || b < 0) continue;
      const int pa = partner[(size_t)a], pb = partner[(size_t)b];
      if (pa < 0 || pb < 0) continue;
      const auto at = edge_between.find(edge_key(pa, pb));
      if (at == edge_between.end() || at->second < 0) continue;
      const _EDGE &q = m->edges[at->second];
      const double sign = node_index(m, q.start) == pa ? 1.0 : -1.0;
      pairing.pair(e.potential, q.potential, sign);
   }
   return pairing.moves();
}

double displacement(const _SLIDING_FACE *f) {
   return sliding_face_displacement(f, rotor_of(f)->motion);
}

bool same_step(double a, double b, const _SLIDING_FACE *f) {
   return std::fabs(a - b) <= 1e-9 * (std::fabs(a) + std::fabs(f->pitch));
}

void move(const ROTOR &r, double *const *vectors, int count, int n) {
   gathered.resize(r.moves.size());
   for (int v = 0; v < count; v++) {
      double *x = vectors[v];
      for (size_t k = 0; k < r.moves.size(); k++)
         gathered[k] = r.moves[k].from < n ? x[r.moves[k].from] : 0.0;
      for (size_t k = 0; k < r.moves.size(); k++) {
         const MOVE &m = r.moves[k];
         if (m.to < n && m.from < n) x[m.to] = m.factor * gathered[k];
      }
   }
}

}  // namespace

void start_rotor_carry(const _SLIDING_FACES *faces) {
   rotors.clear();
   for (int i = 0; i < faces->count; i++) {
      const _SLIDING_FACE *f = &faces->faces[i];
      const _MESHED_MODEL *m = rotor_of(f);
      if (m == nullptr || m->motion == nullptr || f->nonconformal) continue;
      bool seen = false;
      for (const ROTOR &r : rotors) seen = seen || rotor_of(r.face) == m;
      if (!seen) rotors.push_back({f, displacement(f), 0.0, false, {}});
   }
}

bool carry_with_rotors(double *const *vectors, int count, int n) {
   bool moved = false;
   for (ROTOR &r : rotors) {
      const double now = displacement(r.face), by = now - r.at;
      r.at = now;
      if (by == 0.0) continue;
      if (!r.built || !same_step(by, r.built_for, r.face)) {
         r.moves = pair_by_displacement(r.face, by);
         r.built_for = by, r.built = true;
      }
      move(r, vectors, count, n);
      moved = moved || !r.moves.empty();
   }
   return moved;
}

void free_rotor_carry() {
   rotors.clear();
   rotors.shrink_to_fit();
   gathered.clear();
   gathered.shrink_to_fit();
}
