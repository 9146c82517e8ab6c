// output/nodal_force_region.cpp
// The force on a set of materials by the nodal method: the element forces
// of the elements around the set, summed at the set's nodes they touch.
// Inside a body the element contributions at a node cancel against its own
// elements' ones, so only the outside elements at the boundary matter; the
// lists depend on the mesh and the materials alone, never on the solution.
//
// A rotor mesh's element forces and node positions stand in its own frame:
// the sums take them turned and moved by the motion of the mesh, so that a
// region's force and torque are global whatever the rotor's angle. A
// region reaching a sliding face is pushed too by the terms the other
// side's elements put on the face nodes that lie against its own face
// nodes (a single mesh would have put them on the nodes the two sides
// share).
#include "output/nodal_force_region.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "json/libZDLOJson.h"
#include "material/material.h"
#include "matrix/gap_element.h"
#include "mesh/meshed_model.h"
#include "mesh/sliding_faces.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "output/element_force.h"
#include "output/sliding_face_force.h"
#include "settings/run_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

_NODAL_FORCE_REGIONS *nodal_force_regions = nullptr;

namespace {

void read_one_region(_NODAL_FORCE_REGION *region) {
   int no_mats = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_MAT_IDS *\n", "%d",
                        [&] {
                           // A card holds at most one id per two characters.
                           return no_mats >= 1 &&
                                  ZDLIO::cards_ahead_hold(
                                      ffile_control_input,
                                      ZDLIO::cards_of_list(no_mats, ZDLIO::LINE_LENGTH / 2));
                        },
                        &no_mats);
   region->no_mats = no_mats;
   region->mats = (_REGION_MAT *)CALLOC((unsigned long)no_mats, sizeof(_REGION_MAT), "region->mats");
   int *ids = int_allocate((unsigned long)no_mats, "region->mats");
   ZDLIO::readNInputsFile(ffile_control_input, "* MAT_IDS *\n", "%d",
                          [&] {
                             for (int k = 0; k < no_mats; k++)
                                if (ids[k] < 1) return false;
                             return true;
                          },
                          no_mats, ids, 10);
   for (int k = 0; k < no_mats; k++) region->mats[k].id = ids[k];
   FREE(&ids, "region->mats");
}

bool in_region(const _NODAL_FORCE_REGION *region, const _MAT_PROPERTY *material) {
   for (int k = 0; k < region->no_mats; k++)
      if (region->mats[k].material == material) return true;
   return false;
}

long node_index(const _NODE *node) { return node - nodes; }

ELEMENT_FORCE_MATRIX region_force_matrix() {
   return calculation.static_type != 0 ? electric_element_force_matrix
                                       : magnetic_element_force_matrix;
}

void cross_add(const double *p, const double *g, double sign, double *torque) {
   torque[0] += sign * (p[1] * g[2] - p[2] * g[1]);
   torque[1] += sign * (p[2] * g[0] - p[0] * g[2]);
   torque[2] += sign * (p[0] * g[1] - p[1] * g[0]);
}

void print_six(FILE *out, const double *force, const double *torque) {
   const char *format = post_file_out.WIDE != 0 ? "  %16.8e" : "  %13.5e";
   for (int c = 0; c < 3; c++) fprintf(out, format, force[c]);
   for (int c = 0; c < 3; c++) fprintf(out, format, torque[c]);
   fputs(" \n", out);
}

}  // namespace

void read_nodal_force_region_data() {
   int no_regions = 0;
   // Each region takes a card at least.
   ZDLIO::readInputFile(ffile_control_input, "* NO_FORCE_REGIONS *\n", "%d",
                        [&] {
                           return no_regions >= 0 &&
                                  ZDLIO::cards_ahead_hold(ffile_control_input, no_regions);
                        },
                        &no_regions);
   if (no_regions == 0) return;
   nodal_force_regions = (_NODAL_FORCE_REGIONS *)CALLOC(1, sizeof(_NODAL_FORCE_REGIONS),
                                                        "nodal_force_regions");
   nodal_force_regions->no_regions = no_regions;
   nodal_force_regions->regions = (_NODAL_FORCE_REGION *)CALLOC(
       (unsigned long)no_regions, sizeof(_NODAL_FORCE_REGION), "nodal_force_regions->regions");
   for (int i = 0; i < no_regions; i++) read_one_region(&nodal_force_regions->regions[i]);
}

