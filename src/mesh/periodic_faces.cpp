// mesh/periodic_faces.cpp
// Pairs the open faces of a mesh that a periodic condition relates, links
// their nodes and edges and snaps each image node exactly onto the image of
// its source, so that the two sides of a period are geometrically identical
// to the last bit whatever the mesh generator left.
//
// The pairing keeps the rule of a plain scan (for each face in list order,
// the first later face that matches) but takes the candidates from a hashed
// grid of the face centres, so it costs a few lookups per face instead of a
// pass over all open faces.
#include "mesh/periodic_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "element/element_types.h"
#include "mesh/meshed_model.h"
#include "mesh/surface_element.h"
#include "settings/boundary_conditions.h"
#include "utility/exit.h"

namespace {

enum { MAX_FACE_NODES = 9, MAX_FACE_EDGES = 12, MAX_CORNERS = 4 };

bool is_half_turn(const _CYCLIC *c) { return std::fabs(c->angle / M_PI - 1.0) < 1e-6; }

void rotate_about_z(const _CYCLIC *c, const double p[3], double image[3]) {
   image[0] = p[0] * c->cos_angle - p[1] * c->sin_angle;
   image[1] = p[0] * c->sin_angle + p[1] * c->cos_angle;
   image[2] = p[2];
}

void node_position(const _NODE *n, double p[3]) {
   p[0] = n->x;
   p[1] = n->y;
   p[2] = n->z;
}

bool node_at(const _NODE *n, const double p[3]) {
   double q[3];
   node_position(n, q);
   return same_position(q, p);
}

// ---- the face test ----------------------------------------------------------------

// Whether b's corners are the images of a's: the image of a's first corner
// picks b's first coinciding corner, and the rest must follow in the
// opposite cyclic order (the same order under the z mirror, which turns the
// outward normal over).
bool images_match(const _CYCLIC *c, const _FACE *a, const _FACE *b) {
   const int n = a->kind->no_corners;
   double image[MAX_CORNERS][3];
   for (int i = 0; i < n; i++) cyclic_position_of_node(c, a->corners[i], image[i]);
   int j0 = 0;
   while (j0 < n && !node_at(b->corners[j0], image[0])) j0++;
   if (j0 == n) return false;
   const int step = c->type == CYCLIC_ROTATION_MIRROR ? 1 : -1;
   for (int i = 1; i < n; i++) {
      const int j = ((j0 + step * i) % n + n) % n;
      if (!node_at(b->corners[j], image[i])) return false;
   }
   return true;
}

// ---- the grid of candidate positions ----------------------------------------------------

// A stored position may have moved by less than the judgement distance
// since it was stored (an image node snapped by an earlier pair), and a
// match lies within the distance of the current one: candidates lie within
// twice the distance of the query. With cells twice that wide, such a
// point lies in one of the 2 x 2 x 2 cells nearest the query point.
struct _GRID_ENTRY {
   uint64_t key;       // the cell's key
   int      ordinal;   // the face
};

struct _POSITION_GRID {
   double                   cell;
   std::vector<_GRID_ENTRY> entries;        // in bucket order once finished
   std::vector<int>         bucket_start;   // a power of two of buckets, plus the end
};

uint64_t cell_key(int64_t i, int64_t j, int64_t k) {
   // Distinct cells may share a key; that only adds candidates, which the
   // exact test then rejects.
   uint64_t h = (uint64_t)i * 0x9E3779B97F4A7C15ull;
   h ^= (uint64_t)j * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
   h ^= (uint64_t)k * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
   return h ^ (h >> 29);
}

size_t bucket_of(const _POSITION_GRID *g, uint64_t key) {
   return (size_t)(key & (uint64_t)(g->bucket_start.size() - 2));
}

void grid_add(_POSITION_GRID *g, const double p[3], int ordinal) {
   const double s = g->cell;
   g->entries.push_back({cell_key((int64_t)std::floor(p[0] / s), (int64_t)std::floor(p[1] / s),
                                  (int64_t)std::floor(p[2] / s)),
                         ordinal});
}

// Sorts the entries into their hash buckets by counting.
void grid_finish(_POSITION_GRID *g) {
   size_t no_buckets = 1;
   while (no_buckets < 2 * g->entries.size()) no_buckets *= 2;
   g->bucket_start.assign(no_buckets + 1, 0);
   for (const _GRID_ENTRY &e : g->entries) g->bucket_start[bucket_of(g, e.key) + 1]++;
   for (size_t b = 0; b < no_buckets; b++) g->bucket_start[b + 1] += g->bucket_start[b];
   std::vector<_GRID_ENTRY> sorted(g->entries.size());
   std::vector<int>         fill(g->bucket_start.begin(), g->bucket_start.end() - 1);
   for (const _GRID_ENTRY &e : g->entries) sorted[fill[bucket_of(g, e.key)]++] = e;
   g->entries.swap(sorted);
}

// Calls visit(face) for each entry stored in the eight cells nearest p.
template <typename VISIT>
void grid_neighbours(const _POSITION_GRID *g, const double p[3], VISIT &&visit) {
   const double s = g->cell;
   const int64_t i = (int64_t)std::floor(p[0] / s - 0.5), j = (int64_t)std::floor(p[1] / s - 0.5),
                 k = (int64_t)std::floor(p[2] / s - 0.5);
   for (int di = 0; di <= 1; di++)
      for (int dj = 0; dj <= 1; dj++)
         for (int dk = 0; dk <= 1; dk++) {
            const uint64_t key = cell_key(i + di, j + dj, k + dk);
            const size_t   b = bucket_of(g, key);
            for (int at = g->bucket_start[b]; at < g->bucket_start[b + 1]; at++)
               if (g->entries[at].key == key) visit(g->entries[at].ordinal);
         }
}

struct _PAIRING {
   const _CYCLIC       *condition;
   std::vector<_FACE *> faces;        // the open faces in list order
   std::vector<char>    taken;        // paired already
   // (a, b) for each two faces of one kind where the centre of one lies
   // near the image of the other, both ways round, sorted: the candidates
   // of face a are the run of pairs that start with a.
   std::vector<std::pair<int, int>> candidates;
};

// The condition maps a face onto its partner corner by corner, so the
// partner's centre lies within the judgement distance of the mean of the
// images of the face's corners (the mean, not the image of the centre,
// because a half turn maps the two sides of its plane differently). One
// grid of face centres probed at those means gives the candidates.
void face_centre(const _FACE *face, const _CYCLIC *image_under, double centre[3]) {
   const int n = face->kind->no_corners;
   centre[0] = centre[1] = centre[2] = 0.0;
   for (int i = 0; i < n; i++) {
      double p[3];
      if (image_under != nullptr) cyclic_position_of_node(image_under, face->corners[i], p);
      else node_position(face->corners[i], p);
      for (int c = 0; c < 3; c++) centre[c] += p[c];
   }
   for (int c = 0; c < 3; c++) centre[c] /= n;
}

void find_candidates(_PAIRING *p) {
   _POSITION_GRID centres;
   const double   cell = 4.0 * distance_for_judgement;
   centres.cell = cell > 0.0 ? cell : 1e-300;
   double centre[3];
   for (int f = 0; f < (int)p->faces.size(); f++) {
      face_centre(p->faces[f], nullptr, centre);
      grid_add(&centres, centre, f);
   }
   grid_finish(&centres);
   for (int f = 0; f < (int)p->faces.size(); f++) {
      face_centre(p->faces[f], p->condition, centre);
      grid_neighbours(&centres, centre, [&](int g) {
         if (g == f || p->faces[g]->kind != p->faces[f]->kind) return;
         p->candidates.push_back({f, g});
         p->candidates.push_back({g, f});
      });
   }
   std::sort(p->candidates.begin(), p->candidates.end());
   p->candidates.erase(std::unique(p->candidates.begin(), p->candidates.end()),
                       p->candidates.end());
}

void unlink_open(_FACE **open_faces, _FACE *f) {
   if (f->previous != nullptr) f->previous->next = f->next;
   else *open_faces = f->next;
   if (f->next != nullptr) f->next->previous = f->previous;
}

void push_boundary(_FACE **boundary_faces, _FACE *f, int code) {
   f->code = code;
   f->previous = nullptr;
   f->next = *boundary_faces;
   *boundary_faces = f;
}

void take_pair(_PAIRING *p, int a, int b, int direction, _FACE **open_faces,
               _FACE **boundary_faces, int boundary_id) {
   _FACE *A = p->faces[a], *B = p->faces[b];
   unlink_open(open_faces, A);
   unlink_open(open_faces, B);
   _FACE *source = direction > 0 ? A : B, *image = direction > 0 ? B : A;
   push_boundary(boundary_faces, source, boundary_id + CODE_PERIODIC_SOURCE);
   push_boundary(boundary_faces, image, boundary_id + CODE_PERIODIC_IMAGE);
   p->taken[a] = p->taken[b] = 1;
   set_related_nodes_and_edges(p->condition, A, B, direction);
}

// ---- the links of a pair -------------------------------------------------------------------

bool mirror_axis_node(const _CYCLIC *c, const _NODE *n) {
   return c->type == CYCLIC_ROTATION_MIRROR && node_on_axis(n) && n->z < distance_for_judgement;
}

bool mirror_axis_edge(const _CYCLIC *c, const _EDGE *e) {
   if (c->type != CYCLIC_ROTATION_MIRROR) return false;
   if (!node_on_axis(e->start) || !node_on_axis(e->end)) return false;
   return e->start->z < -distance_for_judgement || e->end->z < -distance_for_judgement;
}

void link_nodes(const _CYCLIC *c, _NODE *const *source, _NODE *const *image,
                const _S_ELEMENT_TYPE *kind, int e) {
   const int *row = kind->node_to_node + e * kind->no_nodes;
   for (int i = 0; i < kind->no_nodes; i++) {
      _NODE *node = source[i];
      if (mirror_axis_node(c, node)) continue;
      if (cyclic_link_of(node->cyclic, (int)c->index) != nullptr) continue;
      _NODE *partner = image[row[i] - 1];
      if (partner == node) continue;
      double snapped[3];
      cyclic_position_of_node(c, node, snapped);
      partner->x = snapped[0];
      partner->y = snapped[1];
      partner->z = snapped[2];
      add_cyclic_node(node, partner, c, 1);
      add_cyclic_node(partner, node, c, 0);
   }
}

void link_edges(const _CYCLIC *c, const _FACE *source, const _FACE *image,
                FACE_DIRECTION image_direction, const _S_ELEMENT_TYPE *kind, int e) {
   _EDGE *source_edges[MAX_FACE_EDGES], *image_edges[MAX_FACE_EDGES];
   const int n = get_surface_edges(source->element, source->face_index, FACE_OUTWARD, source_edges);
   if (n == 0) return;
   get_surface_edges(image->element, image->face_index, image_direction, image_edges);
   const int *row = kind->edge_to_edge + e * kind->no_edges;
   for (int i = 0; i < n; i++) {
      _EDGE *edge = source_edges[i];
      if (mirror_axis_edge(c, edge)) continue;
      if (cyclic_link_of(edge->cyclic, (int)c->index) != nullptr) continue;
      _EDGE *partner = image_edges[row[i] - 1];
      if (partner != edge) add_cyclic_edge(edge, partner, c);
   }
}

}  // namespace

