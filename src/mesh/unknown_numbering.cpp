// mesh/unknown_numbering.cpp
// The numbering of the magnetic unknowns: the edge rule, the node flags of
// the electric potential, the element-by-element pass that gives an entity
// its number the first time an element reaches it (with the expansion terms
// of the far boundary), then the thin-conductor nodes, the shared unknown
// of each SUFCUR surface, the given potential of each MPOTSUF surface and
// the group unknowns of thin elements; the redundant edges of second-order
// edge elements are marked before their element is numbered.
#include "mesh/unknown_numbering.h"

#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/nonconformal_edges.h"
#include "mesh/periodic_faces.h"
#include "mesh/periodic_walk.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/thin_elements.h"
#include "mesh/topology.h"
#include "mesh/tree.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"

// Without an electric potential unknown a conductor's tree edges carry the
// gauge freedom themselves, so they need their own unknowns; so do those of
// a dielectric whose displacement currents the run models.
static bool gauge_keeps(const _EDGE *edge) {
   if (edge->tree == 0) return true;
   const bool eddy_or_steady = calculation.STATIC == 0 || calculation.STEADY_CURRENT != 0;
   const bool held = edge->cnd != 0 || carries_displacement_current(edge);
   return eddy_or_steady && Phi_gauge == 1 && held;
}

int unknown_A_edge(const _EDGE *edge) {
   if (edge->Bn0 != 0) return 0;
   if (edge->bnd != 0 && far_boundary_condition == 0) return 0;
   if (calculation.rotor_motion != 0 && edge->slide != 0) return 0;
   if (apply_nonconformal_mesh == 2 && edge->nonconformal != 0) return 0;
   if (edge->regular_contact != 0 || edge->nonconformal_edge != 0 || edge->high_order_boundary != 0)
      return 0;
   return gauge_keeps(edge) ? 1 : 0;
}

static bool dielectric_analysis() {
   // The analysis card's AC 3, AC 4 and TRANSIENT 3 are kept as these flags.
   return calculation.displacement_current != 0 || calculation.high_frequency != 0;
}

// Whether a node carries an electric-potential unknown.
static bool phi_flag(const _NODE *n) {
   const bool eps_node = dielectric_analysis() && n->eps != 0;
   bool flag = n->cnd != 0 || eps_node;
   if (calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0) flag = false;
   if (Phi_gauge0 == 1) flag = false;
   if (n->bnd != 0 && n->Bn0 == 0) {
      if (far_boundary_condition == 0) flag = Phi_gauge0 == 0 && eps_node;
      else if (far_boundary_condition == 1 && Phi_gauge0 == 0 && eps_node) flag = false;
   }
   if (n->Bn0 != 0) flag = false;
   return flag;
}

// The potential flags of the nodes being numbered, by position in the node
// array; set for one numbering.
static int *phi_flags = nullptr;
static int  flag_position(const _NODE *n) {
   const long k = n - nodes;
   return k >= 0 && k < no_nodes ? (int)k : -1;
}
// A node outside the node array (a surface element's own) is judged alone.
static bool has_phi_flag(const _NODE *n) {
   const int k = flag_position(n);
   return k >= 0 ? phi_flags[k] != 0 : phi_flag(n);
}
static void clear_phi_flag(const _NODE *n) {
   const int k = flag_position(n);
   if (k >= 0) phi_flags[k] = 0;
}

// The face nodes of a gap element on its first side, or its second when it
// has no first; null when it has neither.
static _NODE **gap_side_nodes(const _GAP_ELEMENT *g) {
   if (g->v_element1 != nullptr) return g->nodes1;
   return g->v_element2 != nullptr ? g->nodes2 : nullptr;
}

// A gap insulates: the conductor nodes on one of its faces carry their own
// potential whatever the gauge, so the two faces can differ.
static void set_phi_flags() {
   for (int k = 0; k < no_nodes; k++) phi_flags[k] = phi_flag(&nodes[k]) ? 1 : 0;
   if (calculation.STATIC != 0 && calculation.STEADY_CURRENT == 0) return;
   for (int g = 0; g < no_gap_elements; g++) {
      _NODE **side = gap_side_nodes(&gap_elements[g]);
      for (int j = 0; side != nullptr && j < gap_elements[g].s_element->type->no_nodes; j++) {
         const _NODE *n = side[j];
         if (n->cnd != 0 && n->gap_rim == 0 && n->Bn0 == 0 &&
             (n->bnd == 0 || far_boundary_condition != 0) && flag_position(n) >= 0)
            phi_flags[flag_position(n)] = 1;
      }
   }
}

