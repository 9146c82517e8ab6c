// mesh/meshed_model.cpp
// The mesh set: "Global Mesh" alone, or "Stator Mesh" followed by "Rotor
// Mesh1", "Rotor Mesh2" ... in a run whose rotor meshes slide against the
// stator. The mesh index is three bits wide, so a set holds at most eight.
// Also the pre-processing pools and the node operations shared across the
// program.
#include "mesh/meshed_model.h"

#include <cmath>
#include <cstdio>

#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/exit.h"

// Builds the set of meshes as one chained array, sums the counts of the chain into the
// current-mesh globals, and answers questions about single nodes, edges and elements.
// set_meshed_model has to run before the motion functions, since they subscript global_model with
// the mesh index stored in the node or element. create_mesh_pools has to run before a periodic
// link is made: new_link draws both the record and its link array from two of these pools. The add
// functions then fill in the link it returns, and the lookups scan the same records.
_BLOCKED_ARRAY_LIST *v_element_nodes_list, *edge_pointers_buffer, *edges_block_list,
    *v_element_centers_list, *s_elements_block_list, *s_element_nodes_list,
    *s_element_edges_list, *cyclics_block_list, *cyclic_block_list;

// The pools with the size of what each hands out, in one table so that
// creating and freeing cannot drift apart.
static const struct {
   // The address of the global pointer, not its value, because creation stores the new pool
   // through it and freeing is handed the same address.
   _BLOCKED_ARRAY_LIST **pool;
   unsigned long         element_size;
} mesh_pools[] = {
   {&v_element_nodes_list, sizeof(_NODE *)},
   {&edge_pointers_buffer, sizeof(_EDGE *)},
   {&edges_block_list, sizeof(_EDGE)},
   {&v_element_centers_list, 3 * sizeof(double)},
   {&s_elements_block_list, sizeof(_S_ELEMENT)},
   {&s_element_nodes_list, sizeof(_NODE *)},
   {&s_element_edges_list, sizeof(_EDGE *)},
   {&cyclics_block_list, sizeof(_CYCLIC_LINKS)},
   {&cyclic_block_list, sizeof(_CYCLIC_LINK)},
};

void create_mesh_pools() {
   for (const auto &p : mesh_pools) *p.pool = create_blocked_array_list((int)p.element_size);
}

void free_mesh_pools() {
   for (const auto &p : mesh_pools) free_blocked_array_list(p.pool);
}

_MESHED_MODEL *set_meshed_model() {
   // A count of zero or less still gives one mesh, so set[0] below exists in every run.
   const int no_meshes = number_of_meshes < 1 ? 1 : number_of_meshes;
   _MESHED_MODEL *set =
       static_cast<_MESHED_MODEL *>(CALLOC(no_meshes, sizeof(_MESHED_MODEL), "global_model"));
   for (int i = 0; i < no_meshes; i++) {
      set[i].next = i + 1 < no_meshes ? &set[i + 1] : nullptr;
      // The index equals the position in the array, which motion_of_mesh relies on; the mask keeps
      // it to the field's three bits, 0 to 7.
      set[i].mesh_index = (unsigned)i & 7u;
   }
   set[0].motion = global_motion;
   global_model = set;
   // Cleared before the early return, so a run without rotor motion leaves both null.
   stator_model = rotor_model = nullptr;
   static char global_name[] = "Global Mesh", stator_name[] = "Stator Mesh";
   if (!calculation.rotor_motion) {
      set[0].name = global_name;
      return set;
   }
   set[0].name = stator_name;
   for (int i = 1; i < no_meshes; i++) {
      set[i].name = static_cast<char *>(CALLOC(20, 1, "global_model"));
      snprintf(set[i].name, 20, "Rotor Mesh%d", (int)(unsigned char)i);   // i < 8
      // rotor_motions has no entry for the stator, hence the shift by one: mesh 1 takes
      // rotor_motions[0]. Without the array the motion is null, which conductor_slip allows for.
      set[i].motion = rotor_motions != nullptr ? rotor_motions[i - 1] : nullptr;
   }
   stator_model = &set[0];
   // The last mesh of the chain, not the first rotor: with three meshes it is set[2].
   rotor_model = &set[no_meshes - 1];
   return set;
}

