// output/nodal_force.cpp
// Nodal forces from the element force matrices. A symmetric or periodic
// model holds a part of the body: a node on a symmetry plane or periodic
// boundary sees only the elements on its side, so its sum is completed from
// the mirror or partner image, and its copy count says how many images of
// the node the whole model holds; totals and shares divide by it so that
// they belong to the part meshed.
//
// A rotor mesh's forces come from its own frame: the tables and the post
// file give them in the global frame, each node's force turned and its
// position moved by the motion of its mesh (the harmonic pass keeps the
// frames the fields were sampled in), the gaps' rim pulls likewise. Other
// motions leave the nodes where their mesh puts them.
//
// A body reaching a sliding face takes, besides its own nodes' forces, the
// forces of the other side's face nodes that lie against its face nodes
// (output/sliding_face_force.h): a single mesh would have put those terms
// on the nodes the two sides share.
#include "output/nodal_force.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element.h"
#include "json/libZDLOJson.h"
#include "material/magnet_non_linear.h"
#include "material/material.h"
#include "matrix/gap_element.h"
#include "mesh/meshed_model.h"
#include "mesh/plane.h"
#include "mesh/sliding_faces.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "motion/motion.h"
#include "output/element_force.h"
#include "output/force_frame.h"
#include "output/history.h"
#include "output/nodal_force_region.h"
#include "output/result_services.h"
#include "output/sliding_face_force.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/coordinate.h"
#include "utility/exit.h"
#include "utility/files.h"

double  total_force[3] = {0.0, 0.0, 0.0};
double  total_torque_by_force[3] = {0.0, 0.0, 0.0};
double *force_to_region = nullptr;
double *torque_by_force_to_region = nullptr;
double *force_to_rotor = nullptr;
double *torque_to_rotor = nullptr;

