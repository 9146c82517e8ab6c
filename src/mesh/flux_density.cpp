// mesh/flux_density.cpp
// B in volume elements from edge values (or, in reduced regions, node
// values of Omega), real and complex through one kernel each, and the
// non-linear convergence measure.
#include "mesh/flux_density.h"

#include <cmath>
#include <vector>

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/complex_functions.h"
#include "utility/files.h"
#include "utility/processor_load.h"

// Turns the potentials stored on edges and nodes into flux density at local points of volume
// elements, and from that judges how far a non-linear iteration still moves the field. The kernels
// take the lookup as a callable, so the real and complex entry points differ only in which map
// value they pass in. Values are signed by edge direction, then weighted with the curls of the
// edge functions, or in reduced regions with node gradients. Most entry points work in the shared
// arrays local_gradients, xjacob, gradients and rotations, so they must not run side by side. The
// batch form handles such elements serially first and threads only the rest.
static bool is_zero(double a) { return a == 0.0; }
static bool is_zero(COMPLEX a) { return a.re == 0.0 && a.im == 0.0; }

static double vector_norm(const double B[3]) {
   return std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
}
// The overload is picked by the SCALAR of largest_change, so one loop serves both kinds of run.
static double change_measure(const double B[3]) { return vector_norm(B); }
// The real and the imaginary vector measured apart and added.
static double change_measure(const COMPLEX B[3]) {
   // With re = (3, 4, 0) and im = (0, 0, 2) the measure is 5 + 2 = 7, not the joint norm of about
   // 5.39. It is therefore never below the joint norm, and tolerances are compared with this
   // larger figure.
   const double re[3] = {B[0].re, B[1].re, B[2].re}, im[3] = {B[0].im, B[1].im, B[2].im};
   return vector_norm(re) + vector_norm(im);
}

// Real and imaginary parts alternate by component: B6[0] and B6[1] are the x pair, B6[4] and B6[5]
// the z pair.
static void to_six(const COMPLEX B[3], double B6[6]) {
   for (int c = 0; c < 3; c++) B6[2 * c] = B[c].re, B6[2 * c + 1] = B[c].im;
}

// Both conditions are needed: with the option on, elements of region 0 still take B from their
// edges.
static bool reduced_element(const _V_ELEMENT *element) {
   return Potential_in_reduced_region != 0 && element->rgn != 0;
}

// a_i d_i; the direction bit is read only for a value that is not 0.
template <typename SCALAR>
static SCALAR signed_edge_value(const _V_ELEMENT *element, int i, SCALAR value) {
   // Only a direction of exactly 1 keeps the sign; a value of 0.5 with any other answer becomes
   // -0.5.
   if (is_zero(value) || edge_direction(element, i) == 1) return value;
   return -value;
}

// The values are used as they come, so edge directions must already be in them. With n = 0 the
// result is the zero vector.
template <typename SCALAR>
static void sum_of_curls(int n, const SCALAR *a, const double (*curl)[3], SCALAR B[3]) {
   B[0] = B[1] = B[2] = SCALAR();
   for (int i = 0; i < n; i++)
      for (int c = 0; c < 3; c++) B[c] += a[i] * curl[i][c];
}

// B at a local point from the map values that `edge_value` and
// `node_value` give, in the shared scratch.
template <typename SCALAR, typename EDGE_VALUE, typename NODE_VALUE>
static void B_at_point(const _V_ELEMENT *element, double u, double v, double w,
                       EDGE_VALUE edge_value, NODE_VALUE node_value, SCALAR B[3]) {
   // The order matters: the Jacobian is built from the local gradients just written, and both
   // branches below read xjacob.
   const _V_ELEMENT_TYPE *type = element->type;
   type->local_gradients_fn(u, v, w, local_gradients);
   v_jacobian(element, u, v, w, local_gradients, xjacob);
   B[0] = B[1] = B[2] = SCALAR();
   // Here B is minus the gradient of Omega, with no material factor applied. The branch comes
   // before the test for edges because it needs only the nodes.
   if (reduced_element(element)) {
      gradient_func_of_v_element(type->no_nodes, local_gradients, xjacob, gradients);
      for (int j = 0; j < type->no_nodes; j++) {
         const SCALAR omega = node_value(element->nodes[j]);
         if (is_zero(omega)) continue;
         for (int c = 0; c < 3; c++) B[c] -= omega * gradients[j][c];
      }
      return;
   }
   // An element without edges, outside the reduced form, keeps the zero B set above.
   if (element->edges == nullptr) return;
   type->rotations_fn(u, v, w, xjacob, rotations);
   for (int i = 0; i < type->no_edges; i++) {
      const SCALAR a = signed_edge_value(element, i, edge_value(element->edges[i]));
      if (is_zero(a)) continue;
      for (int c = 0; c < 3; c++) B[c] += a * rotations[i][c];
   }
}

