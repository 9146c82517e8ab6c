// output/current_surface.cpp
// Current surfaces. A face of a conductor element lies on a surface when,
// read in the surface's direction, it is a surface element of the surface;
// its outward normal then points along the surface elements' normal for a
// positive entry and against it for a negative one, so every pair counts
// the current leaving its element through the face. Where the asked side
// holds no conductor (the conductor's outer boundary), the surface element
// takes the conductor elements on the other side and counts their current
// with the sign turned, so a negated entry still gives the negated current
// instead of nothing.
//
// The face search looks only at the conductor elements around the first
// node of each surface element (a node-to-element adjacency built once per
// search), which finds the same pairs, in the same order, as testing every
// element.
#include "output/current_surface.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "element/element_types.h"
#include "json/libZDLOJson.h"
#include "material/material.h"
#include "mesh/surface_element.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/source_current_density.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

CURRENT_SURFACES current_surfaces = {0, 0, nullptr, nullptr};

namespace {

const int MAX_FACE_NODES = 9;

bool is_conductor_element(const _V_ELEMENT *e) {
   return e->material->sigma != nullptr && e->type->no_faces > 0;
}

// The conductor elements at each node, in element order.
struct _NODE_ELEMENTS {
   std::vector<int> start;      // no_nodes + 1
   std::vector<int> end;        // no_nodes: past the last element of each node
   std::vector<int> elements;   // element indices
};

_NODE_ELEMENTS conductor_elements_at_nodes() {
   _NODE_ELEMENTS adjacency;
   adjacency.start.assign((size_t)no_nodes + 1, 0);
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_conductor_element(e)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) adjacency.start[(size_t)(e->nodes[j] - nodes) + 1]++;
   }
   for (int n = 0; n < no_nodes; n++) adjacency.start[(size_t)n + 1] += adjacency.start[(size_t)n];
   adjacency.elements.resize((size_t)adjacency.start[(size_t)no_nodes]);
   adjacency.end.assign(adjacency.start.begin(), adjacency.start.end() - 1);
   for (int i = 0; i < no_v_elements; i++) {
      const _V_ELEMENT *e = &v_elements[i];
      if (!is_conductor_element(e)) continue;
      for (int j = 0; j < e->type->no_nodes; j++) {
         const size_t node = (size_t)(e->nodes[j] - nodes);
         int         &slot = adjacency.end[node];
         // An element that lists a node twice is kept once.
         if (slot > adjacency.start[node] && adjacency.elements[(size_t)slot - 1] == i) continue;
         adjacency.elements[(size_t)slot++] = i;
      }
   }
   return adjacency;
}

// The surfaces' element arrays start with room for one pair per surface
// element; a surface element matched on both sides grows them.
void append_pair(CURRENT_SURFACE *surface, int *capacity, _V_ELEMENT *element, int face, int sign) {
   if (surface->no_v_elements == *capacity) {
      *capacity = 2 * *capacity + 1;
      surface->v_elements = (_V_ELEMENT **)REALLOC(
          surface->v_elements, (unsigned long)*capacity * sizeof(_V_ELEMENT *), "surface->v_elements");
      surface->surface_nos = (int *)REALLOC(surface->surface_nos,
                                            (unsigned long)*capacity * sizeof(int), "surface->surface_nos");
      surface->signs =
          (int *)REALLOC(surface->signs, (unsigned long)*capacity * sizeof(int), "surface->signs");
   }
   surface->v_elements[surface->no_v_elements] = element;
   surface->surface_nos[surface->no_v_elements] = face;
   surface->signs[surface->no_v_elements] = sign;
   surface->no_v_elements++;
}

// The mesh file's material number; impedance, gap and thin-conductor
// elements hold their surface material there instead.
int material_number(const _S_ELEMENT *s) {
   if (s->property == S_IMPEDANCE || s->property == S_GAP || s->property == S_THIN_CONDUCTOR)
      return 0;
   return material_code_of(s);
}

int matching_face(const _S_ELEMENT *s, const _V_ELEMENT *e, FACE_DIRECTION direction) {
   for (int f = 0; f < e->type->no_faces; f++)
      if (s_element_coinside_with_v_element_surface(s, e, f, direction)) return f;
   return -1;
}

// Appends the conductor faces around the surface element's first node that
// match it in the given direction; returns how many.
int append_matching_faces(CURRENT_SURFACE *surface, int *capacity, const _S_ELEMENT *s,
                          const _NODE_ELEMENTS &adjacency, FACE_DIRECTION direction, int sign) {
   const size_t node = (size_t)(s->nodes[0] - nodes);
   int          found = 0;
   for (int a = adjacency.start[node]; a < adjacency.end[node]; a++) {
      _V_ELEMENT *e = &v_elements[adjacency.elements[(size_t)a]];
      const int   f = matching_face(s, e, direction);
      if (f < 0) continue;
      append_pair(surface, capacity, e, f, sign);
      found++;
   }
   return found;
}

