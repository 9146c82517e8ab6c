// mesh/regular_mesh_grid.cpp
// The grid of a regular mesh: its base nodes (on the first face of the
// period, or on the axis, or on the starting ray of a whole turn), the image
// of each base node in every layer, the base edges, and every edge of the
// region as the image of a base edge inside a layer (transverse) or as the
// link of a base node's images in neighbouring layers (parallel). A region
// that is not such a stack stops the run instead of leaving a table that
// the up-wind terms would read out of place. The region's nodes and edges
// are those of the elements of its materials; an edge that joins two of
// its nodes through other elements only is not part of the stack.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "material/material.h"
#include "mesh/mesh_geometry.h"
#include "mesh/meshed_model.h"
#include "mesh/regular_mesh.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const _CYCLIC &first_condition() { return cyclics.cyclic[0]; }

[[noreturn]] void stop_not_layered(int mesh_no, int node_no) {
   error_message("*** the region of regular mesh %d is not layered along its period (node %d). "
                 "Job stops.\n",
                 mesh_no, node_no);
   EXIT(1);
}

bool in_region(const _REGULAR_MESH *mesh, const _V_ELEMENT *v) {
   if (v->material == nullptr) return false;
   for (int k = 0; k < mesh->no_region_ids; k++)
      if (mesh->region_ids[k] == v->material->id) return true;
   return false;
}

double angle_of(const _NODE *n) { return std::atan2(n->y, n->x); }

bool is_base_node(const _REGULAR_MESH *mesh, const _NODE *n) {
   if (get_cyclic_node(n, 0, 1) != nullptr) return true;
   if (first_condition().type != CYCLIC_ROTATION) return false;
   if (node_on_axis(n)) return true;
   return mesh->full_circle == 1 &&
          std::fabs(angle_of(n) - initial_solution_phase) < mesh->pitch / 2.0;
}

// The layer of x along the line (or circle) of base node b; -1 when x is
// not on it, or when the condition has no layering.
int layer_along(const _REGULAR_MESH *mesh, const _NODE *x, const _NODE *b) {
   const _CYCLIC &c = first_condition();
   if (c.type == CYCLIC_TRANSLATION) {
      const double *d = c.displacement;
      const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double w[3] = {x->x - b->x, x->y - b->y, x->z - b->z};
      const double along = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
      const double off = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - along * along / dd;
      if (off >= distance_for_judgement2) return -1;
      return (int)std::trunc(along / std::sqrt(dd) / mesh->pitch + 0.1);
   }
   if (c.type == CYCLIC_ROTATION) {
      const double dr = std::hypot(x->x, x->y) - std::hypot(b->x, b->y), dz = x->z - b->z;
      if (dr * dr + dz * dz >= distance_for_judgement2) return -1;
      double dphi = angle_of(x) - angle_of(b);
      if (dphi < 0.0) dphi += 2.0 * M_PI;
      return (int)std::trunc(dphi / mesh->pitch + 0.1);
   }
   return -1;
}

// Where a node lies across the motion: its position with the component
// along the period removed (a translation), or its radius and height (a
// rotation). Two nodes on one line of motion have the same place to
// within the judging distance.
struct _ACROSS {
   double v[3];
};

_ACROSS across_of(const _NODE *x) {
   const _CYCLIC &c = first_condition();
   if (c.type == CYCLIC_ROTATION) return {{std::hypot(x->x, x->y), x->z, 0.0}};
   const double *d = c.displacement;
   const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
   const double along = (x->x * d[0] + x->y * d[1] + x->z * d[2]) / dd;
   return {{x->x - along * d[0], x->y - along * d[1], x->z - along * d[2]}};
}

// Open addressing over a power-of-two table of at least twice as many
// slots as keys, the slots side by side in one array: a look-up costs a
// hash and a probe or two, without a node allocation per key.
template <class SLOT> class FLAT_TABLE {
 public:
   explicit FLAT_TABLE(size_t keys) {
      size_t size = 16;
      while (size < 2 * keys) size *= 2;
      slots_.assign(size, SLOT{});
      mask_ = size - 1;
   }
   // The slot of the key: its own, or the free one where it would go.
   template <class KEY> SLOT &slot_of(const KEY &key) {
      for (size_t at = SLOT::hash(key) & mask_;; at = (at + 1) & mask_)
         if (!slots_[at].used || slots_[at].holds(key)) return slots_[at];
   }

 private:
   std::vector<SLOT> slots_;
   size_t            mask_ = 0;
};

