// mesh/nonconformal_edges.cpp
// Quadrilaterals met by two triangles, and the ties of their diagonal
// edges. The matching indexes the open triangles by their corners, so each
// quadrilateral looks only at the few triangles that touch it, and keeps
// the order of a plain search of the list (the first triangle in list order,
// then the first after it). A diagonal takes the mean of the values that
// close each triangle's loop: exact for a uniform field on a parallelogram,
// whose two halves hold the same flux.
#include "mesh/nonconformal_edges.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "element/element_types.h"
#include "mesh/mesh_dump.h"
#include "mesh/potential.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface_element.h"
#include "mesh/topology.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

enum { RELATION_INTS = 9 };   // diagonal, a, b, c, d, s_a, s_b, s_c, s_d
const char *const WORK_FILE = "nonconformal_edges";

int corner_count(const _FACE *f) { return f->kind->no_corners; }

// The open triangles at each node, with their places in the list: the
// (corner, place) entries grouped by a hash of the corner, each group in
// list order. Two counting passes build it, with no sort.
struct triangle_index {
   std::vector<std::pair<const _NODE *, int>> entries;
   std::vector<int>                           group_start;   // one more than the groups
   std::vector<_FACE *>                       triangles;     // in list order
   std::vector<char>                          taken;
   int                                        shift = 63;
};

size_t group_of(const triangle_index &index, const _NODE *corner) {
   return (size_t)(((uint64_t)(uintptr_t)corner * 0x9E3779B97F4A7C15ull) >> index.shift);
}

triangle_index index_triangles(_FACE *open) {
   triangle_index index;
   for (_FACE *f = open; f != nullptr; f = f->next)
      if (corner_count(f) == 3) index.triangles.push_back(f);
   size_t groups = 2;
   while (groups < index.triangles.size()) groups *= 2, index.shift--;
   index.group_start.assign(groups + 1, 0);
   for (const _FACE *t : index.triangles)
      for (int i = 0; i < 3; i++) index.group_start[group_of(index, t->corners[i]) + 1]++;
   for (size_t g = 0; g < groups; g++) index.group_start[g + 1] += index.group_start[g];
   std::vector<int> next(index.group_start.begin(), index.group_start.end() - 1);
   index.entries.resize(3 * index.triangles.size());
   for (size_t place = 0; place < index.triangles.size(); place++)
      for (int i = 0; i < 3; i++) {
         const _NODE *corner = index.triangles[place]->corners[i];
         index.entries[(size_t)next[group_of(index, corner)]++] = {corner, (int)place};
      }
   index.taken.assign(index.triangles.size(), 0);
   return index;
}

// The first free triangle after place `after` that lies on the quadrilateral;
// -1 when none. A triangle on it holds three of its four corners, so it
// holds the first corner or the second.
int first_triangle_on(const triangle_index &index, const _FACE *quad, int after, int *diagonal) {
   int best = -1;
   for (int c = 0; c < 2; c++) {
      const _NODE *corner = quad->corners[c];
      const size_t g = group_of(index, corner);
      for (int k = index.group_start[g]; k < index.group_start[g + 1]; k++) {
         const std::pair<const _NODE *, int> &at = index.entries[(size_t)k];
         if (at.first != corner || at.second <= after) continue;
         const int place = at.second;
         if (best >= 0 && place >= best) break;   // places rise along a group
         if (index.taken[(size_t)place]) continue;
         const int r = triangle_on_quad(index.triangles[(size_t)place], quad);
         if (r < 0) continue;
         best = place;
         *diagonal = r;
      }
   }
   return best;
}

void put_ints(const int32_t *values, size_t count, _FFILE *file) {
   if (fwrite(values, sizeof(int32_t), count, file->stream) != count) {
      error_message("*** write error on file %s. Job stops.\n", WORK_FILE);
      EXIT(1);
   }
}

// Counted against the file's length while the numbering reads it, so a
// short file is damage, not a failed read.
void get_ints(int32_t *values, size_t count, _FFILE *file) {
   mesh_dump_read(values, sizeof(int32_t), count, file);
}