// The curl of A alone at a local point, edge values signed here.
template <typename SCALAR, typename EDGE_VALUE>
static void curl_of_A(const _V_ELEMENT *element, const double *point, EDGE_VALUE edge_value,
                      SCALAR B[3]) {
   // No test for a reduced region is made here, so the edge form is used for whatever element is
   // passed. Without edges n is 0 and B comes out zero, though the Jacobian is still evaluated.
   const _V_ELEMENT_TYPE *type = element->type;
   Jacobian_and_rotations(element, point[0], point[1], point[2], rotations);
   SCALAR a[MAX_V_ELEMENT_EDGES];
   const int n = element->edges == nullptr ? 0 : type->no_edges;
   for (int i = 0; i < n; i++) a[i] = signed_edge_value(element, i, edge_value(element->edges[i]));
   sum_of_curls(n, a, rotations, B);
}

// ---- B at the centre and the nodes of one element ------------------------------------

// The local gradients of a kind's node shape functions at its centre and
// at its nodes, tabulated at the first use of the kind (and again should
// its gradient function change).
struct _POINT_GRADIENTS {
   // Row 0 of dN belongs to the centre and row 1 + j to node j, the same numbering as the rows of
   // B in the callers.
   const _V_ELEMENT_TYPE *type;
   V_LOCAL_GRADIENTS      function;
   double                 dN[1 + MAX_V_ELEMENT_NODES][MAX_V_ELEMENT_NODES][3];
};

// The table is filled in static storage without a lock. That is why B_at_centres_and_nodes asks
// for it once per element before its threads start.
static const _POINT_GRADIENTS *point_gradients(const _V_ELEMENT_TYPE *type) {
   enum { ROOM = 32 };
   static _POINT_GRADIENTS tables[ROOM];
   static int              no_tables = 0;
   for (int k = 0; k < no_tables; k++)
      if (tables[k].type == type && tables[k].function == type->local_gradients_fn)
         return &tables[k];
   _POINT_GRADIENTS *t = &tables[no_tables < ROOM ? no_tables++ : ROOM - 1];
   t->type = type;
   t->function = type->local_gradients_fn;
   for (int p = 0; p <= type->no_nodes; p++) {
      const double *local = p == 0 ? type->center : type->node_local_coordinates[p - 1];
      type->local_gradients_fn(local[0], local[1], local[2], t->dN[p]);
   }
   return t;
}