namespace {

// The copy counts of the last stored step, for the harmonic pass.
int *kept_counts = nullptr;
int  no_rotor_meshes = 0;

const double TWO_PI = 6.283185307179586;

int no_force_regions() {
   return no_mat_properties + no_smat_properties +
          (calculation.static_type != 0 ? field_sources.no_field_sources : 0);
}

// The region tables and history columns, once per run (again only should
// the table of materials change, as between the models of tests).
int no_allocated_regions = -1;

void prepare_region_tables() {
   if (force_to_region != nullptr && no_allocated_regions == no_force_regions() &&
       no_rotor_meshes == (number_of_meshes > 1 ? number_of_meshes : 1))
      return;
   FREE(&force_to_region, "force_to_region");
   FREE(&torque_by_force_to_region, "torque_by_force_to_region");
   FREE(&force_to_rotor, "force_to_rotor");
   FREE(&torque_to_rotor, "torque_to_rotor");
   no_allocated_regions = no_force_regions();
   const unsigned long n = 3ul * (unsigned long)no_allocated_regions + 3;
   force_to_region = real_allocate(n, "force_to_region");
   torque_by_force_to_region = real_allocate(n, "torque_by_force_to_region");
   no_rotor_meshes = number_of_meshes > 1 ? number_of_meshes : 1;
   force_to_rotor = real_allocate(3ul * (unsigned long)no_rotor_meshes, "force_to_rotor");
   torque_to_rotor = real_allocate(3ul * (unsigned long)no_rotor_meshes, "torque_to_rotor");
   set_hist_term(total_force, "FORCT");
   set_hist_term(force_to_region, "FORC");
}

// ---- frames

// Set while the forces of a step stand in the global frame.
bool rotor_nodes_moved = false;

void node_position(const _NODE *node, double *p) {
   p[0] = node->x, p[1] = node->y, p[2] = node->z;
   if (rotor_nodes_moved) move_point_global(p, get_motion_of_node(node));
}

// Each rotor node's force turned out of its mesh's frame.
void turn_rotor_forces_to_global_frame(double *nodal_forces) {
   if (calculation.rotor_motion == 0) return;
   for (int i = 0; i < no_nodes; i++) vector_rotation_at_node(nodal_forces + 3 * i, &nodes[i]);
   rotor_nodes_moved = true;
}

// ---- assembly

bool element_taken(const _V_ELEMENT *e) {
   if (e->rgn != 0) return false;
   switch (nodal_force_option) {
      case 0: return true;
      case 1: {
         const _MAT_PROPERTY *m = e->material;
         return (m->flags & MAT_MAGNETIC) == 0 && m->source_type != MAGNET_SOURCE;
      }
      default: return false;
   }
}

void rewind_material_memories() {
   if (PlayModelFlag != 0) result_services.resetPlayModelmemoryPost();
   if (MagnetNonlinearFlag != 0) reset_Magnet_nonlinear_memory();
}

void assemble_nodal_forces(double *nodal_forces, bool rewind) {
   for (int k = 0; k < 3 * no_nodes; k++) nodal_forces[k] = 0.0;
   const ELEMENT_FORCE_MATRIX force_matrix = calculation.static_type != 0
                                                 ? electric_element_force_matrix
                                                 : magnetic_element_force_matrix;
   double f[MAX_ELEMENT_FORCE_NODES][3];
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!element_taken(e)) continue;
      force_matrix(e, f);
      for (int j = 0; j < e->type->no_nodes; j++) {
         const _NODE *node = e->nodes[j];
         if (node->int_code != 0) continue;
         double *F = nodal_forces + 3 * (node - nodes);
         for (int c = 0; c < 3; c++) F[c] += f[j][c];
      }
   }
   if (no_gap_elements == 0) return;
   // The side fields are evaluated once more: a law with memories starts
   // again from the stored state.
   if (rewind) rewind_material_memories();
   // The gap pulls its two faces: f is the pull on the face of side 1, the
   // side its normal points into, and side 2 takes -f. A face whose other
   // side has no element is pulled by nothing.
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT *gap = &gap_elements[g];
      gap_element_force_matrix(gap, f);
      for (int j = 0; j < gap->s_element->type->no_nodes; j++)
         for (int c = 0; c < 3; c++) {
            if (gap->v_element2 != nullptr && gap->nodes1 != nullptr)
               nodal_forces[3 * (gap->nodes1[j] - nodes) + c] += f[j][c];
            if (gap->v_element1 != nullptr && gap->nodes2 != nullptr)
               nodal_forces[3 * (gap->nodes2[j] - nodes) + c] -= f[j][c];
         }
   }
}

// ---- symmetry completion

// F = 2 (F - (n . F) n) for every plane of the list through the node.
void mirror_on_planes(const _PLANES *planes, const double *p, double *F, int *count) {
   if (planes == nullptr) return;
   for (int k = 0; k < planes->no_planes; k++) {
      const _PLANE *plane = &planes->planes[k];
      if (!point_on_plane(p, plane)) continue;
      const double n[3] = {plane->CX, plane->CY, plane->CZ};
      const double normal = n[0] * F[0] + n[1] * F[1] + n[2] * F[2];
      for (int c = 0; c < 3; c++) F[c] = 2.0 * (F[c] - normal * n[c]);
      *count *= 2;
   }
}

void merge_translation(const _CYCLIC &condition, double *nodal_forces, int *counts) {
   for (int i = 0; i < no_nodes; i++) {
      if (counts[i] == 0) continue;
      const _NODE *partner = get_cyclic_node(&nodes[i], (int)condition.index, 1);
      if (partner == nullptr) continue;
      const long k = partner - nodes;
      double *F = nodal_forces + 3 * i, *P = nodal_forces + 3 * k;
      for (int c = 0; c < 3; c++) F[c] = P[c] = F[c] + P[c];
      counts[i] *= 2, counts[k] *= 2;
   }
}

