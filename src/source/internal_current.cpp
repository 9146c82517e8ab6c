// source/internal_current.cpp
// ELMCUR sources: every element of a region carries its current from one
// local face to another. Its edge values of the current vector potential T
// come from the kind's unit-current table times the element's through
// current; J = curl T is free of divergence in every element, and what
// enters through the entry face leaves through the exit face.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "mesh/surface_element.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/boundary_conditions.h"
#include "settings/solver_settings.h"
#include "source/conductor_sources.h"
#include "source/field_sources.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

bool valid_region_card(int mat_id, int in_surface, int out_surface, double current,
                       double sigma, int cal_je) {
   return mat_id > 0 && in_surface >= 1 && in_surface <= 6 && out_surface >= 1 &&
          out_surface <= 6 && std::isfinite(current) && sigma >= 0.0 && std::isfinite(sigma) &&
          (cal_je == 0 || cal_je == 1);
}

// The region's series, for the message of an element that cannot carry it.
int series_of_region(const _INTERNAL_CURRENT_REGION *region) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != ELMCUR_SOURCE || source.field == nullptr) continue;
      const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source.field);
      for (int d = 0; d < domains->count; d++)
         if (domains->domains[d].data == region) return source.series_no;
   }
   return 0;
}

void check_element_carries(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element) {
   const _V_ELEMENT_TYPE *type = element->type;
   const bool             has_face = region->in_surface <= type->no_faces;
   if (type->ELMCUR_T_potential != nullptr && (region->option != 1 || has_face)) return;
   error_message(" *** Error in ELMCUR( %d-th series): element %d cannot carry the current\n",
                 series_of_region(region), element->number);
   EXIT(1);
}

// The area of an element's face, from 1.
double face_area(const _V_ELEMENT *element, int face_number) {
   _NODE     *face_nodes[MAX_S_NODES];
   _S_ELEMENT face = {};
   face.type = set_surface_nodes(element, face_number - 1, 0, FACE_OUTWARD, face_nodes);
   face.nodes = face_nodes;
   return area_of_surface_element(&face);
}

double entry_face_area(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element) {
   return face_area(element, region->in_surface);
}

// The faces of the mesh by their sorted nodes.
using FACE_KEY = std::vector<long>;

FACE_KEY face_key(const _V_ELEMENT *element, int face) {
   _NODE               *face_nodes[MAX_S_NODES];
   const _S_ELEMENT_TYPE *kind = set_surface_nodes(element, face, 0, FACE_OUTWARD, face_nodes);
   FACE_KEY key;
   for (int a = 0; a < kind->no_nodes; a++) key.push_back(face_nodes[a] - nodes);
   std::sort(key.begin(), key.end());
   return key;
}

// The face a region's current enters or leaves an element by, from 1; a
// face number the kind does not have stands for face 1.
int carrying_face(int face, const _V_ELEMENT *element) {
   return face <= element->type->no_faces ? face : 1;
}

struct _FACE_CURRENT {
   double out = 0.0;      // the sum of the currents that leave the source's elements through it
   double largest = 0.0;  // the largest of them
   double rounding = 0.0; // how far the coordinates' rounding may move the sum
   int    element = 0, face = 0;   // an element of the source on it, and its face
   int    sides = 0;      // volume elements of the mesh on it
};

// Mesh files are commonly written with 7 significant digits (single
// precision writers do no better), so a coordinate is off by up to this
// share of its own size.
const double COORDINATE_ROUNDING = 5e-7;

// With OPTION 1 an element carries the density times its entry face's
// area, and passes that out through its exit face, whose area the mesh
// gives exactly only where the coordinates do: an element of a ring has
// equal faces, but their areas from rounded coordinates differ. Moving each
// node by the rounding changes a face's area by up to some 5 times the
// rounding times the coordinates' size over the face's width; the two faces
// of the element by twice that. A current that truly does not join leaks a
// share of order one; this is far below it unless the elements are some
// ten thousand times smaller than their distance from the origin.
double rounding_of_through_current(const _INTERNAL_CURRENT_REGION *region,
                                   const _V_ELEMENT *element, int in, int out, double s) {
   if (region->option != 1 || s == 0.0) return 0.0;
   double size = 0.0;
   for (int a = 0; a < element->type->no_nodes; a++) {
      const _NODE *node = element->nodes[a];
      size = std::max({size, std::fabs(node->x), std::fabs(node->y), std::fabs(node->z)});
   }
   const double width = std::sqrt(std::min(face_area(element, in), face_area(element, out)));
   if (!(width > 0.0)) return std::fabs(s);
   return std::min(1.0, 10.0 * COORDINATE_ROUNDING * size / width) * std::fabs(s);
}