// B[0] receives the centre and B[1 + j] node j; rows not asked for are left untouched. The gain
// over separate point calls is that edge values are read once: for 12 edges and 8 nodes, 12 map
// sums instead of 9 x 12 = 108.
void B_at_centre_and_nodes(const _V_ELEMENT *element, bool centre, bool at_nodes,
                           double (*B)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int              no_points = 1 + type->no_nodes;
   auto                   wanted = [&](int p) { return p == 0 ? centre : at_nodes; };
   auto local = [&](int p) { return p == 0 ? type->center : type->node_local_coordinates[p - 1]; };
   if (reduced_element(element) || element->edges == nullptr) {
      // The single-point form writes the shared scratch, so an element taking this path must stay
      // out of the threaded loop.
      for (int p = 0; p < no_points; p++)
         if (wanted(p)) B_in_a_v_element(element, local(p)[0], local(p)[1], local(p)[2], B[p]);
      return;
   }
   // The edges with a value, in edge order: an edge of value 0 adds
   // nothing at any point, as in the single-point sum.
   const int with_source = Direct_Current != 0 || element->interface != 0;
   // Values are packed and edge_at remembers where they came from: if only edges 2 and 4 carry a
   // value, edge_at starts 2, 4 and no_valued is 2.
   int       edge_at[MAX_V_ELEMENT_EDGES], no_valued = 0;
   double    a[MAX_V_ELEMENT_EDGES];
   for (int i = 0; i < type->no_edges; i++) {
      const double value =
          signed_edge_value(element, i, A_on_an_edge(with_source, element->edges[i]));
      if (value == 0.0) continue;
      a[no_valued] = value;
      edge_at[no_valued++] = i;
   }
   const _POINT_GRADIENTS *table = point_gradients(type);
   // With the Cartesian metric the node positions can be gathered once and reused at each point.
   // Any other metric goes through v_jacobian, and coordinates is then neither filled nor read.
   const bool              cartesian = metric_matrix == metric_matrix_in_Cartecian;
   double                  coordinates[MAX_V_ELEMENT_NODES][3];
   for (int j = 0; cartesian && j < type->no_nodes; j++) {
      const _NODE *node = element->nodes[j];
      coordinates[j][0] = node->x, coordinates[j][1] = node->y, coordinates[j][2] = node->z;
   }
   for (int p = 0; p < no_points; p++) {
      if (!wanted(p)) continue;
      const double *u = local(p);
      // Jacobian and curls are locals here rather than the shared xjacob and rotations, which lets
      // several threads run this loop on different elements.
      double        X[3][3], curls[MAX_V_ELEMENT_EDGES][3];
      if (cartesian) v_jacobian_of_coordinates(type->no_nodes, coordinates, table->dN[p], X);
      else v_jacobian(element, u[0], u[1], u[2], table->dN[p], X);
      // Curls are made for the whole element, and edge_at then selects those belonging to the
      // packed values.
      type->rotations_fn(u[0], u[1], u[2], X, curls);
      double sum[3] = {0.0, 0.0, 0.0};
      for (int k = 0; k < no_valued; k++) {
         const double *curl = curls[edge_at[k]];
         for (int c = 0; c < 3; c++) sum[c] += a[k] * curl[c];
      }
      for (int c = 0; c < 3; c++) B[p][c] = sum[c];
   }
}

// Whether B_at_centre_and_nodes reads and writes nothing shared for the
// element: the edge sum of a Cartesian element, its kind's table made.
static bool takes_no_scratch(const _V_ELEMENT *element) {
   // These conditions must mirror the branches of B_at_centre_and_nodes: should a path there begin
   // to use shared arrays, it has to be refused here as well.
   return !reduced_element(element) && element->edges != nullptr &&
          metric_matrix == metric_matrix_in_Cartecian;
}

// Results go to B[k] by position in the list, so the order in which elements are worked does not
// show. Elements needing shared scratch are finished in the first loop, on the calling thread.
void B_at_centres_and_nodes(const _V_ELEMENT *const *elements, int count, bool centre,
                            bool at_nodes, double (*B)[1 + MAX_V_ELEMENT_NODES][3], int threads) {
   std::vector<int> apart;
   for (int k = 0; k < count; k++) {
      if (takes_no_scratch(elements[k])) {
         // The returned pointer is dropped on purpose; the call is made for its effect of filling
         // the table while only one thread is here.
         point_gradients(elements[k]->type);
         apart.push_back(k);
      } else {
         B_at_centre_and_nodes(elements[k], centre, at_nodes, B[k]);
      }
   }
   // Each index occurs once in apart, so no two threads write the same block of B. Below 256
   // elements the loop stays serial; at 256 the chunks of 64 give four pieces to share out.
   const int team = working_team(threads), n = (int)apart.size();
#pragma omp parallel for schedule(dynamic, 64) num_threads(team) if (team > 1 && n >= 256)
   for (int i = 0; i < n; i++)
      B_at_centre_and_nodes(elements[apart[(size_t)i]], centre, at_nodes, B[apart[(size_t)i]]);
}

static COMPLEX complex_edge_value(double omega, const double *X, const _EDGE *edge) {
   COMPLEX a;
   A_on_an_edge_complex(omega, X, edge, &a.re, &a.im);
   return a;
}

// ---- B from the maps ----------------------------------------------------------------