void merge_rotation(const _CYCLIC &condition, double *nodal_forces, int *counts) {
   const int sectors = (int)(TWO_PI / condition.angle);
   for (int i = 0; i < no_nodes; i++) {
      if (counts[i] == 0) continue;
      const _NODE *node = &nodes[i];
      double *F = nodal_forces + 3 * i;
      if (node_on_axis(node)) {
         F[0] = F[1] = 0.0;
         F[2] *= sectors;
         counts[i] *= sectors;
         continue;
      }
      const _NODE *partner = get_cyclic_node(node, (int)condition.index, 1);
      if (partner == nullptr) continue;
      const long k = partner - nodes;
      double *P = nodal_forces + 3 * k;
      const double r2 = node->x * node->x + node->y * node->y;
      const double c = (node->x * partner->x + node->y * partner->y) / r2;
      const double s = (node->x * partner->y - node->y * partner->x) / r2;
      const double f[3] = {F[0], F[1], F[2]}, q[3] = {P[0], P[1], P[2]};
      P[0] += c * f[0] - s * f[1], P[1] += s * f[0] + c * f[1], P[2] += f[2];
      F[0] += c * q[0] + s * q[1], F[1] += -s * q[0] + c * q[1], F[2] += q[2];
      counts[i] *= 2, counts[k] *= 2;
   }
}

// ---- totals, shares and the table

void divide_by_counts(double *nodal_forces, const int *counts) {
   for (int i = 0; i < no_nodes; i++)
      for (int c = 0; c < 3; c++)
         nodal_forces[3 * i + c] = counts[i] == 0 ? 0.0 : nodal_forces[3 * i + c] / counts[i];
}

// Step totals; every node force becomes its components in S.
void sum_totals(double *nodal_forces, const int *counts, const FORCE_FRAME &frame, bool transform) {
   for (int c = 0; c < 3; c++) total_force[c] = total_torque_by_force[c] = 0.0;
   for (int i = 0; i < no_nodes; i++) {
      if (counts[i] == 0) continue;
      double *F = nodal_forces + 3 * i, p[3], Fs[3], arm[3], Ft[3], T[3];
      node_position(&nodes[i], p);
      if (transform) {
         force_in_frame(frame, F, p, Fs);
         torque_arm_and_force(frame, Fs, p, arm, Ft);
      } else {
         copy3(F, Fs), copy3(p, arm), copy3(F, Ft);
      }
      cross(arm, Ft, T);
      for (int c = 0; c < 3; c++) {
         total_force[c] += Fs[c] / counts[i];
         total_torque_by_force[c] += T[c] / counts[i];
      }
      copy3(Fs, F);
   }
}

bool non_air(const _MAT_PROPERTY *m) { return (m->flags & MAT_FORCE_LISTED) != 0; }
bool sheets_in_run() { return calculation.STATIC == 0 && no_thin_conductor_elements != 0; }

// The shares of the completed nodal forces: each node's force goes to the
// non-air elements around it in proportion to their volumes.
// The volume a sheet element stands for: its area times its thickness.
double sheet_volume(_S_ELEMENT *s) {
   if (s->area == 0.0) area_of_surface_element(s);
   return s->area * s->material->prop.thin_conductor->thickness;
}

// Adds the share t F of force F at node i, with its torque, to share and
// region.
void add_force_share(const double *F, long i, double t, long region, const FORCE_FRAME &frame,
                     double *share) {
   double p[3], arm[3], Ft[3], T[3];
   node_position(&nodes[i], p);
   torque_arm_and_force(frame, F, p, arm, Ft);
   cross(arm, Ft, T);
   for (int c = 0; c < 3; c++) {
      share[c] += t * F[c];
      force_to_region[3 * region + c] += t * F[c];
      torque_by_force_to_region[3 * region + c] += t * T[c];
   }
}

void add_node_share(const double *nodal_forces, long i, double t, long region,
                    const FORCE_FRAME &frame, double *share) {
   add_force_share(nodal_forces + 3 * i, i, t, region, frame, share);
}

