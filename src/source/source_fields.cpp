// source/source_fields.cpp
// Sums the elements of a COIL source at a point and integrates the sum
// along edges. Elements with integration divisions describe the conductor
// for forces and inductances and stay out of the sums, except rectangular
// and racetrack coils, which take their divisions from INTEG and always
// give their field. A moving source is evaluated in its own reference
// frame; under MOTION 1 the mesh point first moves with the global motion,
// and the field is turned back into the frame of the unmoved mesh.
#include "source/source_fields.h"

#include <vector>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "source/coil_kernels.h"
#include "source/external_field.h"
#include "utility/coordinate.h"
#include "utility/ordered_parallel.h"

namespace {

typedef void (COIL_ELEMENT::*FIELD_OPERATION)(const double *, double *,
                                              const _FIELD_PARAMETER *) const;

bool in_field_sums(const _EXTERNAL_FIELD *source, int slot) {
   const int kind = source->field_ids[slot];
   return source->field[slot].NDIV == 0 || kind == RECT_KIND || kind == RACE_KIND;
}

// The whole mesh moves only under MOTION 1; MOTION 4 deforms it instead.
const _MOTION *moving_mesh_motion() {
   return calculation.coil_motion != 0 && calculation.deformed_motion == 0 ? global_motion
                                                                           : nullptr;
}

// Only locals: called from parallel loops.
void source_field_at_a_point(const _EXTERNAL_FIELD *source, const double x[3], double out[3],
                             FIELD_OPERATION field) {
   const _MOTION *mesh_motion = moving_mesh_motion();
   double p[3] = {x[0], x[1], x[2]};
   move_point_global(p, mesh_motion);
   double q[3];
   translated_position_by_motion(p, q, source->motion);
   out[0] = out[1] = out[2] = 0.0;
   for (int i = 0; i < source->no_elements; i++) {
      if (!in_field_sums(source, i)) continue;
      const _FIELD_PARAMETER *slot = &source->field[i];
      const _COORDINATE *frame = slot->coordinate != nullptr ? slot->coordinate : &GLOBAL_COORD;
      double local[3], value[3], global[3];
      local_position(frame, q, local);
      (slot->type->*field)(local, value, slot);
      global_vector(frame, value, global, nullptr);
      for (int c = 0; c < 3; c++) out[c] += global[c];
   }
   translate_vector_by_motion(out, source->motion);
   if (mesh_motion != nullptr && mesh_motion->phi_time != nullptr)
      rotate_vector(out, mesh_motion->coordinate, mesh_motion->cos_phi, mesh_motion->sin_phi);
}

}   // namespace

void A_source_field_at_a_point(const _EXTERNAL_FIELD *source, const double x[3], double A[3]) {
   source_field_at_a_point(source, x, A, &COIL_ELEMENT::A_Field);
}

void B_source_field_at_a_point(const _EXTERNAL_FIELD *source, const double x[3], double B[3]) {
   source_field_at_a_point(source, x, B, &COIL_ELEMENT::B_Field);
}

double integral_source_A_on_edge(const _EXTERNAL_FIELD *source, const double *points, int order,
                                 const GAUSSN *rule) {
   const double *Ps = points, *Pe = points + 3, *Pm = points + 6;
   double sum = 0.0;
   for (int g = 0; g < rule->no_points; g++) {
      const double xi = rule->p[0][g];
      double x[3], dx[3];
      for (int c = 0; c < 3; c++) {
         if (order == 1) {
            x[c] = 0.5 * (1.0 - xi) * Ps[c] + 0.5 * (1.0 + xi) * Pe[c];
            dx[c] = 0.5 * (Pe[c] - Ps[c]);
         } else {
            x[c] = -0.5 * xi * (1.0 - xi) * Ps[c] + 0.5 * xi * (1.0 + xi) * Pe[c] +
                   (1.0 - xi * xi) * Pm[c];
            dx[c] = (xi - 0.5) * Ps[c] + (xi + 0.5) * Pe[c] - 2.0 * xi * Pm[c];
         }
      }
      double A[3];
      A_source_field_at_a_point(source, x, A);
      sum += rule->w[g] * (A[0] * dx[0] + A[1] * dx[1] + A[2] * dx[2]);
   }
   return sum;
}

