// mesh/sliding_edges.cpp
// Each mesh's edges and nodes on the sliding (or non-conformal) faces, with
// their places on the face's base line: the mesh that holds the base line is
// the face's moving side, any other mesh its fixed side. Also the tree gauge
// that grows from the faces into the meshes. An edge whose end lies between two layers of its face stops
// the run: the face unknowns could not express it.
#include <cmath>

#include "mesh/sliding_faces.h"
#include "element/element.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// Takes the address of the owner's pointer, so that the record itself goes last, after the arrays
// it points to. The mesh's edges and nodes are not owned by the list and stay.
void free_sliding_edges(_SLIDING_EDGES **list) {
   _SLIDING_EDGES *l = *list;
   if (l == nullptr) return;
   FREE(&l->edges, "sliding_edges->edges");
   FREE(&l->nodes, "sliding_edges->nodes");
   FREE(&l->potentials, "sliding_edges->potentials");
   FREE(&l->variables, "sliding_edges->variables");
   FREE(&l->variables0, "sliding_edges->variables0");
   FREE(&l->variables2, "sliding_edges->variables2");
   FREE(list, "sliding_edges");
}

// The mark is the face's number counted from 1, so mark m belongs to faces[m - 1], and 0 or less
// means the entity lies on no face of this set.
static int face_mark(const _SLIDING_FACES *faces, const _EDGE *e) {
   return faces->nonconformal ? e->nonconformal : e->slide;
}
static int face_mark(const _SLIDING_FACES *faces, const _NODE *n) {
   return faces->nonconformal ? n->nonconformal : n->slide;
}

// A fixed edge gets no record in the lists; fill_edges still looks at it, to learn which end
// layers have no variables.
static bool fixed_edge(const _EDGE *e) {
   return e->Bn0 || (e->bnd && far_boundary_condition == 0);
}
static bool fixed_node(const _NODE *n) {
   return n->Bn0 || (n->bnd && far_boundary_condition == 0);
}

// False for a non-conformal face whatever the mesh, so list_of puts the edges of such a face in
// fixed_edges.
static bool is_moving_side(const _SLIDING_FACE *f, const _MESHED_MODEL *model) {
   return !f->nonconformal && (int)model->mesh_index == f->mesh_no;
}

static _SLIDING_EDGES **list_of(_SLIDING_FACE *f, const _MESHED_MODEL *model) {
   return is_moving_side(f, model) ? &f->moving_edges : &f->fixed_edges;
}

static bool is_rotation(const _SLIDING_FACE *f) {
   return f->cyclic != nullptr &&
          (f->cyclic->type == CYCLIC_ROTATION || f->cyclic->type == CYCLIC_ROTATION_MIRROR);
}

// The coordinate across the base plane. For a translation it is the axis before the face's
// direction in cyclic order: direction 0 gives (0 + 2) % 3 = 2, z, and direction 1 gives x.
// Without a cyclic condition it is 0.
static double transverse_of(const _SLIDING_FACE *f, const _NODE *n) {
   const double x[3] = {n->x, n->y, n->z};
   if (f->cyclic == nullptr) return 0.0;
   if (f->cyclic->type == CYCLIC_TRANSLATION) return x[(f->direction + 2) % 3];
   if (is_rotation(f)) return n->z;
   return 0.0;
}

// The third component of the point mapped to the face. On a non-conformal face with symmetricity
// -1 it is measured from the base line's first point instead.
static double position_of(const _SLIDING_FACE *f, const _NODE *n) {
   const double x[3] = {n->x, n->y, n->z};
   double p[3];
   point_on_sliding_face(f, x, p);
   if (f->nonconformal && f->cyclic != nullptr && f->cyclic->symmetricity == -1)
      p[2] -= f->line_nodes[0][2];
   return p[2];
}

// The layer of the base line the node lies on; a negative result means it lies on none, which
// edge_position_in_sliding_face turns into a stop.
static int index_of(const _SLIDING_FACE *f, const _NODE *n) {
   const double x[3] = {n->x, n->y, n->z};
   return position_in_base_plane(x, f);
}