// ---- which edges hold their unknown already ---------------------------------------

// Whether each edge of the edge array holds an A_EDGE term, by position,
// while the element pass runs. Every element around an edge reaches it,
// and its map lies wherever the pool put it the first time: a byte here
// instead of the map spares each later visit two waits for memory. Empty
// when the maps themselves must be read: edges in a chain (the trial), and
// from the first edge that gives terms to other edges too (periodic
// images, the far boundary's expansion).
static std::vector<unsigned char> edge_terms;

static long edge_position(const _EDGE *edge) {
   const long k = edge - edges;
   return k >= 0 && k < no_edges ? k : -1;
}

static void start_edge_terms(bool chained_edges) {
   edge_terms.clear();
   if (chained_edges || no_edges <= 0) return;
   edge_terms.assign((size_t)no_edges, 0);
   for (int k = 0; k < no_edges; k++)   // the gap faces and rotor meshes numbered first
      edge_terms[(size_t)k] = find_variable(edges[k].potential, A_EDGE) != nullptr ? 1 : 0;
}

static void stop_edge_terms() { std::vector<unsigned char>().swap(edge_terms); }

static bool holds_edge_term(const _EDGE *edge) {
   const long k = edge_terms.empty() ? -1 : edge_position(edge);
   if (k >= 0) return edge_terms[(size_t)k] != 0;
   return find_variable(edge->potential, A_EDGE) != nullptr;
}

static void note_edge_term(const _EDGE *edge) {
   const long k = edge_terms.empty() ? -1 : edge_position(edge);
   if (k >= 0) edge_terms[(size_t)k] = 1;
}

// ---- edge unknowns shared along periodic links ----------------------------------

// The factor from an edge's value to its image's value across one link: the
// image's orientation, negated under an anti-periodic condition.
static int factor_across(const _EDGE *edge, const _CYCLIC_LINK &link, _EDGE **image) {
   int orientation = 1;
   *image = get_cyclic_edge(edge, (int)link.index, &orientation);
   return cyclics.cyclic[link.index].symmetricity == 1 ? -orientation : orientation;
}

static bool enter(_PERIODIC_WALK *walk, const _EDGE *edge) {
   return enter_periodic_walk(walk, edge, edge->start->number);
}

// The edge's first A_EDGE term, else the first found depth first along its
// links; *t takes the factor of every link crossed on the way.
static _VARIABLE *find_cyclic_edge_variable(const _EDGE *edge, int *t, _PERIODIC_WALK *walk) {
   _VARIABLE *own = find_variable(edge->potential, A_EDGE);
   if (own != nullptr || edge->cyclic == nullptr) return own;
   for (unsigned k = 0; k < edge->cyclic->no_links; k++) {
      _EDGE    *image;
      const int factor = factor_across(edge, edge->cyclic->links[k], &image);
      if (!enter(walk, image)) continue;
      int        crossed = *t * factor;
      _VARIABLE *found = find_cyclic_edge_variable(image, &crossed, walk);
      if (found != nullptr) {
         *t = crossed;
         return found;
      }
      leave_periodic_walk(walk);
   }
   return nullptr;
}

// Gives (u, A_EDGE, s) to the edge unless it holds an A_EDGE term, and the
// same along its links with the factor of each.
static void set_cyclic_edge_variable(_EDGE *edge, int u, int s, _PERIODIC_WALK *walk) {
   if (find_variable(edge->potential, A_EDGE) == nullptr)
      edge->potential = set_variable(edge->potential, A_EDGE, u, (double)s);
   if (edge->cyclic == nullptr) return;
   for (unsigned k = 0; k < edge->cyclic->no_links; k++) {
      _EDGE    *image;
      const int factor = factor_across(edge, edge->cyclic->links[k], &image);
      if (!enter(walk, image)) continue;
      set_cyclic_edge_variable(image, u, s * factor, walk);
      leave_periodic_walk(walk);
   }
}

