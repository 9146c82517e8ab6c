// mesh/periodic_faces.cpp
// Pairs the open faces of a mesh that a periodic condition relates, links
// their nodes and edges and snaps each image node exactly onto the image of
// its source, so that the two sides of a period are geometrically identical
// to the last bit whatever the mesh generator left.
//
// The pairing keeps the rule of a plain scan (for each face in list order,
// the first later face that matches) but finds the candidates through a
// grid of the corner positions and of the images of first corners, so it
// costs a few lookups per face instead of a pass over all open faces.
#include "mesh/periodic_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "boundary/boundary_cond.h"
#include "element/element_types.h"
#include "mesh/meshed_model.h"
#include "mesh/surface_element.h"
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

// Cells twice the judgement distance wide: a point within the distance of a
// stored one lies in the same or a neighbouring cell even after the stored
// node has been snapped (a move below the distance itself).
struct _POSITION_GRID {
   double                                   cell;
   std::vector<std::pair<uint64_t, int>>    entries;   // (cell key, face ordinal), sorted
};

int64_t cell_index(double x, double cell) { return (int64_t)std::floor(x / cell); }

uint64_t cell_key(int64_t i, int64_t j, int64_t k) {
   // Distinct cells may share a key; that only adds candidates, which the
   // exact test then rejects.
   uint64_t h = (uint64_t)i * 0x9E3779B97F4A7C15ull;
   h ^= (uint64_t)j * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
   h ^= (uint64_t)k * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
   return h;
}

void grid_add(_POSITION_GRID *g, const double p[3], int ordinal) {
   const uint64_t key = cell_key(cell_index(p[0], g->cell), cell_index(p[1], g->cell),
                                 cell_index(p[2], g->cell));
   g->entries.push_back({key, ordinal});
}

void grid_finish(_POSITION_GRID *g) { std::sort(g->entries.begin(), g->entries.end()); }

// Appends the ordinals stored in the 27 cells around p.
void grid_neighbours(const _POSITION_GRID *g, const double p[3], std::vector<int> *out) {
   const int64_t i = cell_index(p[0], g->cell), j = cell_index(p[1], g->cell),
                 k = cell_index(p[2], g->cell);
   for (int di = -1; di <= 1; di++)
      for (int dj = -1; dj <= 1; dj++)
         for (int dk = -1; dk <= 1; dk++) {
            const uint64_t key = cell_key(i + di, j + dj, k + dk);
            auto at = std::lower_bound(g->entries.begin(), g->entries.end(),
                                       std::pair<uint64_t, int>{key, -1});
            for (; at != g->entries.end() && at->first == key; ++at) out->push_back(at->second);
         }
}

struct _PAIRING {
   const _CYCLIC       *condition;
   std::vector<_FACE *> faces;     // the open faces in list order
   std::vector<char>    taken;     // paired already
   _POSITION_GRID       corners;   // every corner of every face
   _POSITION_GRID       images;    // the image of each face's first corner
};

void build_grids(_PAIRING *p) {
   const double cell = 2.0 * distance_for_judgement;
   p->corners.cell = p->images.cell = cell > 0.0 ? cell : 1e-300;
   for (int f = 0; f < (int)p->faces.size(); f++) {
      const _FACE *face = p->faces[f];
      double position[3], image[3];
      for (int i = 0; i < face->kind->no_corners; i++) {
         node_position(face->corners[i], position);
         grid_add(&p->corners, position, f);
      }
      cyclic_position_of_node(p->condition, face->corners[0], image);
      grid_add(&p->images, image, f);
   }
   grid_finish(&p->corners);
   grid_finish(&p->images);
}

// The faces after a that may match it either way, in list order.
std::vector<int> candidates_of(const _PAIRING *p, int a) {
   const _FACE *face = p->faces[a];
   std::vector<int> found;
   double image[3], position[3];
   cyclic_position_of_node(p->condition, face->corners[0], image);
   grid_neighbours(&p->corners, image, &found);
   for (int i = 0; i < face->kind->no_corners; i++) {
      node_position(face->corners[i], position);
      grid_neighbours(&p->images, position, &found);
   }
   std::sort(found.begin(), found.end());
   found.erase(std::unique(found.begin(), found.end()), found.end());
   found.erase(std::remove_if(found.begin(), found.end(),
                              [&](int b) {
                                 return b <= a || p->taken[b] ||
                                        p->faces[b]->kind != face->kind;
                              }),
               found.end());
   return found;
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
   build_grids(&p);
   for (int a = 0; a < (int)p.faces.size(); a++) {
      if (p.taken[a]) continue;
      for (int b : candidates_of(&p, a)) {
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