// What every element of the source's regions passes out through each of
// its faces.
void add_region_currents(const _FIELD_SOURCE *source, std::map<FACE_KEY, _FACE_CURRENT> *faces) {
   const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source->field);
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      for (int d = 0; domains != nullptr && d < domains->count; d++) {
         const _VOLUME_DOMAIN *domain = &domains->domains[d];
         if (element->material != domain->material) continue;
         const _INTERNAL_CURRENT_REGION *region =
             static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data);
         const int    in = carrying_face(region->in_surface, element);
         const int    out = carrying_face(region->out_surface, element);
         const double s = in == out ? 0.0 : get_through_current(region, element, 1.0);
         const double rounding = rounding_of_through_current(region, element, in, out, s);
         for (int f = 1; f <= element->type->no_faces; f++) {
            _FACE_CURRENT &face = (*faces)[face_key(element, f - 1)];
            const double   leaving = s * ((f == out ? 1.0 : 0.0) - (f == in ? 1.0 : 0.0));
            face.out += leaving;
            face.largest = std::max(face.largest, std::fabs(leaving));
            if (leaving != 0.0) face.rounding += rounding;
            if (face.element == 0 || leaving != 0.0) face.element = element->number, face.face = f;
         }
      }
   }
}

// Nothing leaves beyond what the sums' and the coordinates' rounding give.
bool joins(const _FACE_CURRENT &face, double largest) {
   return std::fabs(face.out) <= 1e-9 * largest + face.rounding;
}

void count_sides(std::map<FACE_KEY, _FACE_CURRENT> *faces) {
   for (int e = 0; e < no_v_elements; e++)
      for (int f = 0; f < v_elements[e].type->no_faces; f++) {
         auto found = faces->find(face_key(&v_elements[e], f));
         if (found != faces->end()) found->second.sides++;
      }
}

// Where the tangential vector potential is held at zero: the B.n = 0
// planes and, with FAR_BOUNDARY_CONDITION 0, the outer boundary.
bool fixed_edge(const _EDGE *edge) {
   return edge->Bn0 != 0 || (edge->bnd != 0 && far_boundary_condition == 0);
}

bool fixed_node(const _NODE *node) {
   return node->Bn0 != 0 || (node->bnd != 0 && far_boundary_condition == 0);
}

int node_position(const _NODE *node) {
   const long k = node - nodes;
   return k >= 0 && k < no_nodes ? (int)k : -1;
}

// The part a face lies on, or -1 when any of its nodes is off it.
int part_of_face(const FACE_KEY &key, const std::vector<int> &part) {
   const int first = part[key.front()];
   for (long node : key)
      if (part[node] != first) return -1;
   return first;
}

// Faces of the outer boundary where nothing holds the tangential field:
// every node on it, none held and none with a periodic partner. With
// FAR_BOUNDARY_CONDITION 1 the outer boundary is such; an H.t = 0 plane
// always is. (The far-boundary terms and the open faces as elements are
// left alone: they are neither held nor free.)
bool free_node(const _NODE &node, bool outer, bool Ht0) {
   return !fixed_node(&node) && node.cyclic == nullptr &&
          ((outer && node.bnd != 0 && far_boundary_condition == 1) || (Ht0 && node.Ht0 != 0));
}

bool free_outer_face(const FACE_KEY &key) {
   for (long k : key)
      if (!free_node(nodes[k], true, false)) return false;
   return true;
}

bool free_face(const FACE_KEY &key) {
   if (free_outer_face(key)) return true;
   for (long k : key)
      if (!free_node(nodes[k], false, true)) return false;
   return true;
}

