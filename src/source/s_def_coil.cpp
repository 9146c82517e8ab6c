// source/s_def_coil.cpp
// SDEFCOIL sources: coils whose current path is fixed by geometry alone.
// Each part is bounded by four surfaces of mesh-file surface elements; two
// node potentials rise across it, the first from 0 on surface 1 to e on
// surface 3, the second from 0 on surface 4 to d on surface 2, each in
// proportion to the node's distances to the pair, with e d = CURRENT. Their
// J = grad(second) x grad(first) is free of divergence and carries CURRENT
// through any section spanning both pairs. The potentials live in the node
// maps under two kinds of the part's own, never as unknowns.
#include <cmath>
#include <cstdio>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "mesh/potential.h"
#include "mesh/volume_domain.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/solver_settings.h"
#include "source/conductor_sources.h"
#include "source/surface_distance.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

const double NOT_COMPUTED = -999999.0;

bool valid_part_card(const int *ids, double current, double sigma, int cal_je,
                     int part_counter) {
   for (int k = 0; k < 5; k++)
      if (ids[k] <= 0) return false;
   return std::isfinite(current) && sigma >= 0.0 && std::isfinite(sigma) &&
          (cal_je == 0 || cal_je == 1) && part_counter < MAX_SDEFCOIL_PARTS;
}

_S_DEF_COIL_PART *part_of(const _VOLUME_DOMAIN *domain) {
   return static_cast<_S_DEF_COIL_PART *>(domain->data);
}

_VARIABLE_TYPE first_kind(const _S_DEF_COIL_PART *part) {
   return SDEFCOIL_NODE + 2 * part->part_no;
}

// A bounding surface is made of the mesh file's own surface elements; the
// bound ones (impedance, gap, thin conductor) carry a material, not an id.
bool on_surface(const _S_ELEMENT *element, int id) {
   return element->property != S_IMPEDANCE && element->property != S_GAP &&
          element->property != S_THIN_CONDUCTOR && element->material_id == id;
}

_S_ELEMENT_LIST *collect_surface(int id) {
   _S_ELEMENT_LIST *list =
       static_cast<_S_ELEMENT_LIST *>(CALLOC(1, sizeof(_S_ELEMENT_LIST), "s_elements"));
   for (int s = 0; s < no_input_s_elements; s++)
      list->no_elements += on_surface(&input_s_elements[s], id);
   list->elements = static_cast<_S_ELEMENT **>(
       CALLOC((size_t)list->no_elements + 1, sizeof(_S_ELEMENT *), "s_elements->elements"));
   for (int s = 0, n = 0; s < no_input_s_elements; s++)
      if (on_surface(&input_s_elements[s], id)) list->elements[n++] = &input_s_elements[s];
   return list;
}

void free_part_lists(_VOLUME_DOMAIN *domain) {
   _S_DEF_COIL_PART *part = part_of(domain);
   for (_S_ELEMENT_LIST *&list : part->s_elements) {
      if (list != nullptr) FREE(&list->elements, "s_elements->elements");
      FREE(&list, "s_elements");
   }
   if (domain->nodes != nullptr) FREE(&domain->nodes->nodes, " domain->nodes->nodes");
   FREE(&domain->nodes, "part->nodes");
}

_POTENTIAL *with_both_entries(_POTENTIAL *map, _VARIABLE_TYPE first) {
   map = add_variable_to_potential(map, 0, NOT_COMPUTED, first, nullptr);
   return add_variable_to_potential(map, 0, NOT_COMPUTED, first + 1, nullptr);
}

void set_entries(_POTENTIAL *map, _VARIABLE_TYPE kind, double value) {
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind) map->variables[v].coefficient = value;
}

// Surface k (1..4) fixes one potential on its nodes: 1 the first at 0,
// 3 the first at e, 2 the second at d, 4 the second at 0.
void fix_surface_nodes(const _S_ELEMENT_LIST *list, int k, _VARIABLE_TYPE first, double e,
                       double d) {
   const _VARIABLE_TYPE kind = k == 1 || k == 3 ? first : first + 1;
   const double         value = k == 1 || k == 4 ? 0.0 : k == 3 ? e : d;
   for (int s = 0; s < list->no_elements; s++) {
      const _S_ELEMENT *element = list->elements[s];
      for (int i = 0; i < element->type->no_nodes; i++) {
         _NODE *node = element->nodes[i];
         if (node->potential == nullptr) node->potential = with_both_entries(nullptr, first);
         set_entries(node->potential, kind, value);
      }
   }
}