// The current leaving element e through face f, by the Gauss rule of the
// face's kind.
double current_through_face(const _V_ELEMENT *e, int f) {
   _NODE                 *face_nodes[MAX_FACE_NODES];
   const _S_ELEMENT_TYPE *kind = set_surface_nodes(e, f, 0, FACE_OUTWARD, face_nodes);
   const GAUSSN          *rule = *kind->gauss;
   double                 flux = 0.0;
   for (int k = 0; k < rule->no_points; k++) {
      const double s = rule->p[0][k], t = rule->p[1][k];
      double       local[3], dN[MAX_FACE_NODES][2], t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
      e->type->s_to_v_element_local(f, s, t, local);
      kind->local_gradients_fn(s, t, dN);
      for (int m = 0; m < kind->no_nodes; m++) {
         const double X[3] = {face_nodes[m]->x, face_nodes[m]->y, face_nodes[m]->z};
         for (int c = 0; c < 3; c++) {
            t1[c] += X[c] * dN[m][0];
            t2[c] += X[c] * dN[m][1];
         }
      }
      const double normal[3] = {t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2],
                                t1[0] * t2[1] - t1[1] * t2[0]};
      double J[3], Q;
      current_density_of_distributed_type(const_cast<_V_ELEMENT *>(e), local[0], local[1], local[2],
                                          0.0, J, &Q);   // no share of the sources' losses
      flux += (J[0] * normal[0] + J[1] * normal[1] + J[2] * normal[2]) * rule->w[k];
   }
   return flux;
}

}  // namespace

void read_current_surface_data() {
   int no_surfaces = 0;
   ZDLIO::readInputFile(ffile_control_input, "* NO_SURFACES *\n", "%d",
                        [&] { return no_surfaces >= 0; }, &no_surfaces);
   current_surfaces.no_surfaces = no_surfaces;
   if (no_surfaces == 0) {
      current_surfaces.output = 0;
      return;
   }
   const unsigned long n = (unsigned long)no_surfaces;
   current_surfaces.surfaces =
       (CURRENT_SURFACE *)CALLOC(n, sizeof(CURRENT_SURFACE), "current_surfaces.surfaces");
   current_surfaces.current_fluxes = real_allocate(n, "current_surface.current_fluxes");
   std::vector<int> entries(n);
   ZDLIO::readNInputsFile(
       ffile_control_input, "* MAT_ID_NOS *\n", "%d",
       [&] {
          for (int entry : entries)
             if (entry == 0) return false;
          return true;
       },
       no_surfaces, entries.data(), 10);
   for (int k = 0; k < no_surfaces; k++) {
      CURRENT_SURFACE *surface = &current_surfaces.surfaces[k];
      surface->mat_id = entries[(size_t)k] > 0 ? entries[(size_t)k] : -entries[(size_t)k];
      surface->direction = entries[(size_t)k] > 0 ? FACE_OUTWARD : FACE_INWARD;
   }
}

void set_v_elements_to_current_surfaces() {
   const int                    n = current_surfaces.no_surfaces;
   std::unordered_map<int, int> first_surface, count_of_id;
   for (int k = n - 1; k >= 0; k--) first_surface[current_surfaces.surfaces[k].mat_id] = k;
   for (int i = 0; i < no_input_s_elements; i++) count_of_id[material_number(&input_s_elements[i])]++;
   std::vector<int> capacity((size_t)n);
   for (int k = 0; k < n; k++) {
      CURRENT_SURFACE *surface = &current_surfaces.surfaces[k];
      const auto       found = count_of_id.find(surface->mat_id);
      capacity[(size_t)k] = found == count_of_id.end() ? 0 : found->second;
      surface->v_elements = (_V_ELEMENT **)CALLOC((unsigned long)capacity[(size_t)k],
                                                  sizeof(_V_ELEMENT *), "surface->v_elements");
      surface->surface_nos = int_allocate((unsigned long)capacity[(size_t)k], "surface->surface_nos");
      surface->signs = int_allocate((unsigned long)capacity[(size_t)k], "surface->signs");
      surface->no_v_elements = 0;
   }
   const _NODE_ELEMENTS adjacency = conductor_elements_at_nodes();
   for (int i = 0; i < no_input_s_elements; i++) {
      const _S_ELEMENT *s = &input_s_elements[i];
      const auto        found = first_surface.find(material_number(s));
      if (found == first_surface.end()) continue;
      CURRENT_SURFACE *surface = &current_surfaces.surfaces[found->second];
      int             *room = &capacity[(size_t)found->second];
      if (append_matching_faces(surface, room, s, adjacency, surface->direction, 1) > 0) continue;
      const FACE_DIRECTION other = surface->direction == FACE_OUTWARD ? FACE_INWARD : FACE_OUTWARD;
      append_matching_faces(surface, room, s, adjacency, other, -1);
   }
}

void current_fluxes() {
   FILE *out = ffile_print_out->stream;
   fputs("******  Current fluxes Through surfaces  "
         "********************************************************\n",
         out);
   fputs("       Surface Mat_id         Current flux (A)            \n", out);
   for (int k = 0; k < current_surfaces.no_surfaces; k++) {
      const CURRENT_SURFACE &surface = current_surfaces.surfaces[k];
      double                 flux = 0.0;
      for (int p = 0; p < surface.no_v_elements; p++) {
         const _V_ELEMENT *e = surface.v_elements[p];
         if (e->material->sigma == nullptr) continue;
         flux += surface.signs[p] * current_through_face(e, surface.surface_nos[p]);
      }
      current_surfaces.current_fluxes[k] = flux;
      fprintf(out,
              post_file_out.WIDE != 0 ? "           %4d  :           %16.8e\n"
                                      : "           %4d  :           %12.5e\n",
              surface.mat_id, flux);
      _addZDLOJson_TagTag2ID("CUR_FLUX", "J", surface.mat_id, flux);
   }
   fputs("\n\n", out);
}