// An edge that holds its unknown or finds one among its images shares it;
// otherwise it takes last + 1. Either way its images receive it.
static int share_with_images(_EDGE *edge, int last) {
   stop_edge_terms();
   int              u = 0, s = 1;
   const _VARIABLE *own = find_variable(edge->potential, A_EDGE);
   if (own != nullptr) {
      u = own->unknown;
      s = (int)own->coefficient;
   } else {
      _PERIODIC_WALK walk;
      enter(&walk, edge);
      const _VARIABLE *found = find_cyclic_edge_variable(edge, &s, &walk);
      if (found != nullptr) {
         u = found->unknown;
         s *= (int)found->coefficient;
      } else {
         u = ++last;
      }
      edge->potential = set_variable(edge->potential, A_EDGE, u, (double)s);
   }
   _PERIODIC_WALK walk;
   enter(&walk, edge);
   set_cyclic_edge_variable(edge, u, s, &walk);
   return last;
}

// ---- the far boundary under condition 2 ---------------------------------------------

// An outer edge (with the normal term, an outer node too) carries one
// unknown per expansion term, consecutive, instead of its own line
// integral; an edge or node whose image under condition 0 has them already
// shares them, so a period's two sides carry one expansion.
static int boundary_terms(_POTENTIAL **map, int last) {
   for (int k = 0; k < no_boundary_terms; k++) *map = set_variable(*map, A_EDGE, ++last, 1.0);
   return last;
}

// The terms of a map from its first A_EDGE term on, at most n of them.
static int expansion_terms(const _POTENTIAL *p, int n, const _VARIABLE **first) {
   *first = find_variable(p, A_EDGE);
   if (*first == nullptr) return 0;
   const int available = (int)(p->variables + p->no_variables - *first);
   return available < n ? available : n;
}

static int define_A_on_boundary_edge(int last, _EDGE *edge) {
   if (Direct_Current != 0 || unknown_A_edge(edge) == 0) return last;
   if (find_variable(edge->potential, A_EDGE) != nullptr) return last;
   stop_edge_terms();
   int    orientation = 1;
   _EDGE *image = cyclics.count > 0 ? get_cyclic_edge(edge, 0, &orientation) : nullptr;
   if (image == nullptr) return boundary_terms(&edge->potential, last);
   const int        v = cyclics.cyclic[0].symmetricity == 1 ? -orientation : orientation;
   const _VARIABLE *first;
   const int        n = expansion_terms(image->potential, no_boundary_terms, &first);
   if (n == 0) {
      for (int k = 0; k < no_boundary_terms; k++) {
         edge->potential = set_variable(edge->potential, A_EDGE, ++last, 1.0);
         image->potential = set_variable(image->potential, A_EDGE, last, (double)v);
      }
      return last;
   }
   for (int k = 0; k < n; k++)   // the image's map does not grow here
      edge->potential =
          set_variable(edge->potential, A_EDGE, first[k].unknown, v * first[k].coefficient);
   return last;
}

static bool on_axis_of_first_rotation(const _NODE *node) {
   return cyclics.count > 0 && cyclics.cyclic[0].type == CYCLIC_ROTATION && node_on_axis(node);
}

static int define_A_on_boundary_node(int last, _NODE *node) {
   if (node->Bn0 != 0 || find_variable(node->potential, A_EDGE) != nullptr) return last;
   if (on_axis_of_first_rotation(node)) return last;
   _NODE *image = cyclics.count > 0 ? get_cyclic_node(node, 0, 1) : nullptr;
   if (image == nullptr) return boundary_terms(&node->potential, last);
   const _CYCLIC   *first_condition = &cyclics.cyclic[0];
   const _VARIABLE *first;
   const int        n = expansion_terms(image->potential, no_boundary_terms, &first);
   if (n == 0) {
      for (int k = 0; k < no_boundary_terms; k++) {
         node->potential = set_variable(node->potential, A_EDGE, ++last, 1.0);
         image->potential =
             set_variable_in_cyclic_node(first_condition, image->potential, A_EDGE, last, 1.0);
      }
      return last;
   }
   for (int k = 0; k < n; k++)
      node->potential = set_variable_in_cyclic_node(first_condition, node->potential, A_EDGE,
                                                    first[k].unknown, first[k].coefficient);
   return last;
}

static bool expansion_on(const _NODE *node) {
   return far_boundary_condition == 2 && normal_boundary_term != 0 && node->bnd != 0;
}