size_t mix(uint64_t x) {
   x ^= x >> 31;
   x *= 0x9e3779b97f4a7c15ull;
   return (size_t)(x ^ (x >> 29));
}

// A cell across the motion and the run of columns (sorted by cell, then by
// column) that lie in it.
struct _CELL {
   long long key[3];
};

struct _CELL_SLOT {
   bool      used = false;
   _CELL     cell{};
   int       first = 0, count = 0;
   static size_t hash(const _CELL &c) {
      return mix((uint64_t)c.key[0] ^ mix((uint64_t)c.key[1] ^ mix((uint64_t)c.key[2])));
   }
   bool holds(const _CELL &c) const {
      return cell.key[0] == c.key[0] && cell.key[1] == c.key[1] && cell.key[2] == c.key[2];
   }
};

// The base columns bucketed by their place across the motion in cells of
// four judging distances centred on the axes' zeros (a place that is 0
// across, as every node's along a translation on an axis, lies mid-cell),
// so that a node looks at the columns of its own cell, and of a
// neighbouring cell only where it lies within (a margin over) one judging
// distance of that side, instead of every column. Places too far out for
// the cells (or no judging distance) leave every column a candidate.
class BASE_LINE_INDEX {
 public:
   explicit BASE_LINE_INDEX(const _REGULAR_MESH *mesh)
       : mesh_(mesh), cells_((size_t)mesh->no_base_nodes) {
      cell_ = 4.0 * std::sqrt(distance_for_judgement2);
      usable_ = cell_ > 0.0 && std::isfinite(cell_);
      const int n = mesh->no_base_nodes;
      std::vector<std::pair<_CELL, int>> keyed;
      for (int c = 0; c < n && usable_; c++) {
         _CELL cell;
         if (!cell_of(across_of(grid_node(mesh, 0, c)), &cell)) usable_ = false;
         else keyed.push_back({cell, c});
      }
      if (!usable_) return;
      std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
         if (a.first.key[0] != b.first.key[0]) return a.first.key[0] < b.first.key[0];
         if (a.first.key[1] != b.first.key[1]) return a.first.key[1] < b.first.key[1];
         if (a.first.key[2] != b.first.key[2]) return a.first.key[2] < b.first.key[2];
         return a.second < b.second;
      });
      for (size_t k = 0; k < keyed.size(); k++) {
         columns_.push_back(keyed[k].second);
         _CELL_SLOT &slot = cells_.slot_of(keyed[k].first);
         if (!slot.used) slot = {true, keyed[k].first, (int)k, 0};
         slot.count++;
      }
   }

   // The columns whose line may hold x, in increasing order.
   const std::vector<int> &candidates(const _NODE *x) {
      found_.clear();
      _CELL cell;
      const _ACROSS a = across_of(x);
      if (!usable_ || !cell_of(a, &cell)) {
         for (int c = 0; c < mesh_->no_base_nodes; c++) found_.push_back(c);
         return found_;
      }
      int low[3], high[3];
      for (int d = 0; d < 3; d++) {
         const double within = a.v[d] / cell_ + 0.5 - (double)cell.key[d];
         low[d] = within < 0.3 ? -1 : 0;
         high[d] = within > 0.7 ? 1 : 0;
      }
      int runs = 0;
      for (long long i = low[0]; i <= high[0]; i++)
         for (long long j = low[1]; j <= high[1]; j++)
            for (long long k = low[2]; k <= high[2]; k++) {
               const _CELL near = {{cell.key[0] + i, cell.key[1] + j, cell.key[2] + k}};
               const _CELL_SLOT &slot = cells_.slot_of(near);
               if (!slot.used) continue;
               found_.insert(found_.end(), columns_.begin() + slot.first,
                             columns_.begin() + slot.first + slot.count);
               runs++;
            }
      if (runs > 1) std::sort(found_.begin(), found_.end());
      return found_;
   }

 private:
   bool cell_of(const _ACROSS &a, _CELL *cell) const {
      for (int k = 0; k < 3; k++) {
         const double q = std::floor(a.v[k] / cell_ + 0.5);
         if (!(std::fabs(q) < 1e15)) return false;
         cell->key[k] = (long long)q;
      }
      return true;
   }

   const _REGULAR_MESH   *mesh_;
   double                 cell_ = 0.0;
   bool                   usable_ = false;
   FLAT_TABLE<_CELL_SLOT> cells_;
   std::vector<int>       columns_;   // grouped by cell
   std::vector<int>       found_;
};