void B_in_a_v_element(const _V_ELEMENT *element, double u, double v, double w, double B[3]) {
   // The same rule for source terms stands in B_at_centre_and_nodes; the two must agree, or a
   // point would get a different B depending on which was called.
   const int with_source = Direct_Current != 0 || element->interface != 0;
   B_at_point<double>(
       element, u, v, w, [&](const _EDGE *e) { return A_on_an_edge(with_source, e); },
       [](const _NODE *n) { return Omega_at_a_node(n); }, B);
}

// Only A_EDGE and OMEGA_NODE terms enter the complex sums, so source and given terms of a map add
// nothing here, unlike in the real form.
void complex_B_in_a_v_element(const _V_ELEMENT *element, double omega, const double *X, double u,
                              double v, double w, double B6[6]) {
   COMPLEX B[3];
   B_at_point<COMPLEX>(
       element, u, v, w, [&](const _EDGE *e) { return complex_edge_value(omega, X, e); },
       [&](const _NODE *n) {
          COMPLEX value;
          complex_Omega_at_a_node(omega, X, n, &value.re, &value.im);
          return value;
       },
       B);
   to_six(B, B6);
}

// The vector x is indexed by unknown number - 1 and need not be a solution: the convergence check
// passes an increment and gets the change of B, since the curl is linear in the edge values.
void B_in_a_v_element_in_total_region(const _V_ELEMENT *element, const double point[3],
                                      const double *x, double B[3]) {
   curl_of_A<double>(element, point, [&](const _EDGE *e) { return A_on_an_edge_in_total_region(e, x); },
                     B);
}

void B_at_element_center_in_total_region(const _V_ELEMENT *element, const double *x,
                                         double B[3]) {
   B_in_a_v_element_in_total_region(element, element->type->center, x, B);
}

void complex_B_in_a_v_element_in_total_region(const _V_ELEMENT *element, double omega,
                                              const double point[3], const double *X,
                                              double B6[6]) {
   COMPLEX B[3];
   curl_of_A<COMPLEX>(element, point,
                      [&](const _EDGE *e) { return complex_edge_value(omega, X, e); }, B);
   to_six(B, B6);
}

void complex_B_at_element_center_in_total_region(const _V_ELEMENT *element, double omega,
                                                 const double *X, double B6[6]) {
   complex_B_in_a_v_element_in_total_region(element, omega, element->type->center, X, B6);
}

// ---- B at the centre from prepared values --------------------------------------------

static const double *centre(const _V_ELEMENT *element) { return element->type->center; }

// Needs one value per edge in the element's own edge order, with the direction sign included,
// because neither the maps nor the directions are read here.
void calculate_B_center(const _V_ELEMENT *element, const double *a, double B[3]) {
   const double *p = centre(element);
   Jacobian_and_rotations(element, p[0], p[1], p[2], rotations);
   sum_of_curls(element->type->no_edges, a, rotations, B);
}

// One evaluation of the curls serves both parts, which must therefore belong to the same element
// and edge order.
void calculate_B_center_complex(const _V_ELEMENT *element, const double *a_re,
                                const double *a_im, double B_re[3], double B_im[3]) {
   const double *p = centre(element);
   Jacobian_and_rotations(element, p[0], p[1], p[2], rotations);
   sum_of_curls(element->type->no_edges, a_re, rotations, B_re);
   sum_of_curls(element->type->no_edges, a_im, rotations, B_im);
}

// The values come as pairs: a[4] and a[5] are the real and imaginary parts for edge 2.
void calculate_complex_B_center(const _V_ELEMENT *element, const double *a, double B6[6]) {
   const double *p = centre(element);
   Jacobian_and_rotations(element, p[0], p[1], p[2], rotations);
   const int n = element->type->no_edges;
   COMPLEX values[MAX_V_ELEMENT_EDGES], B[3];
   for (int i = 0; i < n; i++) values[i] = {a[2 * i], a[2 * i + 1]};
   sum_of_curls(n, values, rotations, B);
   to_six(B, B6);
}