static int edge_step(_EDGE *edge, int last) {
   if (far_boundary_condition == 2 && edge->bnd != 0) return define_A_on_boundary_edge(last, edge);
   if (unknown_A_edge(edge) == 0) return last;
   if (edge->cyclic != nullptr) return share_with_images(edge, last);
   if (holds_edge_term(edge)) return last;
   edge->potential = set_variable(edge->potential, A_EDGE, last + 1, 1.0);
   note_edge_term(edge);
   return last + 1;
}

// ---- higher-order elimination -----------------------------------------------------

// The edges of a second-order edge element whose unknowns its higher-order
// functions make redundant are marked, and get no unknown. The choice rests
// on global node numbers only, so every element that shares an edge makes
// the same one.
struct _ELIMINATION_ROW {
   int nodes[3];       // local mid-nodes whose numbers are compared
   int slots_18[3];    // marked slot of the 18-edge tetrahedron when that node is largest
   int slots_24[3];    // the same for the 24-edge tetrahedron
};
static const _ELIMINATION_ROW ELIMINATION_ROWS[] = {
    {{4, 7, 5}, {8, 7, 6}, {14, 13, 12}},
    {{5, 8, 6}, {11, 10, 9}, {17, 16, 15}},
    {{6, 9, 4}, {14, 13, 12}, {20, 19, 18}},
    {{9, 8, 7}, {17, 16, 15}, {23, 22, 21}},
};

struct _CORNER_PAIR {
   int first, second;            // local corner nodes
   int first_slot, second_slot;  // marked when that corner's number is the larger
};
static const _CORNER_PAIR TETRA_CORNER_PAIRS[] = {{0, 1, 0, 1}, {0, 2, 2, 3}, {0, 3, 4, 5},
                                           {1, 2, 6, 7}, {2, 3, 8, 9}, {3, 1, 10, 11}};
static const _CORNER_PAIR HEXA_CORNER_PAIRS[] = {
    {0, 1, 0, 4},   {3, 2, 1, 5},   {7, 6, 2, 6},   {4, 5, 3, 7},
    {0, 3, 12, 16}, {4, 7, 13, 17}, {5, 6, 14, 18}, {1, 2, 15, 19},
    {0, 4, 24, 28}, {1, 5, 25, 29}, {2, 6, 26, 30}, {3, 7, 27, 31}};

static void mark(_V_ELEMENT *v, int slot) { v->edges[slot]->high_order_boundary = 1; }

static void eliminate_by_mid_nodes(_V_ELEMENT *v, bool eighteen) {
   for (const _ELIMINATION_ROW &row : ELIMINATION_ROWS) {
      int numbers[3];
      for (int i = 0; i < 3; i++) numbers[i] = v->nodes[row.nodes[i]]->number;
      for (int i = 0; i < 3; i++)
         if (numbers[i] > numbers[(i + 1) % 3] && numbers[i] > numbers[(i + 2) % 3])
            mark(v, eighteen ? row.slots_18[i] : row.slots_24[i]);
   }
}

template <size_t N>
static void eliminate_by_corners(_V_ELEMENT *v, const _CORNER_PAIR (&pairs)[N]) {
   for (const _CORNER_PAIR &p : pairs) {
      const int a = v->nodes[p.first]->number, b = v->nodes[p.second]->number;
      if (a > b) mark(v, p.first_slot);
      else if (b > a) mark(v, p.second_slot);
   }
}

static void SetHighOrderElementBoundaries(_V_ELEMENT *v) {
   if (v->edges == nullptr) return;
   const _V_ELEMENT_TYPE *kind = v->type;
   if (kind != TETRA_N10E18 && kind != TETRA_N10E24 && kind != HEXA_N20E36) return;
   for (int j = 0; j < kind->no_edges; j++)
      if (v->edges[j]->int_code != 0) return;
   if (eliminate_higher_order_edges != 0 && kind != HEXA_N20E36)
      eliminate_by_mid_nodes(v, kind == TETRA_N10E18);
   if (high_order_element_biro_style != 0) {
      if (kind == TETRA_N10E24) eliminate_by_corners(v, TETRA_CORNER_PAIRS);
      if (kind == HEXA_N20E36) eliminate_by_corners(v, HEXA_CORNER_PAIRS);
   }
}