// A current may leave the model only where the boundary holds B.n = 0; where
// the tangential field is free, Ampere's law round the face's edge finds
// the current unmet, so no field carries it. What the run would give is the
// gauge's: a tree over all edges, a tree along x and the regularized
// source without a tree drive a tube's network to three different currents.
void stop_on_driven_current_through_free_face(const _FIELD_SOURCE *source,
                                              const std::map<FACE_KEY, _FACE_CURRENT> &faces,
                                              double largest) {
   if (source->in_circuit == 0) return;
   for (const auto &entry : faces) {
      const _FACE_CURRENT &face = entry.second;
      if (face.sides >= 2 || joins(face, largest) || !free_face(entry.first)) continue;
      error_message(" *** Error in ELMCUR( %d-th series): %.5e A of its unit current leaves the"
                    " model through element %d's face %d, where the boundary does not hold"
                    " B.n = 0: no field carries a current out there.\n",
                    source->series_no, face.out, face.element, face.face);
      stop_combination("ELMCUR driven by a NETWORK or CIRCUIT",
                       far_boundary_condition == 1 && free_outer_face(entry.first)
                           ? "its current out through the outer boundary with"
                             " FAR_BOUNDARY_CONDITION 1"
                           : "its current out through an H.t = 0 plane (NO_HT0_PLANES)");
   }
}

// The faces the source's elements pass current through, and the largest
// single current they pass (0: none; then the faces' sides are not counted).
std::map<FACE_KEY, _FACE_CURRENT> faces_of_source(const _FIELD_SOURCE *source, double *largest) {
   std::map<FACE_KEY, _FACE_CURRENT> faces;
   add_region_currents(source, &faces);
   *largest = 0.0;
   for (const auto &entry : faces) *largest = std::max(*largest, entry.second.largest);
   if (*largest > 0.0) count_sides(&faces);
   return faces;
}

}   // namespace

void stop_on_ELMCUR_current_that_does_not_join(const _FIELD_SOURCE *source) {
   double                                  largest = 0.0;
   const std::map<FACE_KEY, _FACE_CURRENT> faces = faces_of_source(source, &largest);
   if (largest == 0.0) return;
   for (const auto &entry : faces) {
      const _FACE_CURRENT &face = entry.second;
      // A face on the mesh's outer boundary may take current out of the
      // model (a B.n = 0 plane; the driven sources' checks see where);
      // inside the mesh what leaves one element must enter its neighbour.
      if (face.sides < 2 || joins(face, largest)) continue;
      error_message(" *** Error in ELMCUR( %d-th series): %.5e A of its unit current leaves element"
                    " %d through face %d and does not go on into the element beyond it: the"
                    " elements' faces IN_SURFACE and OUT_SURFACE must join the current up."
                    " Job stops.\n",
                    source->series_no, face.out, face.element, face.face);
      EXIT(1);
   }
   stop_on_driven_current_through_free_face(source, faces, largest);
}

std::map<int, _PART_CURRENT> ELMCUR_current_through_parts(const _FIELD_SOURCE *source,
                                                          const std::vector<int> &part) {
   double                                  largest = 0.0;
   const std::map<FACE_KEY, _FACE_CURRENT> faces = faces_of_source(source, &largest);
   std::map<int, _PART_CURRENT>            through;
   for (const auto &entry : faces) {
      const _FACE_CURRENT &face = entry.second;
      const int            p = face.sides < 2 ? part_of_face(entry.first, part) : -1;
      if (p < 0 || face.out == 0.0) continue;
      _PART_CURRENT &sum = through[p];
      sum.out += face.out;
      sum.tolerance += face.rounding;
      if (sum.element == 0) sum.element = face.element, sum.face = face.face;
   }
   for (auto &entry : through) entry.second.tolerance += 1e-9 * largest;
   return through;
}

// The separate parts of the fixed boundary, by node position: the nodes its
// edges join (and periodic partners) share a part; -1 off the boundary.
std::vector<int> fixed_boundary_parts() {
   std::vector<int> parent((size_t)no_nodes);
   std::iota(parent.begin(), parent.end(), 0);
   auto root = [&parent](int k) {
      while (parent[k] != k) k = parent[k] = parent[parent[k]];
      return k;
   };
   auto unite = [&](int a, int b) {
      if (a >= 0 && b >= 0) parent[root(a)] = root(b);
   };
   for (int e = 0; e < no_v_elements; e++)
      for (int k = 0; v_elements[e].edges != nullptr && k < v_elements[e].type->no_edges; k++) {
         const _EDGE *edge = v_elements[e].edges[k];
         if (fixed_edge(edge)) unite(node_position(edge->start), node_position(edge->end));
      }
   for (int j = 0; j < no_nodes; j++)
      for (unsigned l = 0; nodes[j].cyclic != nullptr && l < nodes[j].cyclic->no_links; l++)
         unite(j, node_position(nodes[j].cyclic->links[l].partner.node));
   std::vector<int> part((size_t)no_nodes, -1);
   for (int j = 0; j < no_nodes; j++)
      if (fixed_node(&nodes[j])) part[j] = root(j);
   return part;
}