// The rim nodes a gap's two faces share hold the pulls on both its sides,
// which cancel; each side's region still feels its own pull (without this
// the pole face of a gap ending in air passed only its inner nodes' pull to
// its material).
void add_shared_gap_node_pulls(double *element_forces, const int *counts,
                               const FORCE_FRAME &frame) {
   if (no_gap_elements == 0) return;
   rewind_material_memories();
   const bool divide = post_file_out.POST_FFT != -1;
   for (const GAP_RIM_PULL &pull : shared_gap_rim_pulls()) {
      const _V_ELEMENT *side = pull.side;
      if (!non_air(side->material)) continue;
      // A rim on the interface of reduced-potential air counts once.
      const long   i = pull.node;
      const double t = 1.0 / (divide && counts[i] != 0 ? counts[i] : 1);
      // the pull of the mesh's own frame, in S like the nodal forces
      double F[3] = {pull.force[0], pull.force[1], pull.force[2]}, p[3], Fs[3];
      if (rotor_nodes_moved) vector_rotation_at_node(F, &nodes[i]);
      node_position(&nodes[i], p);
      force_in_frame(frame, F, p, Fs);
      add_force_share(Fs, i, t, side->material - mat_properties, frame,
                      element_forces + 3 * (side - v_elements));
   }
}

// The sheets take their shares as the volume they stand for.
void sheet_shares(const double *nodal_forces, double *sheet_forces, const int *counts,
                  const std::vector<double> &weight, const FORCE_FRAME &frame) {
   const bool divide = post_file_out.POST_FFT != -1;
   int        k = 0;
   for (int e = 0; e < no_input_s_elements; e++) {
      _S_ELEMENT *s = &input_s_elements[e];
      if (s->property != S_THIN_CONDUCTOR) continue;
      double *share = sheet_forces + 3 * k++;
      share[0] = share[1] = share[2] = 0.0;
      const double t0 = sheet_volume(s);
      const long   region = no_mat_properties + (s->material - smat_properties);
      for (int j = 0; j < s->type->no_nodes; j++) {
         const long i = s->nodes[j] - nodes;
         if (counts[i] == 0 || weight[(size_t)i] == 0.0) continue;
         add_node_share(nodal_forces, i, t0 / weight[(size_t)i] / (divide ? counts[i] : 1), region,
                        frame, share);
      }
   }
}

// Each node's share of non-air volume: its elements', then its sheets'.
std::vector<double> non_air_weights(bool with_sheets) {
   std::vector<double> weight((size_t)no_nodes, 0.0);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!non_air(e->material)) continue;
      for (int j = 0; j < e->type->no_nodes; j++)
         weight[(size_t)(e->nodes[j] - nodes)] += e->volume;
   }
   if (with_sheets)
      for (int k = 0; k < no_input_s_elements; k++) {
         _S_ELEMENT *s = &input_s_elements[k];
         if (s->property != S_THIN_CONDUCTOR) continue;
         const double v = sheet_volume(s);
         for (int j = 0; j < s->type->no_nodes; j++) weight[(size_t)(s->nodes[j] - nodes)] += v;
      }
   return weight;
}

// ---- across the sliding faces

// A face node's force goes to the non-air elements around it and around
// its partners on the other side of the face (the partner's share weighted
// by its interpolation weight): where the two meshes' nodes meet, the
// elements of both sides share the force of both as one node's.
struct FACE_SHARES {
   std::vector<FACE_PARTNER>     partners;
   std::vector<int>              list;       // per partner record: its element list
   std::vector<std::vector<int>> elements;   // the non-air elements around each partner
};

bool some_rotor_mesh_moves() {
   if (calculation.rotor_motion == 0 || rotor_motions == nullptr) return false;
   for (int i = 0; i + 1 < number_of_meshes; i++) {
      const _MOTION *m = rotor_motions[i];
      if (m != nullptr && (m->phi_time != nullptr || m->x_time != nullptr ||
                           m->y_time != nullptr || m->z_time != nullptr))
         return true;
   }
   return false;
}

