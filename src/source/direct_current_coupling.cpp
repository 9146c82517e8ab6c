// source/direct_current_coupling.cpp
// The direct-current coupling of COIL sources. The source potential is
// integrated along each edge once, at its mid-point; the load vector is
// -(node-to-edge conductivity coupling) x (edge values), read from the
// element conductivity matrices through the checked record reader, so a
// cut or foreign file stops the run instead of ending the sum early.
#include "source/direct_current_coupling.h"

#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "element/gauss.h"
#include "matrix/element_matrix.h"
#include "matrix/element_matrix_files.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_kernels.h"
#include "source/source_fields.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/clock.h"
#include "utility/files.h"
#include "utility/processor_load.h"

namespace {

void node_point(const _NODE *node, double *out) { out[0] = node->x, out[1] = node->y, out[2] = node->z; }

const _VARIABLE *first_of_kind(const _POTENTIAL *map, _VARIABLE_TYPE kind) {
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == kind) return &map->variables[v];
   return nullptr;
}

// An edge at the first element that holds it, in element order: the
// element whose geometry places a curved edge's mid-point.
struct _EDGE_VISIT {
   int element, local_edge;
};

const _EDGE *visited_edge(const _EDGE_VISIT &visit) {
   return v_elements[visit.element].edges[visit.local_edge];
}

// The first visits in element order; A_flags[k] is 0 for every edge met.
_EDGE_VISIT *first_visits(int *A_flags, int *count) {
   for (int k = 0; k < no_edges; k++) A_flags[k] = 1;
   _EDGE_VISIT *visits = static_cast<_EDGE_VISIT *>(
       CALLOC((unsigned long)(no_edges > 0 ? no_edges : 1), sizeof(_EDGE_VISIT), "edge visits"));
   int n = 0;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      if (element->edges == nullptr) continue;
      for (int j = 0; j < element->type->no_edges; j++) {
         const long k = element->edges[j] - edges;
         if (A_flags[k] != 1) continue;
         A_flags[k] = 0;
         visits[n++] = _EDGE_VISIT{e, j};
      }
   }
   *count = n;
   return visits;
}

// The source potential along the visited edge by the one-point rule; 0 for
// an edge without a source variable.
double visit_integral(const _EXTERNAL_FIELD *source, const _EDGE_VISIT &visit,
                      const GAUSSN *one_point, V_ELEMENT_SHAPE_FUNCTION *shape) {
   const _EDGE *edge = visited_edge(visit);
   if (first_of_kind(edge->potential, A_EDGE_SOURCE) == nullptr) return 0.0;
   const _V_ELEMENT *element = &v_elements[visit.element];
   double points[9];
   node_point(edge->start, points);
   node_point(edge->end, points + 3);
   const int order = element->type->edge_order;
   if (order != 1) edge_center_location_struct(element, visit.local_edge, points + 6, shape);
   return integral_source_A_on_edge(source, points, order, one_point);
}

}  // namespace

// The source potential along every edge, one Gauss point each, on
// PARALLEL_NO threads. Each edge's value is computed alone and stored in
// visit order, so the entries are those of one thread bit for bit.
void external_field_source_A_on_edges_direct_current(const _EXTERNAL_FIELD *source, double *a_s,
                                                     int *A_flags) {
   int          count = 0;
   _EDGE_VISIT *visits = first_visits(A_flags, &count);
   double      *values = double_allocate((unsigned long)(count > 0 ? count : 1), "edge values");
   GAUSSN      *one_point = create_1d_gauss(1);
   const int    T = no_parallel_calculation > 0 ? no_parallel_calculation : 1;
   const _HELD_COIL_MESSAGES held;
   // Points near the coil cost more than far ones: small chunks dealt out.
#pragma omp parallel num_threads(working_team(T))
   {
      V_ELEMENT_SHAPE_FUNCTION shape;
#pragma omp for schedule(dynamic, 512)
      for (int i = 0; i < count; i++) values[i] = visit_integral(source, visits[i], one_point, &shape);
   }
   for (int i = 0; i < count; i++) {
      const _POTENTIAL *map = visited_edge(visits[i])->potential;
      for (int v = 0; map != nullptr && v < map->no_variables; v++)
         if (map->variables[v].type == A_EDGE_SOURCE) a_s[map->variables[v].unknown - 1] = values[i];
   }
   free_gaussN(one_point);
   FREE(&values, "edge values");
   FREE(&visits, "edge visits");
}