void get_global_mesh(_MESHED_MODEL *model) {
   // The array pointers are those of model alone, while the counts below cover the chain: meshes
   // of 100 and 40 nodes give no_nodes = 140 with nodes still pointing at the first mesh's array.
   nodes = model->nodes;
   edges = model->edges;
   v_elements = model->v_elements;
   s_elements = model->s_elements;
   input_s_elements = model->input_s_elements;
   gap_elements = model->gap_elements;
   no_nodes = no_edges = no_v_elements = no_input_s_elements = no_s_elements = 0;
   no_impedance_elements = no_thin_conductor_elements = no_gap_elements = 0;
   for (const _MESHED_MODEL *m = model; m != nullptr; m = m->next) {
      no_nodes += m->no_nodes;
      no_edges += m->no_edges;
      no_v_elements += m->no_v_elements;
      no_input_s_elements += m->no_input_s_elements;
      no_s_elements += m->no_s_elements;
      no_impedance_elements += m->no_impedance_elements;
      no_thin_conductor_elements += m->no_thin_conductor_elements;
      no_gap_elements += m->no_gap_elements;
   }
}

void meshed_model_free(_MESHED_MODEL *model) {
   FREE(&model->nodes, "meshed_model->nodes");
   FREE(&model->edges, "meshed_model->edges");
   FREE(&model->v_elements, "meshed_model->v_elements");
   FREE(&model->s_elements, "meshed_model->s_elements");
   // Last, because the arrays are reached through the record. The address passed is that of the
   // parameter, so the caller's own pointer is left as it was.
   FREE(&model, "meshed_model");
}

int total_no_v_elements(const _MESHED_MODEL *model) {
   int total = 0;
   for (const _MESHED_MODEL *m = model; m != nullptr; m = m->next) total += m->no_v_elements;
   return total;
}

// A dielectric AC run without member codes takes the permittivity as the
// complex conductivity sigma + j omega eps on edges and nodes alike; without
// the edge block and the insulators' node potentials it would drop the
// permittivity of every insulator silently.
static bool dielectric_ac_without_member_codes() {
   return calculation.AC != 0 && calculation.displacement_current != 0 && Phi_option == 0;
}

int permittivity_on_edges() {
   return calculation.high_frequency != 0 || dielectric_ac_without_member_codes();
}

// Takes in every run of permittivity_on_edges and adds the non-AC runs with displacement currents,
// which get no edge block from it.
int runs_with_displacement_currents() {
   return permittivity_on_edges() ||
          (calculation.AC == 0 && calculation.displacement_current != 0);
}

// ---- motions ---------------------------------------------------------------

static _MOTION *motion_of_mesh(unsigned mesh_index) {
   return global_model[mesh_index].motion;
}

_MOTION *get_motion_of_node(const _NODE *node) { return motion_of_mesh(node->mesh_index); }

_MOTION *get_motion_of_element(const _V_ELEMENT *element) {
   return motion_of_mesh(element->mesh_index);
}

double conductor_slip(const _V_ELEMENT *element) {
   if (calculation.AC == 0 || calculation.rotor_motion == 0) return 1.0;
   const _MOTION *motion = get_motion_of_element(element);
   // A mesh without a motion counts as slip 1, which leaves the scaled terms unchanged.
   return motion != nullptr ? motion->slip : 1.0;
}

void vector_rotation_at_node(double *v, const _NODE *node) {
   vector_rotation(v, get_motion_of_node(node));
}

void vector_rotation_at_element(double *v, const _V_ELEMENT *element) {
   vector_rotation(v, get_motion_of_element(element));
}

_MOTION *get_stator_motion_of_node(const _NODE *node) {
   // A node of mesh 0 reads the second record of the set, so the set must hold at least two
   // meshes.
   return motion_of_mesh(node->mesh_index == 0 ? 1 : 0);
}

// ---- points on the axis and on lines ---------------------------------------

int node_on_axis(const _NODE *node) {
   return node->x * node->x + node->y * node->y < distance_for_judgement2 ? 1 : 0;
}