// The value of a node between surfaces `from` (0) and `to` (top) from its
// distances to the two, or the number of the surface that does not see it.
int interpolate(double D_from, double D_to, int from, int to, double top, double *value) {
   if (D_from == NO_DISTANCE) return from;
   if (D_to == NO_DISTANCE) return to;
   *value = top * D_from / (D_from + D_to);
   return 0;
}

// The distances of every node of the part to each of its four surfaces,
// D[s][k] for surface s + 1 and node k.
std::vector<std::vector<double>> node_distances(const _VOLUME_DOMAIN *domain,
                                                _SURFACE_TREE *const *trees) {
   const int           n = domain->nodes->no_nodes;
   std::vector<double> points(3 * (size_t)n);
   for (int k = 0; k < n; k++) {
      const _NODE *node = domain->nodes->nodes[k];
      points[3 * (size_t)k] = node->x, points[3 * (size_t)k + 1] = node->y;
      points[3 * (size_t)k + 2] = node->z;
   }
   std::vector<std::vector<double>> D(4, std::vector<double>((size_t)n));
   for (int s = 0; s < 4; s++) distances_to_surface(trees[s], n, points.data(), D[s].data());
   return D;
}

// The first potential from surface 1 to 3, the second from 4 to 2; the
// first surface (in node order) that some node does not see, or 0.
int potentials_of_free_nodes(const _VOLUME_DOMAIN *domain, _SURFACE_TREE *const *trees,
                             _VARIABLE_TYPE first, double e, double d) {
   const std::vector<std::vector<double>> D = node_distances(domain, trees);
   for (int k = 0; k < domain->nodes->no_nodes; k++) {
      _POTENTIAL *map = domain->nodes->nodes[k]->potential;
      for (int v = 0; v < map->no_variables; v++) {
         _VARIABLE &entry = map->variables[v];
         if (entry.coefficient != NOT_COMPUTED) continue;
         int missing = 0;
         if (entry.type == first)
            missing = interpolate(D[0][(size_t)k], D[2][(size_t)k], 1, 3, e, &entry.coefficient);
         else if (entry.type == first + 1)
            missing = interpolate(D[3][(size_t)k], D[1][(size_t)k], 4, 2, d, &entry.coefficient);
         if (missing != 0) return missing;
      }
   }
   return 0;
}

// The last entry of the kind in the map, 0 without one.
double last_entry(const _POTENTIAL *map, _VARIABLE_TYPE kind) {
   double value = 0.0;
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind) value = map->variables[v].coefficient;
   return value;
}

}   // namespace

void read_s_def_coil(_FIELD_SOURCE *source, int no_parts, int *part_counter) {
   _FFILE          *input = ffile_control_input;
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "s_def_coil"));
   domains->count = no_parts;
   domains->domains =
       static_cast<_VOLUME_DOMAIN *>(CALLOC((size_t)no_parts, sizeof(_VOLUME_DOMAIN), "domain"));
   _S_DEF_COIL_PART *parts = static_cast<_S_DEF_COIL_PART *>(
       CALLOC((size_t)no_parts, sizeof(_S_DEF_COIL_PART), "s_def_coil_parts"));
   source->field = domains;
   source->has_sigma = 0;
   if (ZDLIO::checkfout_ != nullptr)
      fputs("* MAT_ID * S_MAT_ID1 * S_MAT_ID2 * S_MAT_ID3 * S_MAT_ID4 * CURRENT *  SIGMA  * "
            "CAL_Je *\n",
            ZDLIO::checkfout_);
   for (int p = 0; p < no_parts; p++) {
      int    ids[5] = {}, cal_je = 0;
      double current = 0.0, sigma = 0.0;
      ZDLIO::readInputFile(
          input, "", "%d %d %d %d %d %lf %lf %d",
          [&] { return valid_part_card(ids, current, sigma, cal_je, *part_counter); }, &ids[0],
          &ids[1], &ids[2], &ids[3], &ids[4], &current, &sigma, &cal_je);
      _VOLUME_DOMAIN *domain = &domains->domains[p];
      parts[p].part_no = ++*part_counter;
      domain->material = get_mat_property_ptr(ids[0]);
      for (int k = 0; k < 4; k++) parts[p].s_mat_id[k] = ids[k + 1];
      parts[p].current = current;
      parts[p].sigma = sigma;
      domain->data = &parts[p];
      if (sigma != 0.0) source->has_sigma = 1;
      source->joule_loss = 0.0;
      remove_conductivity_for_source(domain->material, cal_je, "SDEFCOIL");
   }
}