static int number_element(_V_ELEMENT *v, int last) {
   const int no_element_nodes = v->type->no_nodes;
   if (order_of_edge_shape_functions > 1) SetHighOrderElementBoundaries(v);
   if (Potential_in_reduced_region != 0 && v->rgn != 0) {
      for (int j = 0; j < no_element_nodes; j++) {
         _NODE *n = v->nodes[j];
         if (n->Ht0 != 0 || (far_boundary_condition == 1 && n->bnd != 0)) continue;
         last = define_unknowns_to_node(n, last, OMEGA_NODE);
      }
   } else if (v->edges != nullptr && Direct_Current == 0) {
      for (int j = 0; j < v->type->no_edges; j++) last = edge_step(v->edges[j], last);
   }
   for (int j = 0; j < no_element_nodes; j++) {
      _NODE *n = v->nodes[j];
      if (has_phi_flag(n)) last = define_unknowns_to_node(n, last, PHI_NODE);
      if (expansion_on(n)) last = define_A_on_boundary_node(last, n);
   }
   return last;
}

// Steady moving conductors with rotor meshes: the rotor meshes' edges and
// potential nodes are numbered first, element by element, so that their
// unknowns lead the stator's. The redundant edges of second-order elements
// are marked here already: an edge numbered now keeps its number, and the
// main pass, which marks them too, would find it too late.
static int number_rotor_meshes_first(int last) {
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *v = &v_elements[k];
      if (v->mesh_index == 0) continue;
      if (order_of_edge_shape_functions > 1) SetHighOrderElementBoundaries(v);
      const bool reduced = Potential_in_reduced_region != 0 && v->rgn != 0;
      if (!reduced && v->edges != nullptr && Direct_Current == 0)
         for (int j = 0; j < v->type->no_edges; j++) last = edge_step(v->edges[j], last);
      for (int j = 0; j < v->type->no_nodes; j++)
         if (has_phi_flag(v->nodes[j])) last = define_unknowns_to_node(v->nodes[j], last, PHI_NODE);
   }
   return last;
}

static int number_thin_conductor_nodes(int last) {
   for (int k = 0; k < no_input_s_elements; k++) {
      const _S_ELEMENT *s = &input_s_elements[k];
      if (s->property != S_THIN_CONDUCTOR) continue;
      for (int j = 0; j < s->type->no_nodes; j++)
         if (has_phi_flag(s->nodes[j]))
            last = define_unknowns_to_node(s->nodes[j], last, PHI_NODE);
   }
   return last;
}

// The surface material number of an input surface element: impedance, gap
// and thin-conductor elements hold their bound material, the others the id
// of the mesh file.
static int surface_material_number(const _S_ELEMENT *s) {
   const bool bound =
       s->property == S_IMPEDANCE || s->property == S_GAP || s->property == S_THIN_CONDUCTOR;
   return bound ? s->material->id : material_code_of(s);
}

int set_PHI_on_a_selement(const _S_ELEMENT *s_element, int k, _VARIABLE_TYPE kind, int *flags) {
   const int no_element_nodes = s_element->type->no_nodes;
   for (int j = 0; j < no_element_nodes; j++) {
      _NODE    *n = s_element->nodes[j];
      const int position = (int)(n - nodes);
      const bool carries = n->cnd != 0 || (dielectric_analysis() && n->eps != 0);
      if (!carries || flags[position] != 0) continue;
      n->potential = set_variable(n->potential, kind, k, 1.0);
      flags[position] = 1;
   }
   return no_element_nodes;
}

static void clear_SUFCUR_potentials() {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].source_type == SUFCUR_SOURCE)
         surface_source_of(&field_sources.data[i])->potential = nullptr;
}

// The conductor nodes of one face of a gap take the electrode's unknown;
// the other face, and the periodic images of the first, stay free of any.
static void gap_face_on_electrode(const _GAP_ELEMENT *g, int last) {
   const int no_face_nodes = g->s_element->type->no_nodes;
   _NODE   **first = gap_side_nodes(g);
   for (int j = 0; j < no_face_nodes; j++) {
      _NODE *n = first[j];
      if (n->cnd == 0 || find_variable(n->potential, PHI_NODE) != nullptr) continue;
      n->potential = set_variable(n->potential, PHI_NODE, last, 1.0);
      if (const _NODE *image = get_cyclic_node(n, 0, 1)) clear_phi_flag(image);
   }
   if (g->v_element1 == nullptr || g->v_element2 == nullptr) return;
   for (int j = 0; j < no_face_nodes; j++)
      if (g->nodes2[j]->cnd != 0) clear_phi_flag(g->nodes2[j]);
}