// Places x in the first column along whose line it lies at a layer other
// than 0; a node placed nowhere is not part of a stack.
void place_node(_REGULAR_MESH *mesh, int mesh_no, _NODE *x, BASE_LINE_INDEX *lines) {
   const int L = mesh->no_layers;
   for (const int c : lines->candidates(x)) {
      _NODE *b = grid_node(mesh, 0, c);
      if (b == x) {
         if (mesh->full_circle != 1) return;
         grid_node(mesh, L, c) = x;
         continue;
      }
      const int r = layer_along(mesh, x, b);
      if (r < 0 || r == 0) continue;
      if (r > L || (mesh->full_circle == 1 && r == L)) stop_not_layered(mesh_no, x->number);
      grid_node(mesh, r, c) = x;
      return;
   }
   if (!is_base_node(mesh, x)) stop_not_layered(mesh_no, x->number);
}

struct _GRID_PLACE {
   int row, column;
};

// The row of a node outside the region; a region node off the grid has -1.
const int OUTSIDE = -2;

// A region's nodes and edges in the order of the model's arrays, found from
// the elements of its materials, so that the grid never walks the rest of
// the model; and the place of every node in the grid.
struct _REGION {
   std::vector<_NODE *>     nodes;
   std::vector<_EDGE *>     edges;
   std::vector<_GRID_PLACE> place;   // by position in the node array
};

bool inside(const _REGION &region, const _NODE *n) {
   return region.place[(size_t)(n - nodes)].row != OUTSIDE;
}

// The set bits of a bit set in increasing order: the members of a set
// gathered in any order, each once, without sorting the many repeats.
std::vector<size_t> members_in_order(const std::vector<uint64_t> &bits) {
   std::vector<size_t> members;
   for (size_t w = 0; w < bits.size(); w++)
      for (uint64_t word = bits[w]; word != 0; word &= word - 1)
         members.push_back(w * 64 + (size_t)__builtin_ctzll(word));
   return members;
}

// The edges of the model in hand before it is stored, which lie in a chain
// and not yet in one array: the region's, each once, in no particular
// order (only their count is read).
void gather_listed_edges(const _REGULAR_MESH *mesh, _REGION *region, bool edges_known) {
   std::vector<_EDGE *> &found = region->edges;
   if (!edges_known) {
      int k = 0;
      for (_EDGE *e = edges; e != nullptr && k < no_edges; e = e->next, k++)
         if (inside(*region, e->start) && inside(*region, e->end)) found.push_back(e);
      return;
   }
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *v = &v_elements[e];
      if (in_region(mesh, v)) found.insert(found.end(), v->edges, v->edges + v->type->no_edges);
   }
   std::sort(found.begin(), found.end());
   found.erase(std::unique(found.begin(), found.end()), found.end());
}

// Elements without edge records (none in the runs that build grids) leave
// the region's edges to a scan of every edge with both ends in the region.
// Each edge of the region is shared by several of its elements: a bit per
// edge of the model (an eighth of a byte) collects them.
_REGION region_of(const _REGULAR_MESH *mesh, bool listed_edges) {
   _REGION region;
   region.place.assign((size_t)no_nodes, _GRID_PLACE{OUTSIDE, OUTSIDE});
   bool edges_known = true;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *v = &v_elements[e];
      if (!in_region(mesh, v)) continue;
      for (int k = 0; k < v->type->no_nodes; k++) {
         _GRID_PLACE &p = region.place[(size_t)(v->nodes[k] - nodes)];
         if (p.row != OUTSIDE) continue;
         p = {-1, -1};
         region.nodes.push_back(v->nodes[k]);
      }
      edges_known = edges_known && v->edges != nullptr;
   }
   std::sort(region.nodes.begin(), region.nodes.end());
   if (listed_edges) {
      gather_listed_edges(mesh, &region, edges_known);
      return region;
   }
   if (!edges_known) {
      for (int k = 0; k < no_edges; k++)
         if (inside(region, edges[k].start) && inside(region, edges[k].end))
            region.edges.push_back(&edges[k]);
      return region;
   }
   std::vector<uint64_t> edge_bits(((size_t)no_edges + 63) / 64, 0);
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *v = &v_elements[e];
      if (!in_region(mesh, v)) continue;
      for (int j = 0; j < v->type->no_edges; j++) {
         const size_t at = (size_t)(v->edges[j] - edges);
         edge_bits[at / 64] |= uint64_t{1} << (at % 64);
      }
   }
   for (size_t at : members_in_order(edge_bits)) region.edges.push_back(&edges[at]);
   return region;
}