// The curls are read from the caller's scratch instead of the shared rotations array; the demands
// on a are those of calculate_B_center.
void calculate_B_center_struct(const _V_ELEMENT *element, const double *a, double B[3],
                               V_ELEMENT_SHAPE_FUNCTION *scratch) {
   const double *p = centre(element);
   Jacobian_and_rotations_struct(element, p[0], p[1], p[2], scratch);
   sum_of_curls(element->type->no_edges, a, scratch->rotations, B);
}

void calculate_B_center_complex_struct(const _V_ELEMENT *element, const double *a_re,
                                       const double *a_im, double B_re[3], double B_im[3],
                                       V_ELEMENT_SHAPE_FUNCTION *scratch) {
   const double *p = centre(element);
   Jacobian_and_rotations_struct(element, p[0], p[1], p[2], scratch);
   sum_of_curls(element->type->no_edges, a_re, scratch->rotations, B_re);
   sum_of_curls(element->type->no_edges, a_im, scratch->rotations, B_im);
}

// ---- convergence of the non-linear iterations ----------------------------------------

static bool non_linear_material(const _V_ELEMENT *element) {
   // An element with no material or no magnetic property counts as linear and is left out of the
   // check.
   const _MAT_PROPERTY *m = element->material;
   return m != nullptr && m->magnetic_property != nullptr &&
          m->magnetic_property->type != MAGNETIC_LINEAR;
}

template <typename SCALAR, typename EDGE_VALUE>
static void largest_change(const _V_ELEMENT *elements, int n, EDGE_VALUE edge_value, double scale,
                           double tolerance, int *count, double *max,
                           const _V_ELEMENT **max_element) {
   *count = 0;
   *max = 0.0;
   *max_element = nullptr;
   for (int k = 0; k < n; k++) {
      const _V_ELEMENT *element = &elements[k];
      if (!non_linear_material(element)) continue;
      SCALAR dB[3];
      curl_of_A<SCALAR>(element, element->type->center, edge_value, dB);
      // The scale is applied before both comparisons, so tolerance and the reported maximum are in
      // scaled units. A change of 0.04 with scale 0.5 gives 0.02 and counts against a tolerance of
      // 0.01.
      const double g = change_measure(dB) * scale;
      // Being strict, the comparison keeps the first of equal maxima, and if nothing changes
      // max_element stays null.
      if (g > *max) {
         *max = g;
         *max_element = element;
      }
      // A change exactly at the tolerance still counts as unsatisfied, so a tolerance of 0 counts
      // even elements whose B did not move.
      if (g >= tolerance) ++*count;
   }
}

void check_dB_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, const double *dx,
                                       double scale, double tolerance, int *count, double *max,
                                       const _V_ELEMENT **max_element) {
   largest_change<double>(
       elements, n, [&](const _EDGE *e) { return A_on_an_edge_in_total_region(e, dx); }, scale,
       tolerance, count, max, max_element);
}

void check_complex_dB_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, double omega,
                                               const double *dX, double scale, double tolerance,
                                               int *count, double *max,
                                               const _V_ELEMENT **max_element) {
   largest_change<COMPLEX>(
       elements, n, [&](const _EDGE *e) { return complex_edge_value(omega, dX, e); }, scale,
       tolerance, count, max, max_element);
}

void print_result_of_check_dB(FILE *stream, int count, double max, const _V_ELEMENT *element) {
   // A maximum of 0 goes with a null element in largest_change, so this return must come before
   // element->number is read.
   if (max == 0.0) {
      fprintf(stream, "Max delta B = 0.0\n");
      return;
   }
   fprintf(stream, "Max delta B = %11.2e, Element No.= %d, Number of unsatisfied elements= %d\n",
           max, element->number, count);
}

// Prints the centre B of the non-linear element numbered 2452 when a check stream is open. The
// evaluation overwrites the shared rotations, even when nothing is printed.
void check_B_in_nonlinear_calculation(const _V_ELEMENT *elements, int n, const double *x) {
   for (int k = 0; k < n; k++) {
      const _V_ELEMENT *element = &elements[k];
      if (!non_linear_material(element) || element->number != 2452) continue;
      double B[3];
      B_at_element_center_in_total_region(element, x, B);
      FILE *check = check_stream();
      if (check != nullptr) fprintf(check, " B = %15.5e   %15.5e   %15.5e\n", B[0], B[1], B[2]);
   }
}