static int define_unknowns_on_SUFCUR_faces_on_Gap(int last) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != SUFCUR_SOURCE) continue;
      _SURFACE_SOURCE *surface = surface_source_of(source);
      for (int g = 0; g < no_gap_elements; g++) {
         const _GAP_ELEMENT *gap = &gap_elements[g];
         if (gap->s_element->material->id != surface->surface_mat_id) continue;
         if (surface->potential == nullptr)
            surface->potential = set_variable(nullptr, PHI_NODE, ++last, 1.0);
         if (gap_side_nodes(gap) != nullptr) gap_face_on_electrode(gap, last);
      }
   }
   return last;
}

// In time-dependent runs the face nodes of the gaps are numbered first.
static int number_gap_face_nodes(int last) {
   if (calculation.STATIC != 0) return last;
   for (int g = 0; g < no_gap_elements; g++) {
      _NODE **side = gap_side_nodes(&gap_elements[g]);
      for (int j = 0; side != nullptr && j < gap_elements[g].s_element->type->no_nodes; j++)
         if (has_phi_flag(side[j])) last = define_unknowns_to_node(side[j], last, PHI_NODE);
   }
   return last;
}

// A SUFCUR surface is one electrode: all its conductor nodes share a single
// potential unknown with the source, whatever they carried before. A node
// on two such surfaces stays with the first.
static int define_unknowns_on_SUFCUR_faces(int last) {
   int *node_flags = int_allocate(no_nodes, "node_flags");
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != SUFCUR_SOURCE) continue;
      _SURFACE_SOURCE *surface = surface_source_of(source);
      for (int k = 0; k < no_input_s_elements; k++) {
         const _S_ELEMENT *s = &input_s_elements[k];
         if (s->property == S_GAP || surface_material_number(s) != surface->surface_mat_id)
            continue;
         if (surface->potential == nullptr)
            surface->potential = set_variable(nullptr, PHI_NODE, ++last, 1.0);
         set_PHI_on_a_selement(s, last, PHI_NODE, node_flags);
      }
   }
   FREE(&node_flags, "node_flags");
   return last;
}

// MPOTSUF surfaces take no system unknown: each is one given potential, and
// an edge on two of them keeps the first.
static void define_given_potentials_on_MPOTSUF_faces() {
   no_given_potentials = 0;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != MPOTSUF_SOURCE) continue;
      _SURFACE_SOURCE *surface = surface_source_of(source);
      const int        g = ++no_given_potentials;
      surface->potential = set_variable(nullptr, A_EDGE_GIVEN, g, 1.0);
      for (int k = 0; k < no_input_s_elements; k++) {
         const _S_ELEMENT *s = &input_s_elements[k];
         if (s->edges == nullptr || surface_material_number(s) != surface->surface_mat_id)
            continue;
         for (int j = 0; j < s->type->no_edges; j++) {
            _EDGE *e = s->edges[j];
            if (e->Bn0 != 0 || find_variable(e->potential, A_EDGE_GIVEN) != nullptr) continue;
            e->potential = set_variable(e->potential, A_EDGE_GIVEN, g, 1.0);
         }
      }
   }
}

// ---- mid-nodes of interface faces beside first-order reduced elements -------------

// A second-order conductor face on first-order reduced elements: the scalar
// potential of those elements is linear along the face, so a mid-node the
// reduced side does not number takes the mean of its edge's two corners.
// Left without terms, the face's coupling and source integrals would read a
// zero potential at its mid-nodes, and the field would settle on a wrong
// value however fine the mesh.
static void share_corner_potentials(_NODE *mid, const _NODE *corner) {
   const _POTENTIAL *p = corner->potential;
   for (int v = 0; p != nullptr && v < p->no_variables; v++)
      if (p->variables[v].type == OMEGA_NODE)
         mid->potential = add_variable_to_potential(mid->potential, p->variables[v].unknown,
                                                    0.5 * p->variables[v].coefficient,
                                                    OMEGA_NODE, &total_no_variables);
}