// The first place of every node in the scan order rows 0.., columns 0...
void place_grid_nodes(const _REGULAR_MESH *mesh, _REGION *region) {
   for (int r = mesh->no_layers; r >= 0; r--)
      for (int c = mesh->no_base_nodes - 1; c >= 0; c--) {
         const _NODE *n = grid_node(mesh, r, c);
         if (n != nullptr) region->place[(size_t)(n - nodes)] = {r, c};
      }
}

long column_pair(int a, int b, int no_columns) {
   return a < b ? (long)a * no_columns + b : (long)b * no_columns + a;
}

void classify_parallel(_REGULAR_MESH *mesh, int mesh_no, _EDGE *e, int r1, int r2, int c) {
   const int L = mesh->no_layers;
   if (mesh->full_circle == 1) {
      if (r1 == 0 && r2 != 1) r1 = L;
      else if (r2 == 0 && r1 != 1) r2 = L;
   }
   if (std::abs(r1 - r2) != 1) stop_not_layered(mesh_no, e->start->number);
   if (r1 < r2) parallel_entry(mesh, r1, c) = {e, 1, 0, 0, 0};
   else parallel_entry(mesh, r2, c) = {e, -1, 0, 0, 0};
}

// The base edge joining a pair of columns.
struct _PAIR_SLOT {
   bool   used = false;
   long   pair = 0;
   int    base_edge = 0;
   static size_t hash(long pair) { return mix((uint64_t)pair); }
   bool holds(long p) const { return pair == p; }
};

void classify_transverse(_REGULAR_MESH *mesh, int mesh_no, _EDGE *e, _GRID_PLACE s,
                         _GRID_PLACE t, FLAT_TABLE<_PAIR_SLOT> *base_edge_of) {
   if (s.row != 0 && t.row != 0 && s.row != t.row) stop_not_layered(mesh_no, e->start->number);
   const _PAIR_SLOT &found =
       base_edge_of->slot_of(column_pair(s.column, t.column, mesh->no_base_nodes));
   if (!found.used) return;
   const int b = found.base_edge;
   _REGULAR_EDGE &base = transverse_entry(mesh, 0, b);
   if (base.edge == e) {
      base.layer = 0;
      base.start_index = s.column;
      base.end_index = t.column;
      return;
   }
   const int connection = edge_node_connection(base.edge, grid_node(mesh, 0, s.column),
                                               grid_node(mesh, 0, t.column));
   const int r = s.row != 0 ? s.row : t.row;
   _REGULAR_EDGE &entry = transverse_entry(mesh, r, b);
   if (r != 0) {
      entry.edge = e;
      entry.direction = (short)connection;
   }
   entry.layer = r;
   entry.start_index = connection > 0 ? s.column : t.column;
   entry.end_index = connection > 0 ? t.column : s.column;
}