// Fills the whole record, so the caller may pass uninitialised storage. The raw indices and
// positions come first, then the corrections for an edge that crosses the angular cut or the joint
// of a closed base line.
void edge_position_in_sliding_face(_EDGE *edge, _SLIDING_EDGE_POSITION *position,
                                   const _SLIDING_FACE *face) {
   const int n = face->no_base_edges;
   position->edge = edge;
   position->start_index = index_of(face, edge->start);
   position->end_index = index_of(face, edge->end);
   position->start_position = position_of(face, edge->start);
   position->end_position = position_of(face, edge->end);
   position->start_transverse = transverse_of(face, edge->start);
   position->end_transverse = transverse_of(face, edge->end);
   // Ends half the cyclic angle or more apart mean that the edge crosses the cut of the angle, so
   // a negative end goes up one turn. With an angle of 2 pi, ends at 3.1 and -3.1 differ by 6.2,
   // and the second becomes about 3.18, next to the first.
   if (is_rotation(face) &&
       std::fabs(position->end_position - position->start_position) >= 0.5 * face->cyclic->angle) {
      if (position->start_position < 0.0) position->start_position += 2.0 * M_PI;
      if (position->end_position < 0.0) position->end_position += 2.0 * M_PI;
   }
   // On a closed base line layers 0 and n are the same place. With n = 8 an edge between layers 0
   // and 7 gets 8 and 7, so its indices are neighbours; an edge between 0 and 1 keeps its 0.
   if (face->circulating) {
      if (position->start_index == 0 && position->end_index > 1) position->start_index = n;
      else if (position->end_index == 0 && position->start_index > 1) position->end_index = n;
   }
   if (position->start_index < 0 || position->end_index < 0) {
      error_message("Something is wrong in definition of sliding face. Job is stopped.\n");
      EXIT(1);
   }
}

// Node records are made only when some marked node of the mesh would carry
// a scalar potential.
static bool mesh_has_node_records(const _MESHED_MODEL *model, const _SLIDING_FACES *faces) {
   // One free conducting node on a marked face is enough to turn the node records on for the whole
   // mesh; count_entities then counts the non-conducting free ones too.
   if (Phi_gauge0 != 0) return false;
   for (int k = 0; k < model->no_nodes; k++) {
      const _NODE *n = &model->nodes[k];
      if (face_mark(faces, n) > 0 && n->cnd && !fixed_node(n)) return true;
   }
   return false;
}

// Puts the flags back to their defaults, so it has to run before fill_edges, which can only clear
// them. Under a rotation, an end of the base line closer to the axis than the tolerance has no
// variables. The line has no_base_edges + 1 points, hence the last index.
static void set_layer_flags(_SLIDING_FACE *f) {
   f->start_has_variables = f->end_has_variables = 1;
   f->start_on_axis = f->end_on_axis = 0;
   if (!is_rotation(f)) return;
   if (f->line_nodes[0][0] < distance_for_judgement) {
      f->start_has_variables = 0;
      f->start_on_axis = 1;
   }
   if (f->line_nodes[f->no_base_edges][0] < distance_for_judgement) {
      f->end_has_variables = 0;
      f->end_on_axis = 1;
   }
}

// The mesh's edges, a chain while the model is built.
#define FOR_EACH_EDGE(model, e)                                                                  \
   for (_EDGE *e = (model)->edges; e != nullptr; e = e->next)

// Adds to the caller's counters, which must start at zero. The tests here set the array sizes that
// fill_edges and fill_nodes write into, so a change to one must be made in the others.
static void count_entities(const _MESHED_MODEL *model, const _SLIDING_FACES *faces,
                           bool node_records, int *no_free_edges, int *no_face_nodes) {
   FOR_EACH_EDGE(model, e) {
      const int m = face_mark(faces, e);
      if (m > 0 && m <= faces->count && !fixed_edge(e)) no_free_edges[m - 1]++;
   }
   if (!node_records) return;
   for (int k = 0; k < model->no_nodes; k++) {
      const _NODE *node = &model->nodes[k];
      const int m = face_mark(faces, node);
      if (m > 0 && m <= faces->count && !fixed_node(node)) no_face_nodes[m - 1]++;
   }
}

static void make_lists(_MESHED_MODEL *model, _SLIDING_FACES *faces, const int *no_free_edges,
                       const int *no_face_nodes, int *made) {
   for (int i = 0; i < faces->count; i++) {
      // Without a free edge of this mesh the face keeps the list and flags it had, and made stays
      // 0.
      if (no_free_edges[i] == 0) continue;
      _SLIDING_FACE *f = &faces->faces[i];
      _SLIDING_EDGES **slot = list_of(f, model);
      // A repeated call for the same side would otherwise lose the list made before.
      free_sliding_edges(slot);
      _SLIDING_EDGES *l =
          static_cast<_SLIDING_EDGES *>(CALLOC(1, sizeof(_SLIDING_EDGES), "sliding_edges"));
      l->edges = static_cast<_SLIDING_EDGE_POSITION *>(CALLOC(
          (unsigned long)no_free_edges[i], sizeof(_SLIDING_EDGE_POSITION), "sliding_edges->edges"));
      f->has_node_potentials = no_face_nodes[i] > 0;
      if (f->has_node_potentials)
         l->nodes = static_cast<_SLIDING_NODE_POSITION *>(
             CALLOC((unsigned long)no_face_nodes[i], sizeof(_SLIDING_NODE_POSITION),
                    "sliding_edges->nodes"));
      l->model = model;
      *slot = l;
      made[i] = 1;
      set_layer_flags(f);
   }
}