static void interpolate_interface_mid_nodes() {
   if (Potential_in_reduced_region == 0) return;
   for (int k = 0; k < no_s_elements; k++) {
      const _S_ELEMENT      *s = &s_elements[k];
      const _S_ELEMENT_TYPE *linear = s->type->linear_type;
      if (linear == nullptr || linear == s->type || linear->mid_node == nullptr) continue;
      for (int j = 0; j < linear->no_edges; j++) {
         _NODE *mid = s->nodes[linear->mid_node[j] - 1];
         if (find_variable(mid->potential, OMEGA_NODE) != nullptr) continue;
         for (int c = 0; c < 2; c++)
            share_corner_potentials(mid, s->nodes[linear->edge_nodes[j][c] - 1]);
      }
   }
}

// ---- the numbering and its trial ------------------------------------------------------

// Before the model is stored its edges lie in a chain, not yet in one
// array: they are reached along it.
static void forget_edge_maps(bool chained_edges) {
   if (chained_edges) {
      for_every_edge([](_EDGE *e) { e->potential = nullptr; });
      return;
   }
   for (int k = 0; k < no_edges; k++) edges[k].potential = nullptr;
}

// Every entity's unknowns up to the surfaces' shares and given potentials.
// The mid-nodes of interface faces take no unknown of their own, only
// shares of the reduced side's: the trial, which asks which entities carry
// unknowns, passes them (the faces too lie in a chain then).
static int number_the_model(bool chained_edges) {
   phi_flags = int_allocate(no_nodes + 1, "set_PHI");
   set_phi_flags();
   for (int k = 0; k < no_nodes; k++) nodes[k].potential = nullptr;
   forget_edge_maps(chained_edges);
   clear_SUFCUR_potentials();
   int last = 0;
   if (no_gap_elements > 0) last = define_unknowns_on_SUFCUR_faces_on_Gap(last);
   if (no_gap_elements > 0) last = number_gap_face_nodes(last);
   if (calculation.STEADY_CURRENT != 0 && calculation.rotor_motion != 0)
      last = number_rotor_meshes_first(last);
   start_edge_terms(chained_edges);
   for (int k = 0; k < no_v_elements; k++) last = number_element(&v_elements[k], last);
   stop_edge_terms();
   if (!chained_edges) interpolate_interface_mid_nodes();
   if (no_thin_conductor_elements > 0) last = number_thin_conductor_nodes(last);
   last = define_unknowns_on_SUFCUR_faces(last);
   define_given_potentials_on_MPOTSUF_faces();
   FREE(&phi_flags, "set_PHI");
   return last;
}

int define_unknowns() {
   if (apply_nonconformal_mesh != 0) load_nonconformal_edges(edges);
   int last = number_the_model(false);
   if (apply_nonconformal_mesh != 0) last = set_nonconformal_edge_potential(edges, last);
   if (thin_element_calculation != 0.0)
      last = add_unkowns_to_thin_elements(no_v_elements, v_elements, no_edges, edges, last);
   no_unknowns = last;
   return last;
}

// The steps the trial cannot take on the model in hand: the gap copies lie
// outside its node array, the non-conformal ties are read from a work file
// over the edge array, the sliding faces are marked and the rotor meshes
// joined after it is stored, and the permittivity marks of a dielectric run
// whose model file does not carry them are dropped there. The thin groups
// it passes: a group takes an unknown only where each of its edges may
// carry one of its own, which every such edge of a total-region element
// then carries, so no node and no edge of a total-region element changes
// its having unknowns (an edge inside the reduced region may).
static bool numbering_can_be_tried() {
   return !unknown_maps_in_use() && no_gap_elements == 0 && apply_nonconformal_mesh == 0 &&
          calculation.rotor_motion == 0 &&
          (!dielectric_analysis() || runs_with_displacement_currents() != 0);
}

// The surfaces' own maps point into the pools that the trial frees.
static void forget_surface_potentials() {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const int kind = field_sources.data[i].source_type;
      if (kind == SUFCUR_SOURCE || kind == MPOTSUF_SOURCE)
         surface_source_of(&field_sources.data[i])->potential = nullptr;
   }
}

bool try_numbering(void (*decide)()) {
   if (!numbering_can_be_tried()) return false;
   const int unknowns = no_unknowns, variables = total_no_variables, given = no_given_potentials;
   number_the_model(true);
   decide();
   free_potentials();
   for (int k = 0; k < no_nodes; k++) nodes[k].potential = nullptr;
   forget_edge_maps(true);
   forget_surface_potentials();
   no_unknowns = unknowns;
   total_no_variables = variables;
   no_given_potentials = given;
   return true;
}