namespace {

// q[t - 1] -= s_j C_ij a_s[k - 1] c_t c_k over the element's node rows.
void add_element_record(const _V_ELEMENT *element, const double *C, const double *a_s,
                        double *q) {
   const int n = element->type->no_edges, m = element->type->no_nodes;
   if (element->edges == nullptr) return;
   for (int i = 0; i < m; i++) {
      const _VARIABLE *node = first_of_kind(element->nodes[i]->potential, PHI_NODE);
      if (node == nullptr) continue;
      const double *row = C + (n + i) * (n + i + 1) / 2;
      for (int j = 0; j < n; j++) {
         const _VARIABLE *edge = first_of_kind(element->edges[j]->potential, A_EDGE_SOURCE);
         if (edge == nullptr) continue;
         const double s = edge_direction(element, j) ? 1.0 : -1.0;
         q[node->unknown - 1] -=
             s * row[j] * a_s[edge->unknown - 1] * node->coefficient * edge->coefficient;
      }
   }
}

void report_time(_StopWatch *watch, const char *operation) {
   stopWatch(watch);
   if (FILE *check = check_stream())
      fprintf(check, "      Calculation time( %s); %15.5e (sec)  ***\n", operation,
              getUserTime(watch));
   FREE(&watch, "StopWatch");
}

int packed(int rows) { return rows * (rows + 1) / 2; }

}  // namespace

void load_vector_by_external_field_source_direct_current2(int n, const _EXTERNAL_FIELD *source,
                                                          double *q, double *a_s, int *A_flags) {
   _StopWatch *watch = createStopWatch();
   startWatch(watch);
   external_field_source_A_on_edges_direct_current(source, a_s, A_flags);
   report_time(watch, "external_field_source_A_on_edges_direct_current");

   watch = createStopWatch();
   startWatch(watch);
   for (int i = 0; i < n; i++) q[i] = 0.0;
   ffile_open(ffile_element_c_matrices, "r");
   double *C = double_allocate((unsigned long)ELEMENT_C_BUFFER_SIZE, "element_c_matrix of COIL");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, ffile_element_c_matrices, no_v_elements, C,
                                ELEMENT_C_BUFFER_SIZE);
   int number = 0, length = 0;
   while (next_element_matrix_record(&reader, &number, &length)) {
      const _V_ELEMENT *element = &v_elements[number - 1];
      const int edges_only = packed(element->type->no_edges);
      const int expected = packed(element->type->no_edges + element->type->no_nodes);
      if (length == edges_only) continue;   // a record without nodes gives nothing
      if (length != expected) stop_element_matrix_misfit(&reader, number, length, expected);
      add_element_record(element, C, a_s, q);
   }
   ffile_close(ffile_element_c_matrices);
   FREE(&C, "element_c_matrix of COIL");
   report_time(watch, "load_vector_by_external_field_source_direct_current2");
}

namespace {
void derivative_array(int count) {
   if (A_source_time_derivative == nullptr)
      A_source_time_derivative =
          double_allocate((unsigned long)(count > 0 ? count : 1), "A_source_time_derivative");
   for (int e = 0; e < count; e++) A_source_time_derivative[e] = 0.0;
}
}  // namespace

void set_time_derivative_of_field_sources(double t, int count) {
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      _FIELD_SOURCE &source = field_sources.data[s];
      const _TIME_EVOLUTION *te = static_cast<const _TIME_EVOLUTION *>(source.time_evolution);
      source.amplitude_dot =
          source.in_circuit != 0 || te == nullptr ? 0.0 : derivative_of_time_function(t, te);
   }
   derivative_array(count);
   for (int s = 0; s < field_sources.no_field_sources; s++) {
      const _FIELD_SOURCE &source = field_sources.data[s];
      if (source.source_type != COIL_SOURCE) continue;
      const double *A = static_cast<const _EXTERNAL_FIELD *>(source.field)->A_source;
      if (A == nullptr || source.amplitude_dot == 0.0) continue;
      for (int e = 0; e < count; e++) A_source_time_derivative[e] += source.amplitude_dot * A[e];
   }
}

void get_time_derivative_of_field_sources(double *A[2], double dt, int count) {
   derivative_array(count);
   for (int e = 0; e < count; e++) A_source_time_derivative[e] = (A[1][e] - A[0][e]) / dt;
}