void set_mat_pointers_to_nodal_force_region() {
   if (nodal_force_regions == nullptr) return;
   for (int i = 0; i < nodal_force_regions->no_regions; i++) {
      _NODAL_FORCE_REGION *region = &nodal_force_regions->regions[i];
      for (int k = 0; k < region->no_mats; k++) {
         const int id = region->mats[k].id;
         region->mats[k].material = get_mat_property_ptr(id);
      }
   }
}

void set_nodal_force_integration_region(_NODAL_FORCE_REGION *region) {
   free_a_nodal_force_region(region, 0);
   std::vector<int16_t> element_mark((size_t)no_v_elements, 0), node_mark((size_t)no_nodes, 0);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!in_region(region, e->material)) continue;
      element_mark[(size_t)k] = 1;
      for (int j = 0; j < e->type->no_nodes; j++) node_mark[(size_t)node_index(e->nodes[j])] = 1;
   }
   for (int k = 0; k < no_v_elements; k++) {
      if (element_mark[(size_t)k] != 0) continue;
      const _V_ELEMENT *e = &v_elements[k];
      for (int j = 0; j < e->type->no_nodes; j++) {
         int16_t &mark = node_mark[(size_t)node_index(e->nodes[j])];
         if (mark == 0) continue;
         mark = 2;
         element_mark[(size_t)k] = 2;
      }
   }
   int no_elements = 0, no_boundary_nodes = 0;
   for (int16_t mark : element_mark) no_elements += mark == 2;
   for (int16_t mark : node_mark) no_boundary_nodes += mark == 2;
   region->no_integrated_elements = no_elements;
   region->no_integrated_nodes = no_boundary_nodes;
   region->integrated_elements = (_REGION_ELEMENT *)CALLOC(
       (unsigned long)no_elements + 1, sizeof(_REGION_ELEMENT), "region->integrated_elements");
   region->integrated_nodes = (_REGION_NODE *)CALLOC((unsigned long)no_boundary_nodes + 1,
                                                     sizeof(_REGION_NODE), "region->integrated_nodes");
   int e = 0, n = 0;
   for (int k = 0; k < no_v_elements; k++)
      if (element_mark[(size_t)k] == 2) region->integrated_elements[e++].element = &v_elements[k];
   for (int k = 0; k < no_nodes; k++)
      if (node_mark[(size_t)k] == 2) region->integrated_nodes[n++].node = &nodes[k];
}

void change_pointer_to_number_in_nodal_force_region(_NODAL_FORCE_REGION *region,
                                                    const _V_ELEMENT *elements,
                                                    const _NODE *nodes_of_mesh) {
   if (region == nullptr || region->integrated_elements == nullptr) return;
   for (int k = 0; k < region->no_integrated_elements; k++) {
      _REGION_ELEMENT &slot = region->integrated_elements[k];
      slot.index = slot.element - elements;
   }
   for (int k = 0; k < region->no_integrated_nodes; k++) {
      _REGION_NODE &slot = region->integrated_nodes[k];
      slot.index = slot.node - nodes_of_mesh;
   }
}

void change_number_to_pointer_in_nodal_force_region(_NODAL_FORCE_REGION *region,
                                                    _V_ELEMENT *elements, _NODE *nodes_of_mesh,
                                                    const int *element_map, const int *node_map) {
   if (region == nullptr || region->integrated_elements == nullptr) return;
   for (int k = 0; k < region->no_integrated_elements; k++) {
      _REGION_ELEMENT &slot = region->integrated_elements[k];
      slot.element = &elements[element_map[slot.index]];
   }
   for (int k = 0; k < region->no_integrated_nodes; k++) {
      _REGION_NODE &slot = region->integrated_nodes[k];
      slot.node = &nodes_of_mesh[node_map[slot.index]];
   }
}

namespace {

// The nodes of the region's own elements.
std::vector<char> region_node_flags(const _NODAL_FORCE_REGION *region) {
   std::vector<char> flags((size_t)no_nodes, 0);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!in_region(region, e->material)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) flags[(size_t)node_index(e->nodes[j])] = 1;
   }
   return flags;
}

bool owned(const std::vector<char> &own, const _NODE *node) {
   const long k = node_index(node);
   return k >= 0 && k < (long)own.size() && own[(size_t)k] != 0;
}

bool rotor_run() { return calculation.rotor_motion != 0; }

// Where the node stands in the global frame (m).
void global_position(const _NODE *node, double *p) {
   p[0] = node->x, p[1] = node->y, p[2] = node->z;
   if (rotor_run()) move_point_global(p, get_motion_of_node(node));
}