int node_on_line(const _NODE *node, const LINE *line, int half_line) {
   double s[3] = {line->x0, line->y0, line->z0}, e[3] = {line->x1, line->y1, line->z1};
   const double s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
   const double e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
   // Squared distances are enough to order the ends; at equal distance the given start is kept.
   if (half_line && s2 > e2)   // the ray starts at the end nearer the origin
      for (int c = 0; c < 3; c++) {
         const double t = s[c];
         s[c] = e[c];
         e[c] = t;
      }
   const double p[3] = {node->x, node->y, node->z};
   double r = 0.0, h = 0.0, t = 0.0;
   for (int c = 0; c < 3; c++) {
      const double d = e[c] - s[c], q = p[c] - s[c];
      r += q * q;
      h += d * q;
      t += d * d;
   }
   // By Pythagoras, r - h * h / t is the squared distance from the infinite line. The two ends
   // must differ, as t is the divisor.
   if (!half_line) return r - h * h / t < distance_for_judgement2 ? 1 : 0;
   // Distance from the start less the signed projection on the direction: zero on the ray, and
   // positive behind its start, where h is negative. For a line from (1,0,0) to (3,0,0) and a node
   // at the origin, r = 1, h = -2 and t = 4: the full-line test gives 1 - 4/4 = 0, this one 1 + 1
   // = 2.
   return std::sqrt(r) - h / std::sqrt(t) < distance_for_judgement2 ? 1 : 0;
}

// ---- periodic links ---------------------------------------------------------

// A record holds one link per condition index and three in all: a fourth
// would wrap the two-bit count to zero.
static _CYCLIC_LINK *new_link(_CYCLIC_LINKS **holder, unsigned index, int number,
                              const char *what) {
   if (*holder == nullptr)
      *holder = static_cast<_CYCLIC_LINKS *>(get_element_from_blocked_array(cyclics_block_list, 1));
   _CYCLIC_LINKS *record = *holder;
   // Tested before the limit of three, so repeating a condition on a full record returns null
   // instead of stopping the run.
   if (cyclic_link_of(record, (int)index) != nullptr) return nullptr;
   if (record->no_links == 3) {
      error_message("**** %s No.%d has more than three periodic partners ****\n", what, number);
      EXIT(1);
   }
   const int n = (int)record->no_links;
   // The array is replaced by one a slot longer, and the old one stays in the pool; three links
   // use 1 + 2 + 3 = 6 slots. A link pointer obtained earlier then refers to the old copy, so a
   // link must be filled in before the next is added.
   _CYCLIC_LINK *links =
       static_cast<_CYCLIC_LINK *>(get_element_from_blocked_array(cyclic_block_list, n + 1));
   for (int k = 0; k < n; k++) links[k] = record->links[k];
   links[n].index = index;
   record->links = links;
   record->no_links = (unsigned)(n + 1);
   return &links[n];
}

const _CYCLIC_LINK *cyclic_link_of(const _CYCLIC_LINKS *record, int index) {
   if (record == nullptr) return nullptr;
   for (unsigned k = 0; k < record->no_links; k++)
      if ((int)record->links[k].index == index) return &record->links[k];
   return nullptr;
}

void add_cyclic_node(_NODE *node, _NODE *partner, const _CYCLIC *condition, int sign) {
   _CYCLIC_LINK *link = new_link(&node->cyclic, condition->index, node->number, "Node");
   if (link == nullptr) return;
   link->partner.node = partner;
   // Only the lowest bit is kept, so -1 is stored as 1.
   link->sign = (unsigned)sign & 1u;
}

void add_cyclic_edge(_EDGE *edge, _EDGE *image_edge, const _CYCLIC *condition) {
   _CYCLIC_LINK *link = new_link(&edge->cyclic, condition->index, edge->number, "Edge");
   if (link == nullptr) return;
   link->partner.edge = image_edge;
   link->sign = 0;
}

_NODE *get_cyclic_node(const _NODE *node, int index, int sign) {
   if (node->cyclic == nullptr) return nullptr;
   const _CYCLIC_LINKS *record = node->cyclic;
   for (unsigned k = 0; k < record->no_links; k++) {
      const _CYCLIC_LINK &link = record->links[k];
      if ((int)link.index != index) continue;
      // A sign outside 0 to 2 matches no link, and the result is null.
      if (sign == 2 || (sign >= 0 && sign <= 1 && (int)link.sign == sign))
         return link.partner.node;
   }
   return nullptr;
}

// Gives the node a new record with a single link, replacing any record it had; unlike
// add_cyclic_node it neither looks for an existing link nor extends the array.
void set_cyclic_node(_NODE *node, _NODE *partner) {
   node->cyclic =
       static_cast<_CYCLIC_LINKS *>(get_element_from_blocked_array(cyclics_block_list, 1));
   _CYCLIC_LINK *link =
       static_cast<_CYCLIC_LINK *>(get_element_from_blocked_array(cyclic_block_list, 1));
   link->partner.node = partner;
   node->cyclic->links = link;
   node->cyclic->no_links = 1;
}