// Uses no_edges, zero in a fresh list, as the write position; it ends at the number counted for
// the face.
static void fill_edges(_MESHED_MODEL *model, _SLIDING_FACES *faces, const int *made) {
   FOR_EACH_EDGE(model, e) {
      const int m = face_mark(faces, e);
      if (m <= 0 || m > faces->count) continue;
      _SLIDING_FACE *f = &faces->faces[m - 1];
      if (fixed_edge(e)) {
         _SLIDING_EDGE_POSITION scratch;
         edge_position_in_sliding_face(e, &scratch, f);
         // A fixed edge with both ends on the first or last layer lies along it, so that layer has
         // no variables. This does not hold for a non-conformal face with symmetricity -1, whose
         // flags stay as they were.
         const bool counts =
             !f->nonconformal || f->cyclic == nullptr || f->cyclic->symmetricity != -1;
         if (counts && scratch.start_index == 0 && scratch.end_index == 0)
            f->start_has_variables = 0;
         if (counts && scratch.start_index == f->no_base_edges &&
             scratch.end_index == f->no_base_edges)
            f->end_has_variables = 0;
         continue;
      }
      if (!made[m - 1]) continue;
      _SLIDING_EDGES *l = *list_of(f, model);
      edge_position_in_sliding_face(e, &l->edges[l->no_edges++], f);
   }
}

static void fill_nodes(_MESHED_MODEL *model, _SLIDING_FACES *faces, const int *made) {
   for (int k = 0; k < model->no_nodes; k++) {
      _NODE *node = &model->nodes[k];
      const int m = face_mark(faces, node);
      if (m <= 0 || m > faces->count || fixed_node(node) || !made[m - 1]) continue;
      _SLIDING_FACE *f = &faces->faces[m - 1];
      _SLIDING_EDGES *l = *list_of(f, model);
      // The list has no node array when node records are off for the mesh, although its marked
      // nodes still come by here.
      if (l->nodes == nullptr) continue;
      _SLIDING_NODE_POSITION *p = &l->nodes[l->no_nodes++];
      p->node = node;
      p->index = index_of(f, node);
      p->position = position_of(f, node);
      p->transverse = transverse_of(f, node);
      // The joint of a closed line gets its upper index: with 8 base edges, a node on layer 0 is
      // recorded on layer 8.
      if (f->circulating && p->index == 0) p->index = f->no_base_edges;
   }
}

void set_edges_to_sliding_face(_MESHED_MODEL *model, _SLIDING_FACES *faces) {
   if (faces->count == 0) return;
   const unsigned long n = (unsigned long)faces->count;
   // One block holds three arrays of n: free edges, face nodes and made flags. With 2 faces they
   // start at 0, 2 and 4, and the first pointer frees them together.
   int *no_free_edges = int_allocate(3 * n, "sliding_edges counts");
   int *no_face_nodes = no_free_edges + n, *made = no_face_nodes + n;
   count_entities(model, faces, mesh_has_node_records(model, faces), no_free_edges,
                  no_face_nodes);
   make_lists(model, faces, no_free_edges, no_face_nodes, made);
   fill_edges(model, faces, made);
   fill_nodes(model, faces, made);
   FREE(&no_free_edges, "sliding_edges counts");
}

// ---- the tree next to the faces -----------------------------------------------------

static int group_root(int *group, int k) {
   while (group[k] != k) k = group[k] = group[group[k]];
   // The loop points each entry it passes at its grandparent, which keeps later searches short.
   // From 3 in the chain 3, 2, 1, 0 it moves to 1, then to the root 0.
   return k;
}

// Grows a forest over the node indices by joining groups. It works on the global mesh, and the
// edge ends must point into the current nodes array, since their distance from its start is the
// index.
void tree_by_sliding_face() {
   for (_EDGE *e = edges; e != nullptr; e = e->next) e->tree = 0;
   int *group = int_allocate((unsigned long)(no_nodes > 0 ? no_nodes : 1), "id");
   for (int k = 0; k < no_nodes; k++) group[k] = k;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (!v->sliding || v->edges == nullptr) continue;
      for (int j = 0; j < v->type->no_edges; j++) {
         _EDGE *e = v->edges[j];
         if (e->slide != 0 || e->start->slide == 0) continue;
         const int a = group_root(group, (int)(e->start - nodes));
         const int b = group_root(group, (int)(e->end - nodes));
         // Both ends are already joined by tree edges, so this one would close a loop. An edge met
         // again through a neighbouring element stops here too and keeps its mark.
         if (a == b) continue;
         e->tree = 1;
         group[b] = a;
      }
   }
   FREE(&group, "p_id");
}