[[noreturn]] void stop_forces_across_a_moving_face(int material_id) {
   char first[64], second[160];
   snprintf(first, sizeof first, "POST_FFT %d with FORCE_NODAL", post_file_out.POST_FFT);
   snprintf(second, sizeof second,
            "a rotor mesh that MOTION 2 moves, MAT_ID %d touching its sliding face", material_id);
   stop_combination(first, second);
}

// A face node's partners stand where the mesh file puts them unless the
// step has moved the rotor nodes.
void refuse_partners_of_unmoved_nodes(const FACE_SHARES &shares) {
   if (rotor_nodes_moved || !some_rotor_mesh_moves()) return;
   for (const std::vector<int> &around : shares.elements)
      if (!around.empty()) stop_forces_across_a_moving_face(v_elements[around[0]].material->id);
}

FACE_SHARES face_shares(const std::vector<double> &volumes, std::vector<double> &reach) {
   FACE_SHARES shares;
   if (calculation.rotor_motion == 0 || sliding_faces.count == 0) return shares;
   shares.partners = sliding_face_partners(node_position);
   std::vector<int> slot((size_t)no_nodes, -1);
   for (const FACE_PARTNER &p : shares.partners) {
      reach[(size_t)p.node] += p.weight * volumes[(size_t)p.partner];
      if (slot[(size_t)p.partner] < 0) {
         slot[(size_t)p.partner] = (int)shares.elements.size();
         shares.elements.emplace_back();
      }
      shares.list.push_back(slot[(size_t)p.partner]);
   }
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (!non_air(e->material)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) {
         const int at = slot[(size_t)(e->nodes[j] - nodes)];
         if (at >= 0) shares.elements[(size_t)at].push_back(k);
      }
   }
   refuse_partners_of_unmoved_nodes(shares);
   return shares;
}

// The force Fs (in S) of node i, at the image of the partner node k
// turned by `turn` about z, carried back to k (in S).
void force_at_partner(const FORCE_FRAME &frame, const double *Fs, long i, long k, double turn,
                      double *out) {
   if (turn == 0.0) {
      copy3(Fs, out);
      return;
   }
   double p[3], F[3], G[3];
   node_position(&nodes[i], p);
   if (frame.local) global_vector(frame.S, Fs, F, p);
   else copy3(Fs, F);
   const double c = std::cos(-turn), s = std::sin(-turn);
   G[0] = c * F[0] - s * F[1], G[1] = s * F[0] + c * F[1], G[2] = F[2];
   node_position(&nodes[k], p);
   force_in_frame(frame, G, p, out);
}

void add_partner_shares(const FACE_SHARES &shares, const double *nodal_forces,
                        double *element_forces, const int *counts,
                        const std::vector<double> &reach, const FORCE_FRAME &frame) {
   const bool divide = post_file_out.POST_FFT != -1;
   for (size_t n = 0; n < shares.partners.size(); n++) {
      const FACE_PARTNER &p = shares.partners[n];
      const long          i = p.node;
      if (counts[i] == 0 || counts[p.partner] == 0 || reach[(size_t)i] == 0.0) continue;
      double F[3];
      force_at_partner(frame, nodal_forces + 3 * i, i, p.partner, p.turn, F);
      for (int k : shares.elements[(size_t)shares.list[n]]) {
         const _V_ELEMENT *e = &v_elements[k];
         const double t = p.weight * e->volume / reach[(size_t)i] / (divide ? counts[i] : 1);
         add_force_share(F, p.partner, t, e->material - mat_properties, frame,
                         element_forces + 3 * k);
      }
   }
}

// ---- the stator and rotor rows