// The edge of the triangle's loop from corner i to corner i + 1, with +1
// where the edge runs that way. Found by its ends, so the loop order is
// the corners' whatever order the element's face table lists the edges in.
_EDGE *loop_edge(const _FACE *triangle, _EDGE *const *face_edges, int i, int *sign) {
   const _NODE *from = triangle->corners[i], *to = triangle->corners[(i + 1) % 3];
   for (int j = 0; j < 3; j++) {
      _EDGE *e = face_edges[j];
      if (e->start == from && e->end == to) return *sign = 1, e;
      if (e->start == to && e->end == from) return *sign = -1, e;
   }
   *sign = 0;
   return nullptr;
}

// The diagonal of a triangle face and the two edges after it, each with the
// sign that closes the loop through the diagonal.
void other_edges(const _FACE *triangle, int diagonal, _EDGE **diagonal_edge, _EDGE **others,
                 int *signs) {
   _EDGE *face_edges[3];
   get_surface_edges(triangle->element, triangle->face_index, FACE_OUTWARD, face_edges);
   int s[3];
   _EDGE *e[3];
   for (int i = 0; i < 3; i++) e[i] = loop_edge(triangle, face_edges, i, &s[i]);
   *diagonal_edge = e[diagonal];
   for (int j = 1; j <= 2; j++) {
      const int i = (diagonal + j) % 3;
      others[j - 1] = e[i];
      signs[j - 1] = -(s[diagonal] * s[i]);
   }
}

int32_t checked_count(_FFILE *file) {
   int32_t count = 0;
   get_ints(&count, 1, file);
   if (count < 0) stop_damaged_file(WORK_FILE, "a negative relation count");
   return count;
}

_EDGE *edge_of_number(int32_t number, _EDGE *edges, long first, int mesh_edges) {
   if (number < 1 || number > mesh_edges) stop_damaged_file(WORK_FILE, "an edge number out of range");
   return &edges[first + number - 1];
}

_NONCONFORMAL_EDGE_RELATION decode(const int32_t *r, _EDGE *edges, long first, int mesh_edges) {
   _NONCONFORMAL_EDGE_RELATION relation;
   relation.diagonal = edge_of_number(r[0], edges, first, mesh_edges);
   for (int j = 0; j < 4; j++) {
      relation.others[j] = edge_of_number(r[1 + j], edges, first, mesh_edges);
      if (r[5 + j] != 1 && r[5 + j] != -1) stop_damaged_file(WORK_FILE, "a sign other than 1 or -1");
      relation.signs[j] = r[5 + j];
   }
   return relation;
}

void tie(const _NONCONFORMAL_EDGE_RELATION &relation) {
   _EDGE *diagonal = relation.diagonal;
   for (int j = 0; j < 4; j++) {
      const _POTENTIAL *p = relation.others[j]->potential;
      for (int v = 0; p != nullptr && v < p->no_variables; v++) {
         const _VARIABLE &term = p->variables[v];
         diagonal->potential = set_variable(diagonal->potential, term.type, term.unknown,
                                            relation.signs[j] * term.coefficient * 0.5);
      }
   }
}

}  // namespace

int triangle_on_quad(const _FACE *triangle, const _FACE *quad) {
   _NODE *const *t = triangle->corners;
   _NODE *const *q = quad->corners;
   int k = 0;
   while (k < 4 && q[k] != t[0]) k++;
   if (k == 4) return -1;
   if (t[1] == q[(k + 3) % 4]) {
      if (t[2] == q[(k + 2) % 4]) return 2;
      return t[2] == q[(k + 1) % 4] ? 1 : -1;
   }
   if (t[1] == q[(k + 2) % 4]) return t[2] == q[(k + 1) % 4] ? 0 : -1;
   return -1;
}

std::vector<_QUAD_ON_TRIANGLES> quads_on_triangles(_FACE *open) {
   std::vector<_QUAD_ON_TRIANGLES> matches;
   triangle_index index = index_triangles(open);
   if (index.triangles.size() < 2) return matches;
   for (_FACE *quad = open; quad != nullptr; quad = quad->next) {
      if (corner_count(quad) != 4) continue;
      _QUAD_ON_TRIANGLES m = {quad, nullptr, nullptr, -1, -1};
      const int first = first_triangle_on(index, quad, -1, &m.first_diagonal);
      if (first < 0) continue;
      const int second = first_triangle_on(index, quad, first, &m.second_diagonal);
      if (second < 0) continue;
      index.taken[first] = index.taken[second] = 1;
      m.first = index.triangles[first];
      m.second = index.triangles[second];
      matches.push_back(m);
   }
   return matches;
}