// The nodes alone (`nodes_only`) for the model in hand before it is
// stored: its edges are not yet in one array, and only the lines of
// motion are asked for.
void build_grid(_REGULAR_MESH *mesh, int mesh_no, bool nodes_only) {
   const int L = mesh->no_layers;
   _REGION region = region_of(mesh, nodes_only);
   std::vector<_NODE *> base;
   for (_NODE *n : region.nodes)
      if (is_base_node(mesh, n)) base.push_back(n);
   mesh->no_base_nodes = (int)base.size();
   const int Nn = mesh->no_base_nodes;
   // Every layer has edges of its own: more layers than the region has
   // edges come from a wrong REGULAR_NDIV and would size the grid for
   // nothing.
   if ((long long)L > (long long)region.edges.size()) {
      error_message("*** regular mesh %d: REGULAR_NDIV %d is more layers than its region has. "
                    "Job stops.\n",
                    mesh_no, L);
      EXIT(1);
   }
   mesh->nodes = static_cast<_NODE **>(
       CALLOC((unsigned long)(L + 1) * (unsigned long)Nn, sizeof(_NODE *), "mesh->nodes"));
   for (int c = 0; c < Nn; c++) grid_node(mesh, 0, c) = base[(size_t)c];
   BASE_LINE_INDEX lines(mesh);
   for (_NODE *n : region.nodes) place_node(mesh, mesh_no, n, &lines);
   if (nodes_only) return;

   std::vector<_EDGE *> base_edges;
   for (_EDGE *e : region.edges)
      if (is_base_node(mesh, e->start) && is_base_node(mesh, e->end)) base_edges.push_back(e);
   mesh->no_base_edges = (int)base_edges.size();
   const int Ne = mesh->no_base_edges;
   mesh->parallel_edges = static_cast<_REGULAR_EDGE *>(CALLOC(
       (unsigned long)L * (unsigned long)Nn, sizeof(_REGULAR_EDGE), "mesh->parallel_edges"));
   mesh->transverse_edges = static_cast<_REGULAR_EDGE *>(
       CALLOC((unsigned long)(L + 1) * (unsigned long)Ne, sizeof(_REGULAR_EDGE),
              "mesh->transvese_edges"));
   for (int b = 0; b < Ne; b++) transverse_entry(mesh, 0, b) = {base_edges[(size_t)b], 1, 0, 0, 0};

   place_grid_nodes(mesh, &region);
   const std::vector<_GRID_PLACE> &place = region.place;
   // The first base edge of a pair of columns stands for the pair.
   FLAT_TABLE<_PAIR_SLOT> base_edge_of((size_t)Ne);
   for (int b = 0; b < Ne; b++) {
      const _EDGE *e = base_edges[(size_t)b];
      const _GRID_PLACE s = place[(size_t)(e->start - nodes)], t = place[(size_t)(e->end - nodes)];
      const long pair = column_pair(s.column, t.column, Nn);
      _PAIR_SLOT &slot = base_edge_of.slot_of(pair);
      if (!slot.used) slot = {true, pair, b};
   }
   for (_EDGE *e : region.edges) {
      const _GRID_PLACE s = place[(size_t)(e->start - nodes)], t = place[(size_t)(e->end - nodes)];
      if (s.row < 0) stop_not_layered(mesh_no, e->start->number);
      if (t.row < 0) stop_not_layered(mesh_no, e->end->number);
      if (s.column == t.column) classify_parallel(mesh, mesh_no, e, s.row, t.row, s.column);
      else classify_transverse(mesh, mesh_no, e, s, t, &base_edge_of);
   }
}

int signed_edge_number(const _REGULAR_EDGE &entry) {
   return entry.edge == nullptr ? 0 : entry.direction * entry.edge->number;
}

}   // namespace

// A table's numbers gathered in the order its records lie in memory, then
// printed row by row: "%d  " per number, a line end per row, formatted in
// one buffer and written at once, since the tables of a long stack run to
// many thousand numbers.
template <class RECORD_AT, class NUMBER_OF>
static void print_table(FILE *out, std::vector<int> *numbers, std::string *text, int rows,
                        int columns, RECORD_AT record_at, NUMBER_OF number_of) {
   numbers->assign((size_t)rows * (size_t)columns, 0);
   for_each_entry(record_at, rows, columns, [&](int r, int c) {
      (*numbers)[(size_t)r * (size_t)columns + (size_t)c] = number_of(r, c);
   });
   // At most 11 characters a number ("-2147483648") and its two blanks.
   const size_t widest = 13;
   text->resize((size_t)rows * ((size_t)columns * widest + 1));
   char *at = &(*text)[0];
   for (int r = 0; r < rows; r++) {
      for (int c = 0; c < columns; c++) {
         const int number = (*numbers)[(size_t)r * (size_t)columns + (size_t)c];
         at = std::to_chars(at, at + widest, number).ptr;
         *at++ = ' ';
         *at++ = ' ';
      }
      *at++ = '\n';
   }
   fwrite(text->data(), 1, (size_t)(at - text->data()), out);
}