int s_defined_coil_potentail(_VOLUME_DOMAIN *domain) {
   const _S_DEF_COIL_PART *part = part_of(domain);
   const double            e = std::sqrt(std::fabs(part->current));
   const double            d = e != 0.0 ? part->current / e : 0.0;
   const _VARIABLE_TYPE    first = first_kind(part);
   for (int k = 0; k < domain->nodes->no_nodes; k++) {
      _NODE *node = domain->nodes->nodes[k];
      node->potential = with_both_entries(node->potential, first);
   }
   for (int k = 1; k <= 4; k++) fix_surface_nodes(part->s_elements[k - 1], k, first, e, d);
   _SURFACE_TREE *trees[4];
   for (int k = 0; k < 4; k++)
      trees[k] = build_surface_tree(part->s_elements[k]->elements,
                                    part->s_elements[k]->no_elements);
   const int missing = potentials_of_free_nodes(domain, trees, first, e, d);
   for (_SURFACE_TREE *&tree : trees) free_surface_tree(&tree);
   return missing;
}

void set_s_def_coil() {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE *source = &field_sources.data[k];
      if (source->source_type != SDEFCOIL_SOURCE || source->field == nullptr) continue;
      _VOLUME_DOMAINS *domains = static_cast<_VOLUME_DOMAINS *>(source->field);
      for (int p = 0; p < domains->count; p++) {
         _VOLUME_DOMAIN   *domain = &domains->domains[p];
         _S_DEF_COIL_PART *part = part_of(domain);
         domain_nodes(domain);
         for (int s = 0; s < 4; s++) part->s_elements[s] = collect_surface(part->s_mat_id[s]);
         const int face = s_defined_coil_potentail(domain);
         if (face != 0) {
            error_message(" *** Error in SDEFCOIL( %d-th series, %d-th part, %d-th face)\n"
                          "      Posibbly, the face is inverted.\n",
                          source->series_no, part->part_no, face);
            EXIT(999);
         }
         free_part_lists(domain);
      }
   }
}

void S_def_coil_potential_gradients(const _V_ELEMENT *element, const _S_DEF_COIL_PART *part,
                                    const double (*node_gradients)[3], double *G1, double *G2) {
   const _VARIABLE_TYPE first = first_kind(part);
   for (int c = 0; c < 3; c++) G1[c] = G2[c] = 0.0;
   for (int i = 0; i < element->type->no_nodes; i++) {
      const _POTENTIAL *map = element->nodes[i]->potential;
      const double      phi1 = last_entry(map, first), phi2 = last_entry(map, first + 1);
      for (int c = 0; c < 3; c++) {
         G1[c] += phi1 * node_gradients[i][c];
         G2[c] += phi2 * node_gradients[i][c];
      }
   }
}

void SDEFCOIL_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                              _V_ELEMENT *element, double u, double v, double w, double *,
                              double *J, double *loss_density, int regularize) {
   const _S_DEF_COIL_PART *part = part_of(domain);
   Jacobian_and_gradients(element, u, v, w, gradients);
   double G1[3], G2[3];
   S_def_coil_potential_gradients(element, part, gradients, G1, G2);
   J[0] = G2[1] * G1[2] - G2[2] * G1[1];
   J[1] = G2[2] * G1[0] - G2[0] * G1[2];
   J[2] = G2[0] * G1[1] - G2[1] * G1[0];
   // The correction evaluates the same point again: the scratch stays this point's.
   if (regularize != 0 && cg_iteration->regularization != 0)
      regularization_current(source, element, u, v, w, 1.0, J);
   for (int c = 0; c < 3; c++) J[c] *= amplitude;
   *loss_density =
       part->sigma != 0.0 ? (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / part->sigma : 0.0;
}

double SDEFCOIL_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *,
                                  double *) {
   return part_of(domain)->sigma;
}