// Adds sign f, a force of the node's own frame, at the node.
void add_at_node(const _NODE *node, const double *f, double sign, double force[3],
                 double torque[3]) {
   double g[3] = {sign * f[0], sign * f[1], sign * f[2]}, p[3];
   if (rotor_run()) vector_rotation_at_node(g, node);
   global_position(node, p);
   for (int c = 0; c < 3; c++) force[c] += g[c];
   cross_add(p, g, 1.0, torque);
}

// A body wrapped in a gap shares no node with the elements round it: its
// split-off faces are pulled by the gap alone. The gap's pull is taken at
// the region's nodes as the whole mesh takes it, so a gap inside the region
// cancels and one round it carries the whole force. A rim node both faces
// share holds the pulls on both sides, which cancel there; the region takes
// the pull of the side its own element stands on, as the whole mesh's
// shares do.
void add_gap_pulls(const _NODAL_FORCE_REGION *region, double force[3], double torque[3]) {
   if (no_gap_elements == 0 || calculation.static_type == 1) return;
   const std::vector<char> own = region_node_flags(region);
   double f[MAX_ELEMENT_FORCE_NODES][3];
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT *gap = &gap_elements[g];
      const int           n = gap->s_element->type->no_nodes;
      // As the whole mesh's forces take it: +f on side 1, -f on side 2.
      const bool to_side1 = gap->v_element2 != nullptr && gap->nodes1 != nullptr;
      const bool to_side2 = gap->v_element1 != nullptr && gap->nodes2 != nullptr;
      // Both faces' rim nodes take their sides' pulls below.
      auto at_rim = [&](int j) {
         return to_side1 && to_side2 && gap->nodes1[j] == gap->nodes2[j];
      };
      bool       touches = false;
      for (int j = 0; j < n; j++)
         touches = touches || (to_side2 && owned(own, gap->nodes2[j])) ||
                   (to_side1 && owned(own, gap->nodes1[j]));
      if (!touches) continue;
      gap_element_force_matrix(gap, f);
      for (int j = 0; j < n; j++) {
         if (at_rim(j)) continue;
         if (to_side1 && owned(own, gap->nodes1[j])) add_at_node(gap->nodes1[j], f[j], 1.0, force, torque);
         if (to_side2 && owned(own, gap->nodes2[j])) add_at_node(gap->nodes2[j], f[j], -1.0, force, torque);
      }
   }
   for (const GAP_RIM_PULL &pull : shared_gap_rim_pulls())
      if (in_region(region, pull.side->material))
         add_at_node(&nodes[pull.node], pull.force, 1.0, force, torque);
}

// ---- across the sliding faces

bool owns_a_face_node(const std::vector<char> &own) {
   for (int i = 0; i < no_nodes; i++)
      if (own[(size_t)i] != 0 && nodes[i].slide != 0) return true;
   return false;
}

// The other side's face nodes that lie against the region's face nodes
// (have a partner of the region's): none of their elements is the
// region's, so every term they hold is an outside element's, and all of it
// pushes the region, as it pushes a body in the nodal forces' shares (taken
// in proportion to the partners' weights, the nodes at the rim of the
// region's face would leave out part of their large, mutually cancelling
// terms). Each node's share of the region's partners, by weight: 0 for the
// others.
std::vector<double> weights_against(const std::vector<FACE_PARTNER> &partners,
                                    const std::vector<char> &own) {
   std::vector<double> against((size_t)no_nodes, 0.0);
   for (const FACE_PARTNER &p : partners)
      if (own[(size_t)p.node] == 0 && own[(size_t)p.partner] != 0)
         against[(size_t)p.node] += p.weight;
   return against;
}

// Every element's terms at the nodes whose weight is not 0, in their
// mesh's own frame.
std::vector<double> terms_at_weighted_nodes(const std::vector<double> &weight,
                                            ELEMENT_FORCE_MATRIX force_matrix) {
   std::vector<double> terms(3 * (size_t)no_nodes, 0.0);
   double              f[MAX_ELEMENT_FORCE_NODES][3];
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      bool              touches = false;
      for (int j = 0; j < e->type->no_nodes; j++)
         touches = touches || weight[(size_t)node_index(e->nodes[j])] != 0.0;
      if (!touches) continue;
      force_matrix(e, f);
      for (int j = 0; j < e->type->no_nodes; j++) {
         const long i = node_index(e->nodes[j]);
         if (weight[(size_t)i] == 0.0) continue;
         for (int c = 0; c < 3; c++) terms[3 * (size_t)i + c] += f[j][c];
      }
   }
   return terms;
}

// The element terms at the nodes lying against the region, in their mesh's
// own frame.
std::vector<double> terms_at(const std::vector<double> &against) {
   return terms_at_weighted_nodes(against, region_force_matrix());
}