// ---- positions ----------------------------------------------------------------------------

void cyclic_position_of_point(const _CYCLIC *c, const double p[3], double image[3]) {
   switch (c->type) {
   case CYCLIC_TRANSLATION:
   case CYCLIC_TWO_VECTORS:
      for (int k = 0; k < 3; k++) image[k] = p[k] + c->displacement[k];
      return;
   case CYCLIC_ROTATION:
      if (is_half_turn(c) &&
          !(std::sin(c->separate_angle) * p[0] - std::cos(c->separate_angle) * p[1] > 0.0)) {
         for (int k = 0; k < 3; k++) image[k] = p[k];
         return;
      }
      rotate_about_z(c, p, image);
      return;
   case CYCLIC_ROTATION_MIRROR:
      rotate_about_z(c, p, image);
      image[2] = -p[2];
      return;
   case CYCLIC_SCREW:
      rotate_about_z(c, p, image);
      image[2] = p[2] + c->displacement[2];
      return;
   default:
      return;
   }
}

void cyclic_position_of_node(const _CYCLIC *condition, const _NODE *node, double image[3]) {
   double p[3];
   node_position(node, p);
   cyclic_position_of_point(condition, p, image);
}

bool same_position(const double p[3], const double q[3]) {
   const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
   return dx * dx + dy * dy + dz * dz < distance_for_judgement2;
}