void read_internal_current(_FIELD_SOURCE *source, int no_mat_ids, int option) {
   _FFILE          *input = ffile_control_input;
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "internal_current"));
   domains->count = no_mat_ids;
   domains->domains = static_cast<_VOLUME_DOMAIN *>(
       CALLOC((size_t)no_mat_ids, sizeof(_VOLUME_DOMAIN), "domainss"));
   _INTERNAL_CURRENT_REGION *regions = static_cast<_INTERNAL_CURRENT_REGION *>(
       CALLOC((size_t)no_mat_ids, sizeof(_INTERNAL_CURRENT_REGION), "regions"));
   source->field = domains;
   source->has_sigma = 0;
   if (ZDLIO::checkfout_ != nullptr)
      fputs("* MAT_ID  * IN_SURFACE  * OUT_SURFACE  *  CURRENT *    SIGMA  * CAL_Je *\n",
            ZDLIO::checkfout_);
   for (int k = 0; k < no_mat_ids; k++) {
      int    mat_id = 0, in_surface = 0, out_surface = 0, cal_je = 0;
      double current = 0.0, sigma = 0.0;
      ZDLIO::readInputFile(
          input, "", "%d %d %d %lf %lf %d",
          [&] { return valid_region_card(mat_id, in_surface, out_surface, current, sigma, cal_je); },
          &mat_id, &in_surface, &out_surface, &current, &sigma, &cal_je);
      _VOLUME_DOMAIN *domain = &domains->domains[k];
      domain->material = get_mat_property_ptr(mat_id);
      regions[k] = _INTERNAL_CURRENT_REGION{in_surface, out_surface, current, sigma, option};
      domain->data = &regions[k];
      if (sigma != 0.0) source->has_sigma = 1;
      source->joule_loss = 0.0;
      remove_conductivity_for_source(domain->material, cal_je, "ELMCUR");
   }
}

double get_through_current(const _INTERNAL_CURRENT_REGION *region, const _V_ELEMENT *element,
                           double scale) {
   check_element_carries(region, element);
   double s = scale * region->current;
   if (region->option == 1) s *= entry_face_area(region, element);
   return s;
}

void T_potential_of_internal_current(const _INTERNAL_CURRENT_REGION *region,
                                     const _V_ELEMENT *element, double scale, double *T) {
   const double s = get_through_current(region, element, scale);
   element->type->ELMCUR_T_potential(region->in_surface, region->out_surface, T);
   for (int k = 0; k < element->type->no_edges; k++) T[k] *= s;
}

void ELMCUR_current_density(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, double amplitude,
                            _V_ELEMENT *element, double u, double v, double w, double *T,
                            double *J, double *loss_density, int regularize) {
   const _INTERNAL_CURRENT_REGION *region =
       static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data);
   Jacobian_and_rotations(element, u, v, w, rotations);
   J[0] = J[1] = J[2] = 0.0;
   for (int e = 0; e < element->type->no_edges; e++)
      for (int c = 0; c < 3; c++) J[c] += T[e] * rotations[e][c];
   if (regularize != 0 && cg_iteration->regularization != 0)
      regularization_current(source, element, u, v, w, 1.0, J);
   for (int c = 0; c < 3; c++) J[c] *= amplitude;
   *loss_density =
       region->sigma != 0.0 ? (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / region->sigma : 0.0;
}

double ELMCUR_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *element,
                                double *T) {
   const _INTERNAL_CURRENT_REGION *region =
       static_cast<const _INTERNAL_CURRENT_REGION *>(domain->data);
   T_potential_of_internal_current(region, element, 1.0, T);
   return region->sigma;
}

void fill_conductor_source_operations() {
   ELMCUR_FUNC.current_density = ELMCUR_current_density;
   SDEFCOIL_FUNC.current_density = SDEFCOIL_current_density;
   PHICOIL_FUNC.current_density = PHICOIL_current_density;
   DCCURR_FUNC.current_density = DC_current_current_density;
}
