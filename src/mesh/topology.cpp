// mesh/topology.cpp
// Turns meshes as read into the topology the numbering, assembly and field
// evaluation rely on. Edges are found through the edge list of an element
// edge's lower-numbered node, which stays short, so edge creation is linear
// in the number of element edges; records come from the pre-processing
// pools. The flags of a conductor come from the bound material, so the
// materials must be bound before the build.
#include "mesh/topology.h"

#include <cstdio>
#include <initializer_list>

#include "element/element.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/second_order.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface.h"
#include "mesh/total_potential_region.h"
#include "mesh/tree.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/clock.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/linked_list.h"

_FFILE *ffile_nonconformal_edges = nullptr;

enum { FEMAP_POST_FORMAT = 5 };

// ---- edges ----------------------------------------------------------------------

// An edge is listed at its lower-numbered end only: the pair's edge is
// looked up there, and the list keeps the edges newest first as the list
// at the other end would.
struct _EDGE_BUILD {
   _LINKED_LIST_WITH_BUFFER *incident;   // per node, the edges whose lower end it is, newest first
   _EDGE *first_edge;
   int edge_no;
};

// The edge from a to b, made when the pair has none; *same is 1 when it
// runs from a to b.
static _EDGE *edge_between(_EDGE_BUILD *b, _NODE *a, _NODE *z, int *same) {
   const int lower = (int)(a < z ? a - nodes : z - nodes);
   for (_LINKABLE *c = get_first(&b->incident->lists[lower]); c != nullptr; c = c->next) {
      _EDGE *e = static_cast<_EDGE *>(c->value);
      if (e->start == a && e->end == z) {
         *same = 1;
         return e;
      }
      if (e->start == z && e->end == a) {
         *same = 0;
         return e;
      }
   }
   _EDGE *e = static_cast<_EDGE *>(get_element_from_blocked_array(edges_block_list, 1));
   e->start = a;
   e->end = z;
   e->number = ++b->edge_no;
   e->next = b->first_edge;
   b->first_edge = e;
   _LINKABLE *cell = get_linkable_from_buffer(b->incident);
   cell->value = e;
   put_n_top(b->incident, cell, lower);
   *same = 1;
   return e;
}

// The edge list of one element from its kind's edge table, with the
// direction bits; a conducting element marks its edges.
template <typename BITS>
static _EDGE **element_edges(_EDGE_BUILD *b, _NODE **element_nodes, int no_element_edges,
                             const int (*edge_nodes)[2], bool conducting, BITS *directions) {
   _EDGE **list = static_cast<_EDGE **>(
       get_element_from_blocked_array(edge_pointers_buffer, no_element_edges));
   *directions = 0;
   for (int j = 0; j < no_element_edges; j++) {
      int same = 0;
      _EDGE *e = edge_between(b, element_nodes[edge_nodes[j][0] - 1],
                              element_nodes[edge_nodes[j][1] - 1], &same);
      list[j] = e;
      if (conducting) e->cnd = 1;
      if (same) *directions |= (BITS)1 << j;
   }
   return list;
}

static bool conducting_material(const _MAT_PROPERTY *m) { return (m->flags & MAT_CONDUCTOR) != 0; }

static bool carries_surface_current(const _S_ELEMENT *s) {
   return s->property == S_IMPEDANCE || s->property == S_THIN_CONDUCTOR;
}

void define_edges() {
   _EDGE_BUILD b = {create_linked_list_with_buffer(no_nodes, sizeof(_LINKABLE), nullptr), nullptr,
                    0};
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *e = &v_elements[k];
      if (Potential_in_reduced_region == 1 && e->rgn != 0) {
         e->edges = nullptr;
         continue;
      }
      e->edges = element_edges(&b, e->nodes, e->type->no_edges, e->type->edge_nodes,
                               conducting_material(e->material), &e->directions);
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      _S_ELEMENT *s = &input_s_elements[k];
      s->edges = element_edges(&b, s->nodes, s->type->no_edges, s->type->edge_nodes,
                               carries_surface_current(s), &s->directions);
   }
   edges = b.first_edge;
   no_edges = b.edge_no;
   int number = 0;
   for (_EDGE *e = edges; e != nullptr; e = e->next) e->number = ++number;
   free_linked_list_with_buffer(b.incident);
}

// ---- node, element and edge flags -------------------------------------------------

void define_nodes(_MESHED_MODEL *model) {
   for (int k = 0; k < no_nodes; k++) {
      _NODE *n = &nodes[k];
      n->mesh_index = model->mesh_index;
      n->cnd = n->gap = n->gap_rim = 0;
   }
   const bool displacement = runs_with_displacement_currents() != 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      const _MAT_PROPERTY *m = e->material;
      for (int i = 0; i < e->type->no_nodes; i++) {
         if (m->sigma != nullptr) e->nodes[i]->cnd = 1;
         if (displacement && m->eps != nullptr) e->nodes[i]->eps = 1;
      }
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      for (int i = 0; i < s->type->no_nodes; i++) {
         if (carries_surface_current(s)) s->nodes[i]->cnd = 1;
         if (s->property == S_GAP) s->nodes[i]->gap = 1;
      }
   }
}