// A mesh's row is the pull on everything inside it: the forces of its nodes
// off the face (the negated sum of its face nodes' forces: every element's
// terms sum to nothing), and the parts of the face nodes' forces that the
// shares give to its bodies. A face node with no body round it or its
// partners is left out (air meets air there), one on a body belongs to it:
// summing only the nodes off the face, a rotor of iron to the face lost the
// terms the stator's air puts on the face.
struct FACE_WEIGHTS {
   const std::vector<double> &volumes;   // non-air element volume round each node
   const std::vector<double> &own;       // with the sheets' volumes
   const std::vector<double> &whole;     // own and the partners' reach
};

int row_of_node(long i) {
   const int m = nodes[i].mesh_index;
   return m < no_rotor_meshes ? m : no_rotor_meshes - 1;
}

// Adds t F (in S), standing at node i, to the row of i's mesh.
void add_to_mesh_row(const double *F, long i, double t, const FORCE_FRAME &frame) {
   const int m = row_of_node(i);
   double    p[3], arm[3], Ft[3], T[3];
   node_position(&nodes[i], p);
   torque_arm_and_force(frame, F, p, arm, Ft);
   cross(arm, Ft, T);
   for (int c = 0; c < 3; c++) {
      force_to_rotor[3 * m + c] += t * F[c];
      torque_to_rotor[3 * m + c] += t * T[c];
   }
}

// The rows hold the negated pulls until they are printed.
void sum_mesh_rows(const FACE_SHARES &across, const FACE_WEIGHTS &face,
                   const double *nodal_forces, const int *counts, const FORCE_FRAME &frame) {
   for (int k = 0; k < 3 * no_rotor_meshes; k++) force_to_rotor[k] = torque_to_rotor[k] = 0.0;
   for (int i = 0; i < no_nodes; i++)
      if (counts[i] != 0 && nodes[i].slide != 0)
         add_to_mesh_row(nodal_forces + 3 * i, i, 1.0 / counts[i], frame);
   for (int i = 0; i < no_nodes; i++) {
      const double whole = face.whole[(size_t)i];
      if (counts[i] == 0 || nodes[i].slide == 0 || whole == 0.0 || face.own[(size_t)i] == 0.0)
         continue;
      add_to_mesh_row(nodal_forces + 3 * i, i, -face.own[(size_t)i] / whole / counts[i], frame);
   }
   for (const FACE_PARTNER &p : across.partners) {
      const long   i = p.node;
      const double whole = face.whole[(size_t)i], reach = p.weight * face.volumes[(size_t)p.partner];
      if (counts[i] == 0 || counts[p.partner] == 0 || whole == 0.0 || reach == 0.0) continue;
      double F[3];
      force_at_partner(frame, nodal_forces + 3 * i, i, p.partner, p.turn, F);
      add_to_mesh_row(F, p.partner, -reach / whole / counts[i], frame);
   }
}

// ---- region sums

void force_to_regions(const double *nodal_forces, double *element_forces, double *sheet_forces,
                      const int *counts, const FORCE_FRAME &frame) {
   const std::vector<double> volumes = non_air_weights(false);
   std::vector<double>       weight = sheets_in_run() ? non_air_weights(true) : volumes;
   const std::vector<double> own_weight = weight;
   const FACE_SHARES         across = face_shares(volumes, weight);
   const int no_regions = no_force_regions();
   for (int k = 0; k < 3 * no_regions; k++) force_to_region[k] = torque_by_force_to_region[k] = 0.0;
   const bool divide = post_file_out.POST_FFT != -1;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      double *share = element_forces + 3 * k;
      share[0] = share[1] = share[2] = 0.0;
      if (!non_air(e->material)) continue;
      const long region = e->material - mat_properties;
      for (int j = 0; j < e->type->no_nodes; j++) {
         const long i = e->nodes[j] - nodes;
         if (counts[i] == 0 || weight[(size_t)i] == 0.0) continue;
         add_node_share(nodal_forces, i, e->volume / weight[(size_t)i] / (divide ? counts[i] : 1),
                        region, frame, share);
      }
   }
   add_partner_shares(across, nodal_forces, element_forces, counts, weight, frame);
   if (sheets_in_run() && sheet_forces != nullptr)
      sheet_shares(nodal_forces, sheet_forces, counts, weight, frame);
   if (calculation.rotor_motion == 0) return;
   const FACE_WEIGHTS face{volumes, own_weight, weight};
   sum_mesh_rows(across, face, nodal_forces, counts, frame);
}