// ---- pairing --------------------------------------------------------------------------------

void find_periodic_faces(const _CYCLIC *condition, _FACE **open_faces, _FACE **boundary_faces,
                         int boundary_id) {
   _PAIRING p;
   p.condition = condition;
   for (_FACE *f = *open_faces; f != nullptr; f = f->next) p.faces.push_back(f);
   if (p.faces.size() < 2) return;
   p.taken.assign(p.faces.size(), 0);
   find_candidates(&p);
   size_t at = 0;
   for (int a = 0; a < (int)p.faces.size(); a++) {
      while (at < p.candidates.size() && p.candidates[at].first < a) at++;
      if (p.taken[a]) continue;
      for (size_t c = at; c < p.candidates.size() && p.candidates[c].first == a; c++) {
         const int b = p.candidates[c].second;
         if (b <= a || p.taken[b]) continue;
         int direction = 0;
         if (images_match(condition, p.faces[a], p.faces[b])) direction = 1;
         else if (images_match(condition, p.faces[b], p.faces[a])) direction = -1;
         if (direction == 0) continue;
         take_pair(&p, a, b, direction, open_faces, boundary_faces, boundary_id);
         break;
      }
   }
}

void set_related_nodes_and_edges(const _CYCLIC *condition, const _FACE *face_a,
                                 const _FACE *face_b, int direction) {
   const _FACE *source = direction > 0 ? face_a : face_b;
   const _FACE *image = direction > 0 ? face_b : face_a;
   // The z mirror turns the image face's outward normal into the source's
   // inward one, so the image is read inward to run in the mirrored order.
   const FACE_DIRECTION image_direction =
       condition->type == CYCLIC_ROTATION_MIRROR ? FACE_INWARD : FACE_OUTWARD;
   _NODE *source_nodes[MAX_FACE_NODES], *image_nodes[MAX_FACE_NODES];
   const _S_ELEMENT_TYPE *kind =
       set_surface_nodes(source->element, source->face_index, 0, FACE_OUTWARD, source_nodes);
   set_surface_nodes(image->element, image->face_index, 0, image_direction, image_nodes);
   double first_image[3];
   cyclic_position_of_node(condition, source_nodes[0], first_image);
   int e = 0;
   while (e < kind->no_corners && !node_at(image_nodes[e], first_image)) e++;
   if (e == kind->no_corners) return;   // the corners matched, so this does not happen
   link_nodes(condition, source_nodes, image_nodes, kind, e);
   link_edges(condition, source, image, image_direction, kind, e);
}