static void copy_point(const _NODE *node, double *out) {
   out[0] = node->x, out[1] = node->y, out[2] = node->z;
}

// The local point halfway along the element's edge.
static void edge_center_local(const _V_ELEMENT *element, int local_edge, double local[3]) {
   const _V_ELEMENT_TYPE *kind = element->type;
   const double *a = kind->node_local_coordinates[kind->edge_nodes[local_edge][0] - 1];
   const double *b = kind->node_local_coordinates[kind->edge_nodes[local_edge][1] - 1];
   for (int c = 0; c < 3; c++) local[c] = 0.5 * (a[c] + b[c]);
}

void edge_center_location(const _V_ELEMENT *element, int local_edge, double x[3]) {
   double local[3];
   edge_center_local(element, local_edge, local);
   global_position_in_v_element(element, local[0], local[1], local[2], x);
}

void edge_center_location_struct(const _V_ELEMENT *element, int local_edge, double x[3],
                                 V_ELEMENT_SHAPE_FUNCTION *shape) {
   double local[3];
   edge_center_local(element, local_edge, local);
   global_position_in_v_element_struct(element, local[0], local[1], local[2], x, shape);
}

static double integral_along_element_edge(const _EXTERNAL_FIELD *source,
                                          const _V_ELEMENT *element, int local_edge) {
   const _EDGE *edge = element->edges[local_edge];
   double points[9];
   copy_point(edge->start, points);
   copy_point(edge->end, points + 3);
   const int order = element->type->edge_order;
   if (order != 1) {
      V_ELEMENT_SHAPE_FUNCTION shape;   // per call: runs on many threads
      edge_center_location_struct(element, local_edge, points + 6, &shape);
   }
   return integral_source_A_on_edge(source, points, order, global_gauss->gauss_1d);
}

namespace {

struct _SOURCE_EDGE {
   const _V_ELEMENT *element;   // the first interface element of the region holding the edge
   int               local_edge;
};

bool has_source_variable(const _EDGE *edge) {
   const _POTENTIAL *map = edge->potential;
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == A_EDGE_SOURCE) return true;
   return false;
}

// The edges that carry a source potential, each once, with the element
// that meets it first; A_flags marks every edge met.
std::vector<_SOURCE_EDGE> source_edges(const _EXTERNAL_FIELD *source, int *A_flags) {
   std::vector<_SOURCE_EDGE> found;
   for (int k = 0; k < no_edges; k++) A_flags[k] = 1;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (element->rgn != source->potential_region || !element->interface) continue;
      for (int j = 0; j < element->type->no_edges; j++) {
         const _EDGE *edge = element->edges[j];
         const long k = edge - edges;
         if (edge->int_code == 0 || A_flags[k] != 1) continue;
         A_flags[k] = 0;
         if (has_source_variable(edge)) found.push_back({element, j});
      }
   }
   return found;
}

}   // namespace

// The integrals along the edges run on PARALLEL_NO threads; each value is
// stored by one thread in edge order, so the entries are those of one thread.
void external_field_source_A_on_edges(const _EXTERNAL_FIELD *source, double *a_s, int *A_flags) {
   const std::vector<_SOURCE_EDGE> found = source_edges(source, A_flags);
   const _HELD_COIL_MESSAGES held;
   compute_in_parallel_take_in_order<double>(
       (int)found.size(), no_parallel_calculation,
       [&](int i, double &value) {
          value = integral_along_element_edge(source, found[i].element, found[i].local_edge);
       },
       [&](int i, const double &value) {
          const _POTENTIAL *map = found[i].element->edges[found[i].local_edge]->potential;
          for (int v = 0; v < map->no_variables; v++)
             if (map->variables[v].type == A_EDGE_SOURCE) a_s[map->variables[v].unknown - 1] = value;
       });
}

double source_A_on_an_edge(const _EDGE *edge) {
   double points[6];
   copy_point(edge->start, points);
   copy_point(edge->end, points + 3);
   double sum = 0.0;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != COIL_SOURCE) continue;
      sum += source->amplitude *
             integral_source_A_on_edge(external_field_of(source), points, 1, global_gauss->gauss_1d);
   }
   return sum;
}