void print_row(FILE *out, const char *tag, const char *key, int id, const double *force,
               const double *torque) {
   const char *format = post_file_out.WIDE != 0 ? "  %16.8e" : "  %13.5e";
   for (int c = 0; c < 3; c++) fprintf(out, format, force[c]);
   for (int c = 0; c < 3; c++) fprintf(out, format, torque[c]);
   fputs(" \n", out);
   std::vector<double> row = {force[0], force[1], force[2], torque[0], torque[1], torque[2]};
   _addZDLOJson_TagTag2IDVec(tag, key, id, row);
}

void print_rotor_rows(FILE *out) {
   for (int k = 0; k < 3 * no_rotor_meshes; k++) {
      force_to_rotor[k] = -force_to_rotor[k];
      torque_to_rotor[k] = -torque_to_rotor[k];
   }
   for (int m = 0; m < no_rotor_meshes; m++) {
      if (m == 0) fputs(" Stator       ", out);
      else if (m == 1) fputs(" Rotor        ", out);
      else fprintf(out, " Rotor    %4d", m);
      print_row(out, "FORCE_NODAL", m == 0 ? "STATOR" : "ROTOR", m, force_to_rotor + 3 * m,
                torque_to_rotor + 3 * m);
   }
}

void print_force_to_nodes() {
   FILE *out = ffile_print_out->stream;
   fputs("***   Total NODAL Forces and Torques   *****************************************************************\n",
         out);
   fputs("           No.      Fx(N)          Fy(N)          Fz(N)          Mx(Nm)        My(Nm)         Mz(Nm)\n",
         out);
   for (int k = 0; k < no_mat_properties; k++) {
      const _MAT_PROPERTY *m = &mat_properties[k];
      if (!non_air(m)) continue;
      fprintf(out, "   MAT    %4d", m->id);
      print_row(out, "FORCE_NODAL", "MAT", m->id, force_to_region + 3 * k,
                torque_by_force_to_region + 3 * k);
   }
   if (calculation.STATIC == 0)
      for (int k = 0; k < no_smat_properties; k++) {
         const _SMAT_PROPERTY *s = &smat_properties[k];
         if (s->type != 4) continue;
         const long region = no_mat_properties + k;
         fprintf(out, "  SMAT    %4d", s->id);
         print_row(out, "FORCE_NODAL", "SMAT", s->id, force_to_region + 3 * region,
                   torque_by_force_to_region + 3 * region);
      }
   if (calculation.static_type == 1 && no_input_s_elements != 0) {
      const double zero[3] = {0.0, 0.0, 0.0};
      for (int k = 0; k < field_sources.no_field_sources; k++) {
         const _FIELD_SOURCE &source = field_sources.data[k];
         if (source.source_type != EPOTSUF_SOURCE || source.field == nullptr) continue;
         const int id = *static_cast<const int *>(source.field);
         fprintf(out, "  SMAT    %4d", id);
         print_row(out, "FORCE_NODAL", "SMAT", id, zero, zero);
      }
   }
   fputs(" Total        ", out);
   print_row(out, "FORCE_NODAL", "MAT", 0, total_force, total_torque_by_force);
   if (calculation.rotor_motion != 0) print_rotor_rows(out);
   fputs("\n", out);
}

void print_tables() {
   if (print_out.FORCE_NODAL == 0 || post_file_out.AVERAGE != 0) return;
   print_force_to_nodes();
   print_nodal_force_in_regions();
}

}  // namespace