void print_regular_mesh(FILE *out, const _REGULAR_MESH *mesh) {
   const int L = mesh->no_layers;
   std::vector<int> numbers;
   std::string text;
   fprintf(out, "\n\n*********** Regular mesh **********************************************\n");
   fprintf(out, "     number of layers     = %d\n", L);
   fprintf(out, "     number of base_nodes = %d\n", mesh->no_base_nodes);
   fprintf(out, "     number of base_edges = %d\n", mesh->no_base_edges);
   fprintf(out, "------------ nodes ----------------------\n");
   print_table(
       out, &numbers, &text, L + 1, mesh->no_base_nodes,
       [mesh](int r, int c) { return grid_node(mesh, r, c); },
       [mesh](int r, int c) {
          const _NODE *n = grid_node(mesh, r, c);
          return n == nullptr ? 0 : n->number;
       });
   fprintf(out, "\n------------ transverse edges  ----------------------\n");
   const int transverse_rows = mesh->full_circle == 1 ? L : L + 1;
   print_table(
       out, &numbers, &text, transverse_rows, mesh->no_base_edges,
       [mesh](int r, int b) { return transverse_entry(mesh, r, b).edge; },
       [mesh](int r, int b) { return signed_edge_number(transverse_entry(mesh, r, b)); });
   fprintf(out, "\n------------ parallel edges  ----------------------\n");
   print_table(
       out, &numbers, &text, L, mesh->no_base_nodes,
       [mesh](int r, int c) { return parallel_entry(mesh, r, c).edge; },
       [mesh](int r, int c) { return signed_edge_number(parallel_entry(mesh, r, c)); });
}

static void free_grid(_REGULAR_MESH *mesh) {
   FREE(&mesh->nodes, "mesh->nodes");
   FREE(&mesh->parallel_edges, "mesh->parallel_edges");
   FREE(&mesh->transverse_edges, "mesh->transverse_edges");
}

void create_regular_mesh() {
   if (regular_meshes == nullptr) return;
   for (int i = 0; i < regular_meshes->no_meshes; i++) {
      _REGULAR_MESH *mesh = &regular_meshes->meshes[i];
      free_grid(mesh);
      build_grid(mesh, i + 1, false);
      if (FILE *check = check_stream()) print_regular_mesh(check, mesh);
   }
}

void place_regular_mesh_nodes() {
   if (regular_meshes == nullptr) return;
   for (int i = 0; i < regular_meshes->no_meshes; i++) {
      free_grid(&regular_meshes->meshes[i]);
      build_grid(&regular_meshes->meshes[i], i + 1, true);
   }
}

void free_regular_mesh_grids() {
   if (regular_meshes == nullptr) return;
   for (int i = 0; i < regular_meshes->no_meshes; i++) free_grid(&regular_meshes->meshes[i]);
}

void set_contacting_pararell_edge_in_regular_mesh(REGULAR_MESHES *meshes) {
   if (static_coordinate_in_steady_current != 0 || meshes == nullptr) return;
   const int count = meshes->no_meshes;
   for (int i = 0; i < count; i++)
      meshes->meshes[i].node_contacting = static_cast<short *>(CALLOC(
          (unsigned long)meshes->meshes[i].no_base_nodes, sizeof(short), "mesh->node_contacting"));
   for (int i = 0; i < count; i++)
      for (int j = i + 1; j < count; j++) {
         _REGULAR_MESH *a = &meshes->meshes[i], *b = &meshes->meshes[j];
         for (int p = 0; p < a->no_base_nodes; p++)
            for (int q = 0; q < b->no_base_nodes; q++)
               if (grid_node(a, 0, p) == grid_node(b, 0, q))
                  a->node_contacting[p] = b->node_contacting[q] = 1;
      }
   for (int i = 0; i < count; i++) {
      _REGULAR_MESH *mesh = &meshes->meshes[i];
      for (int c = 0; c < mesh->no_base_nodes; c++) {
         if (mesh->node_contacting[c] == 0) continue;
         for (int r = 0; r < mesh->no_layers; r++)
            if (parallel_entry(mesh, r, c).edge != nullptr)
               parallel_entry(mesh, r, c).edge->regular_contact = 1;
      }
      FREE(&mesh->node_contacting, "mesh->node_contacting");
   }
}