// The part t of the force F (global) of face node i, where it stands; a
// partner that stands for its image turned by `turn` about z takes it
// turned back with the node.
void add_across(const FACE_PARTNER &p, const double *F, double t, double force[3],
                double torque[3]) {
   const double c = std::cos(-p.turn), s = std::sin(-p.turn);
   double       x[3];
   global_position(&nodes[p.node], x);
   const double g[3] = {t * (c * F[0] - s * F[1]), t * (s * F[0] + c * F[1]), t * F[2]};
   const double position[3] = {c * x[0] - s * x[1], s * x[0] + c * x[1], x[2]};
   for (int k = 0; k < 3; k++) force[k] += g[k];
   cross_add(position, g, 1.0, torque);
}

void add_terms_across_the_face(const _NODAL_FORCE_REGION *region, double force[3],
                               double torque[3]) {
   if (!rotor_run() || sliding_faces.count == 0) return;
   const std::vector<char> own = region_node_flags(region);
   if (!owns_a_face_node(own)) return;
   const std::vector<FACE_PARTNER> partners = sliding_face_partners(global_position);
   const std::vector<double>       against = weights_against(partners, own);
   const std::vector<double>       terms = terms_at(against);
   for (const FACE_PARTNER &p : partners) {
      const double weight = against[(size_t)p.node];
      if (weight == 0.0 || own[(size_t)p.partner] == 0) continue;
      double F[3];
      for (int c = 0; c < 3; c++) F[c] = terms[3 * (size_t)p.node + c];
      vector_rotation_at_node(F, &nodes[p.node]);
      add_across(p, F, p.weight / weight, force, torque);
   }
}

// ---- the first rotor mesh's face, for its mechanical system

// The non-air element volume round each node.
std::vector<double> body_volumes() {
   std::vector<double> volumes((size_t)no_nodes, 0.0);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if ((e->material->flags & MAT_FORCE_LISTED) == 0) continue;
      for (int j = 0; j < e->type->no_nodes; j++)
         volumes[(size_t)node_index(e->nodes[j])] += e->volume;
   }
   return volumes;
}

// Every element's terms at the face nodes that weigh, global.
std::vector<double> face_terms(const std::vector<double> &whole) {
   std::vector<double> terms = terms_at_weighted_nodes(whole, magnetic_element_force_matrix);
   for (int i = 0; i < no_nodes; i++)
      if (whole[(size_t)i] != 0.0) vector_rotation_at_node(&terms[3 * (size_t)i], &nodes[i]);
   return terms;
}

// Adds t G (global) at the rotor's node k, in the rotor's own frame.
void add_in_rotor_frame(const double *G, double t, const _NODE *k, double force[3],
                        double torque[3]) {
   const _MOTION *motion = get_motion_of_node(k);
   const double   zero[3] = {0.0, 0.0, 0.0}, tip[3] = {t * G[0], t * G[1], t * G[2]};
   double         base[3], end[3], g[3];
   translated_position_by_motion(zero, base, motion);
   translated_position_by_motion(tip, end, motion);
   for (int c = 0; c < 3; c++) g[c] = end[c] - base[c], force[c] += g[c];
   const double p[3] = {k->x, k->y, k->z};
   cross_add(p, g, 1.0, torque);
}

// The face nodes' forces go to the bodies round them and round their
// partners, as the nodal force table shares them: those the rotor's bodies
// take belong to the rotor, less its own face nodes' forces that the sum
// below takes whole. Nothing when no body reaches the face.
void add_face_shares_of_the_rotor(double force[3], double torque[3]) {
   if (!rotor_run() || sliding_faces.count == 0) return;
   const std::vector<double> volumes = body_volumes();
   bool                      body_on_face = false;
   for (int i = 0; i < no_nodes; i++)
      body_on_face = body_on_face || (nodes[i].slide != 0 && volumes[(size_t)i] > 0.0);
   if (!body_on_face) return;
   const std::vector<FACE_PARTNER> partners = sliding_face_partners(global_position);
   std::vector<double>             whole((size_t)no_nodes, 0.0);
   for (int i = 0; i < no_nodes; i++)
      if (nodes[i].slide != 0) whole[(size_t)i] = volumes[(size_t)i];
   for (const FACE_PARTNER &p : partners)
      whole[(size_t)p.node] += p.weight * volumes[(size_t)p.partner];
   const std::vector<double> terms = face_terms(whole);
   for (int i = 0; i < no_nodes; i++)
      if (nodes[i].mesh_index == 1 && whole[(size_t)i] != 0.0)
         add_in_rotor_frame(&terms[3 * (size_t)i], volumes[(size_t)i] / whole[(size_t)i], &nodes[i],
                            force, torque);
   for (const FACE_PARTNER &p : partners) {
      const double reach = p.weight * volumes[(size_t)p.partner];
      if (nodes[p.partner].mesh_index != 1 || reach == 0.0) continue;
      const double *F = &terms[3 * (size_t)p.node];
      const double  c = std::cos(-p.turn), s = std::sin(-p.turn);
      const double  G[3] = {c * F[0] - s * F[1], s * F[0] + c * F[1], F[2]};
      add_in_rotor_frame(G, reach / whole[(size_t)p.node], &nodes[p.partner], force, torque);
   }
}

}  // namespace