void force_symmetry(double *nodal_forces, int *counts) {
   for (int i = 0; i < no_nodes; i++) {
      const _NODE *node = &nodes[i];
      double *F = nodal_forces + 3 * i, p[3];
      node_position(node, p);
      counts[i] = 1;
      if (node->Ht0) mirror_on_planes(Ht0_planes, p, F, &counts[i]);
      if (node->Bn0) mirror_on_planes(Bn0_planes, p, F, &counts[i]);
      if (node->int_code != 0) {
         F[0] = F[1] = F[2] = 0.0;
         counts[i] = 0;
      }
      if (geometry_2D.GEOMETRY == 2 && node_on_axis(node)) F[0] = F[1] = 0.0;
   }
   for (int k = 0; k < cyclics.count; k++) {
      const _CYCLIC &condition = cyclics.cyclic[k];
      if (condition.type == CYCLIC_TRANSLATION) merge_translation(condition, nodal_forces, counts);
      else if (condition.type == CYCLIC_ROTATION || condition.type == CYCLIC_ROTATION_MIRROR)
         merge_rotation(condition, nodal_forces, counts);
   }
}

void force_to_nodes(double *nodal_forces, double *element_forces, double *sheet_forces) {
   const FORCE_FRAME frame = post_force_frame();
   prepare_region_tables();
   assemble_nodal_forces(nodal_forces, true);
   int *counts = int_allocate((unsigned long)no_nodes + 1, "flag in force_symmerry");
   force_symmetry(nodal_forces, counts);
   turn_rotor_forces_to_global_frame(nodal_forces);
   sum_totals(nodal_forces, counts, frame, true);
   force_to_regions(nodal_forces, element_forces, sheet_forces, counts, frame);
   add_shared_gap_node_pulls(element_forces, counts, frame);
   rotor_nodes_moved = false;
   if (post_file_out.FORCE_NODAL_NEGATIVE != 0) divide_by_counts(nodal_forces, counts);
   FREE(&counts, "flag in force_symmerry");
   print_tables();
}

void force_to_nodes2(double *nodal_forces) {
   assemble_nodal_forces(nodal_forces, false);
   FREE(&kept_counts, "flag in force_symmerry");
   kept_counts = int_allocate((unsigned long)no_nodes + 1, "flag in force_symmerry");
   force_symmetry(nodal_forces, kept_counts);
   if (post_file_out.FORCE_NODAL_NEGATIVE != 0) divide_by_counts(nodal_forces, kept_counts);
   blocked_write(nodal_forces, sizeof(double), 3ul * (unsigned long)no_nodes, ffile_solutions_force);
}

void force_to_nodes_fft(double *nodal_forces, double *element_forces, double *sheet_forces) {
   // The counts depend on the mesh alone: a pass without a recorded step
   // takes them from a completion of zero forces.
   if (kept_counts == nullptr) {
      std::vector<double> zero(3 * (size_t)no_nodes, 0.0);
      kept_counts = int_allocate((unsigned long)no_nodes + 1, "flag in force_symmerry");
      force_symmetry(zero.data(), kept_counts);
   }
   prepare_region_tables();
   const FORCE_FRAME global{};
   sum_totals(nodal_forces, kept_counts, global, false);
   force_to_regions(nodal_forces, element_forces, sheet_forces, kept_counts, global);
   print_tables();
}

void refuse_harmonic_forces_across_a_moving_face(const _MESHED_MODEL *models) {
   if (post_file_out.POST_FFT == 0 || calculation.AC != 0 || !some_rotor_mesh_moves()) return;
   if (print_out.FORCE_NODAL == 0 && post_file_out.FORCE_NODAL == 0) return;
   for (const _MESHED_MODEL *m = models; m != nullptr; m = m->next)
      for (int k = 0; k < m->no_v_elements; k++) {
         const _V_ELEMENT *e = &m->v_elements[k];
         if (!non_air(e->material)) continue;
         for (int j = 0; j < e->type->no_nodes; j++)
            if (e->nodes[j]->slide != 0) stop_forces_across_a_moving_face(e->material->id);
      }
}