_NONCONFORMAL_EDGE_RELATION nonconformal_edge_relation(const _QUAD_ON_TRIANGLES &match) {
   _NONCONFORMAL_EDGE_RELATION relation;
   _EDGE *second_diagonal = nullptr;
   other_edges(match.first, match.first_diagonal, &relation.diagonal, relation.others,
               relation.signs);
   other_edges(match.second, match.second_diagonal, &second_diagonal, relation.others + 2,
               relation.signs + 2);
   return relation;
}

void find_nonconformal_edges(const std::vector<_QUAD_ON_TRIANGLES> &matches, _FFILE *file) {
   const int32_t count = (int32_t)matches.size();
   put_ints(&count, 1, file);
   for (const _QUAD_ON_TRIANGLES &m : matches) {
      const _NONCONFORMAL_EDGE_RELATION r = nonconformal_edge_relation(m);
      r.diagonal->nonconformal_edge = 1;
      const int32_t record[RELATION_INTS] = {
          r.diagonal->number,  r.others[0]->number, r.others[1]->number,
          r.others[2]->number, r.others[3]->number, r.signs[0],
          r.signs[1],          r.signs[2],          r.signs[3]};
      put_ints(record, RELATION_INTS, file);
   }
}

std::vector<_NONCONFORMAL_EDGE_RELATION> read_nonconformal_edges(_FFILE *file, _EDGE *edges) {
   std::vector<_NONCONFORMAL_EDGE_RELATION> relations;
   long first = 0;
   for (const _MESHED_MODEL *m = global_model; m != nullptr; m = m->next) {
      const int32_t count = checked_count(file);
      // Each relation names five distinct edges of the mesh: more relations
      // than edges cannot be sound, and would only size a needless array.
      if (count > m->no_edges) stop_damaged_file(WORK_FILE, "more relations than edges");
      relations.reserve(relations.size() + (size_t)count);
      for (int32_t k = 0; k < count; k++) {
         int32_t record[RELATION_INTS];
         get_ints(record, RELATION_INTS, file);
         relations.push_back(decode(record, edges, first, m->no_edges));
      }
      first += m->no_edges;
   }
   return relations;
}

void write_nonconformal_surfaces() {
   if (apply_nonconformal_mesh != 2) return;
   output_sliding_surface(ffile_nonconformal_edges, global_model, &nonconformal_faces);
}

void read_nonconformal_surfaces(_FFILE *file) {
   input_sliding_surface(file, global_model, &nonconformal_faces);
   // The file holds no node records: the faces carry no scalar potentials
   // of their own in any job that reads them.
   for (int i = 0; i < nonconformal_faces.count; i++)
      nonconformal_faces.faces[i].has_node_potentials = 0;
}

// The relations read ahead of the numbering, for the ties after it.
static std::vector<_NONCONFORMAL_EDGE_RELATION> pending_relations;
static bool                                     relations_loaded = false;

void load_nonconformal_edges(_EDGE *edges) {
   if (ffile_nonconformal_edges == nullptr)
      ffile_nonconformal_edges = ffile_create(WORK_FILE, BINARY_FILE);
   ffile_open(ffile_nonconformal_edges, "r");
   begin_mesh_dump_reading(ffile_nonconformal_edges);
   pending_relations = read_nonconformal_edges(ffile_nonconformal_edges, edges);
   if (apply_nonconformal_mesh == 2) read_nonconformal_surfaces(ffile_nonconformal_edges);
   // Nothing may follow the last block.
   end_mesh_dump_reading(ffile_nonconformal_edges);
   ffile_free(&ffile_nonconformal_edges);
   relations_loaded = true;
}

int set_nonconformal_edge_potential(_EDGE *edges, int n) {
   if (!relations_loaded) load_nonconformal_edges(edges);
   for (const _NONCONFORMAL_EDGE_RELATION &r : pending_relations) tie(r);
   std::vector<_NONCONFORMAL_EDGE_RELATION>().swap(pending_relations);
   relations_loaded = false;
   return n;
}