static bool any_edge(const _V_ELEMENT *e, bool (*test)(const _EDGE *)) {
   if (e->edges == nullptr) return false;
   for (int j = 0; j < e->type->no_edges; j++)
      if (test(e->edges[j])) return true;
   return false;
}

void define_v_elements(_MESHED_MODEL *model) {
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *e = &v_elements[k];
      e->mesh_index = model->mesh_index;
      e->interface = 0;
      if (Potential_in_reduced_region == 0 && e->rgn != 0)
         e->interface = any_edge(e, [](const _EDGE *g) { return g->int_code != 0; });
      e->sliding = calculation.rotor_motion != 0 &&
                   any_edge(e, [](const _EDGE *g) { return g->slide != 0; });
      e->center = static_cast<double *>(get_element_from_blocked_array(v_element_centers_list, 1));
      const double *c = e->type->center;
      global_position_in_v_element(e, c[0], c[1], c[2], e->center);
   }
}

void set_potential_region_on_edges() {
   _EDGE *e = edges;
   for (int k = 0; k < no_edges && e != nullptr; k++, e = e->next) e->total = 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (v->rgn != 0 || v->edges == nullptr) continue;
      for (int j = 0; j < v->type->no_edges; j++) v->edges[j]->total = 1;
   }
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (!carries_surface_current(s) || s->edges == nullptr) continue;
      for (int j = 0; j < s->type->no_edges; j++) s->edges[j]->total = 1;
   }
}

// ---- the build -------------------------------------------------------------------

// The globals of the first pass: everything but the edges and the
// generated surface elements, which the first pass makes.
static void use_mesh_as_read(const _MESHED_MODEL *m) {
   no_nodes = m->no_nodes;
   nodes = m->nodes;
   no_v_elements = m->no_v_elements;
   v_elements = m->v_elements;
   no_input_s_elements = m->no_input_s_elements;
   input_s_elements = m->input_s_elements;
   no_impedance_elements = m->no_impedance_elements;
   no_thin_conductor_elements = m->no_thin_conductor_elements;
   gap_elements = m->gap_elements;
   no_gap_elements = m->no_gap_elements;
}

static void use_mesh(const _MESHED_MODEL *m) {
   use_mesh_as_read(m);
   edges = m->edges;
   no_edges = m->no_edges;
   s_elements = m->s_elements;
   no_s_elements = m->no_s_elements;
}

static void store_edges_and_surfaces(_MESHED_MODEL *m) {
   m->edges = edges;
   m->no_edges = no_edges;
   m->s_elements = s_elements;
   m->no_s_elements = no_s_elements;
}

static void first_pass(_MESHED_MODEL *model) {
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next) {
      use_mesh_as_read(m);
      extend_total_potential_region();
      define_edges();
      m->edges = edges;
      m->no_edges = no_edges;
      if (order_of_node_shape_functions == 2 && order_of_edge_shape_functions == 1) {
         convert_to_second_order(m);
         use_mesh_as_read(m);   // the node array has grown
      }
      define_nodes(m);
   }
}

// The faces found on the sliding faces join the set's face list when the
// surfaces are built; an empty set finds none.
static void prepare_sliding_faces(_MESHED_MODEL *model, _SLIDING_FACES *faces) {
   if (faces->LINE_INPUT != 0) get_sliding_edge_from_line(model, faces);
   set_sliding_face(faces);
}

static void prepare_nonconformal_faces(_MESHED_MODEL *model) {
   _StopWatch *watch = createStopWatch();
   startWatch(watch);
   if (ffile_nonconformal_edges == nullptr)
      ffile_nonconformal_edges = ffile_create("nonconformal_edges", BINARY_FILE);
   ffile_open(ffile_nonconformal_edges, "w");
   if (apply_nonconformal_mesh == 2) {
      prepare_sliding_faces(model, &nonconformal_faces);
      set_sliding_face_moving_direction_by_edges(&nonconformal_faces);
   }
   stopWatch(watch);
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check, "\n*** Time for nonconformal_edges %10.3f (sec)\n\n", getUserTime(watch));
   FREE(&watch, "watch");
}

static void second_pass(_MESHED_MODEL *model, _PROPERTY_MAP *property_map) {
   for (_MESHED_MODEL *m = model; m != nullptr; m = m->next) {
      use_mesh(m);
      define_surface(m, property_map);
      define_v_elements(m);
      set_potential_region_on_edges();
      identify_tree();
      store_edges_and_surfaces(m);
   }
}

void define_mesh(_MESHED_MODEL *model) {
   reset_surface_codes();
   first_pass(model);
   if (calculation.rotor_motion) prepare_sliding_faces(model, &sliding_faces);
   if (apply_nonconformal_mesh != 0) prepare_nonconformal_faces(model);
   if (post_data_file != 0) prepare_output_boundary_surfaces();
   _PROPERTY_MAP property_map;
   second_pass(model, &property_map);
   if (post_data_file != 0) {
      if (post_data_file == FEMAP_POST_FORMAT) femap_output_boundary_surfaces(property_map);
      end_output_boundary_surfaces();
   }
}