// The surrounding elements' terms at the boundary nodes, the gaps' pulls and
// the terms across a sliding face, all in the global frame.
void calculate_force_in_a_region(_NODAL_FORCE_REGION *region, double force[3],
                                 double torque[3]) {
   const ELEMENT_FORCE_MATRIX force_matrix = region_force_matrix();
   if (region->integrated_elements == nullptr) set_nodal_force_integration_region(region);
   std::vector<int16_t> boundary((size_t)no_nodes, 0);
   for (int k = 0; k < region->no_integrated_nodes; k++)
      boundary[(size_t)node_index(region->integrated_nodes[k].node)] = 1;
   for (int c = 0; c < 3; c++) force[c] = torque[c] = 0.0;
   double f[MAX_ELEMENT_FORCE_NODES][3];
   for (int k = 0; k < region->no_integrated_elements; k++) {
      const _V_ELEMENT *e = region->integrated_elements[k].element;
      force_matrix(e, f);
      for (int j = 0; j < e->type->no_nodes; j++) {
         const _NODE *node = e->nodes[j];
         if (boundary[(size_t)node_index(node)] != 0) add_at_node(node, f[j], 1.0, force, torque);
      }
   }
   add_gap_pulls(region, force, torque);
   add_terms_across_the_face(region, force, torque);
}

void calculate_force_in_rotor(double force[3], double torque[3]) {
   for (int c = 0; c < 3; c++) force[c] = torque[c] = 0.0;
   add_face_shares_of_the_rotor(force, torque);
   double f[MAX_ELEMENT_FORCE_NODES][3];
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->sliding == 0 || e->mesh_index != 1) continue;
      magnetic_element_force_matrix(e, f);
      for (int j = 0; j < e->type->no_nodes; j++) {
         const _NODE *node = e->nodes[j];
         if (node->slide == 0) continue;
         const double p[3] = {node->x, node->y, node->z};
         for (int c = 0; c < 3; c++) force[c] -= f[j][c];
         cross_add(p, f[j], -1.0, torque);
      }
   }
}

void print_nodal_force_in_regions() {
   if (nodal_force_regions == nullptr) return;
   FILE *out = ffile_print_out->stream;
   fputs("***   Force in regions (N) and torque(Nm)      **********************************************\n",
         out);
   fputs("         No.        Fx(N)         Fy(N)         Fz(N)         Mx(Nm)       My(Nm)        Mz(Nm)\n",
         out);
   std::vector<std::vector<double>> rows;
   for (int i = 0; i < nodal_force_regions->no_regions; i++) {
      double force[3], torque[3];
      calculate_force_in_a_region(&nodal_force_regions->regions[i], force, torque);
      fprintf(out, "   RGN No.%4d", i + 1);
      print_six(out, force, torque);
      rows.push_back({force[0], force[1], force[2], torque[0], torque[1], torque[2]});
   }
   _addZDLOJson_TagVecVec("FORCE_NODAL", rows);
   fputs("\n\n", out);
}

void free_a_nodal_force_region(_NODAL_FORCE_REGION *region, int free_mats) {
   if (region == nullptr) return;
   FREE(&region->integrated_elements, "region->integrated_elements");
   FREE(&region->integrated_nodes, "region->integrated_nodes");
   region->no_integrated_elements = region->no_integrated_nodes = 0;
   if (free_mats != 0) {
      FREE(&region->mats, "region->mats");
      region->no_mats = 0;
   }
}

void free_nodal_force_regions(int free_all) {
   if (nodal_force_regions == nullptr) return;
   for (int i = 0; i < nodal_force_regions->no_regions; i++)
      free_a_nodal_force_region(&nodal_force_regions->regions[i], free_all);
   if (free_all == 0) return;
   FREE(&nodal_force_regions->regions, "nodal_force_regions->regions");
   FREE(&nodal_force_regions, "nodal_force_regions");
}