// ---- edge images ------------------------------------------------------------------------------

static _NODE *image_of_edge_end(const _CYCLIC *c, _NODE *n) {
   const int sign =
       c->type == CYCLIC_ROTATION_MIRROR && node_on_axis(n) && n->z < -distance_for_judgement ? 0
                                                                                              : 1;
   _NODE *image = get_cyclic_node(n, (int)c->index, sign);
   return image != nullptr ? image : n;
}

_EDGE *get_cyclic_edge(const _EDGE *edge, int index, int *orientation) {
   const _CYCLIC_LINK *link = cyclic_link_of(edge->cyclic, index);
   if (link == nullptr) return nullptr;
   _EDGE *image = link->partner.edge;
   if (orientation == nullptr) return image;
   const _CYCLIC *c = &cyclics.cyclic[index];
   const _NODE *a = image_of_edge_end(c, edge->start), *b = image_of_edge_end(c, edge->end);
   if (a == image->start && b == image->end) *orientation = 1;
   else if (a == image->end && b == image->start) *orientation = -1;
   else {
      error_message("**** ERROR in get_cyclic_edge *****\n   start_node=%d, end_node=%d", a->number,
                    b->number);
      EXIT_WITH_DETAILED_MESSAGE(999, "**** ERROR in get_cyclic_edge *****");
   }
   return image;
}
