// mesh/surface_geometry.cpp
// Surface-element geometry at a local point and its integrals, and the two
// hooks of the kind records that carry a face point into the volume element
// behind it. The normal follows the element's node order (s then t, right
// hand), so a reversed element has the reversed normal.
#include "mesh/surface_geometry.h"

#include <cmath>

#include "element/element.h"
#include "element/element_hooks.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/point_vector.h"

// Each call of s_element_functions fills only as many entries as the kind has nodes or edges.
// Entries beyond that keep values from earlier elements, so loops over these arrays must use the
// kind's counts.
double s_nodal_shape_function[MAX_S_NODES];
double s_local_gradient[MAX_S_NODES][2];
double s_local_edge_function[MAX_S_EDGES][2];
double s_edge_shape_function[MAX_S_EDGES][3];
double s_gradients[MAX_S_NODES][3];
double s_unit_normal[3];
double s_djacob;

// The tangents g_s, g_t of the element at the point of the gradients dN.
static void tangents(const _S_ELEMENT *e, const double (*dN)[2], double gs[3], double gt[3]) {
   // Both tangents are built as sums over the nodes, so they must start from zero.
   clear_vector(gs);
   clear_vector(gt);
   for (int j = 0; j < e->type->no_nodes; j++) {
      const double X[3] = {e->nodes[j]->x, e->nodes[j]->y, e->nodes[j]->z};
      for (int d = 0; d < 3; d++) {
         gs[d] += dN[j][0] * X[d];
         gt[d] += dN[j][1] * X[d];
      }
   }
}

static double jacobian_and_normal(const _S_ELEMENT *e, const double (*dN)[2], double gs[3],
                                  double gt[3], double normal[3]) {
   tangents(e, dN, gs, gt);
   vector_product(gs, gt, normal);
   // J is the ratio of global to local area at the point. For a 2 by 3 rectangle with s and t from
   // -1 to 1, the tangents have lengths 1 and 1.5 and J is 1.5. The tangents must not be parallel,
   // since J then is 0 and the normal cannot be formed.
   const double J = vector_length(normal);
   for (int d = 0; d < 3; d++) normal[d] /= J;
   return J;
}

// The local point is not used, because the gradients passed in were already evaluated there. The
// area integration therefore passes zeros for it.
double s_jacobian(const _S_ELEMENT *s_element, double, double, const double (*dN)[2]) {
   double gs[3], gt[3], normal[3];
   return jacobian_and_normal(s_element, dN, gs, gt, normal);
}

double area_of_surface_element(_S_ELEMENT *s_element) {
   // The table is fetched through a pointer at each call, so a change of the kind's current table
   // takes effect at the next integration.
   const GAUSSN *table = *s_element->type->gauss;
   double        dN[MAX_S_NODES][2];
   double        area = 0.0;
   for (int k = 0; k < table->no_points; k++) {
      s_element->type->local_gradients_fn(table->p[0][k], table->p[1][k], dN);
      area += table->w[k] * s_jacobian(s_element, 0.0, 0.0, dN);
   }
   if (s_element->property == S_THIN_CONDUCTOR) s_element->area = area;
   return area;
}

void position_in_s_element(const _S_ELEMENT *s_element, const double *N, double out[3]) {
   clear_vector(out);
   for (int j = 0; j < s_element->type->no_nodes; j++) {
      out[0] += N[j] * s_element->nodes[j]->x;
      out[1] += N[j] * s_element->nodes[j]->y;
      out[2] += N[j] * s_element->nodes[j]->z;
   }
}

void global_position_in_s_element(const _S_ELEMENT *s_element, double out[3]) {
   // The static buffer is shared by all calls, so two threads must not run this at once.
   static double N[MAX_S_NODES];
   // The centre is a local point of the kind. On a distorted element its image need not be the
   // centroid.
   const double *centre = s_element->type->center;
   s_element->type->nodal_shape_functions_fn(centre[0], centre[1], N);
   position_in_s_element(s_element, N, out);
}

// The local 2-vector (a, b) as a global tangential vector.
static void tangential(double a, double b, const double gs[3], const double gt[3], double J,
                       double out[3]) {
   // The result has component a along g_s and b along g_t when dotted with them, which turns local
   // derivatives into a surface gradient. With g_s = (1, 0, 0), g_t = (0, 1.5, 0), J = 1.5 and (a,
   // b) = (0, 1), v is (-2/3, 0, 0) and the result (0, 2/3, 0), the gradient of t. The normal is
   // read from the shared s_unit_normal, which must already belong to the same point.
   double v[3];
   for (int d = 0; d < 3; d++) v[d] = (a * gt[d] - b * gs[d]) / J;
   vector_product(v, s_unit_normal, out);
}

void s_element_functions(const _S_ELEMENT *s_element, double s, double t, int with_gradients) {
   const _S_ELEMENT_TYPE *kind = s_element->type;
   kind->nodal_shape_functions_fn(s, t, s_nodal_shape_function);
   kind->local_gradients_fn(s, t, s_local_gradient);
   if (kind->no_edges > 0) kind->local_edge_functions_fn(s, t, s_local_edge_function);
   double gs[3], gt[3];
   // This must come before the calls of tangential, which need the tangents, the Jacobian and the
   // shared normal of this point.
   s_djacob = jacobian_and_normal(s_element, s_local_gradient, gs, gt, s_unit_normal);
   for (int i = 0; i < kind->no_edges; i++)
      tangential(s_local_edge_function[i][0], s_local_edge_function[i][1], gs, gt, s_djacob,
                 s_edge_shape_function[i]);
   // Without gradients s_gradients still holds the values of an earlier call and must not be read.
   if (with_gradients == 0) return;
   for (int j = 0; j < kind->no_nodes; j++)
      tangential(s_local_gradient[j][0], s_local_gradient[j][1], gs, gt, s_djacob, s_gradients[j]);
}

// Four edges and four nodes give 10 edge products, and with Phi_gauge 0 another 16 mixed and 10
// nodal ones, 36 in all. The integrand below must write exactly this many values before its area
// entry.
static int neinej_count(const _S_ELEMENT_TYPE *kind) {
   const int E = kind->no_edges, N = kind->no_nodes;
   int       d = E * (E + 1) / 2;
   if (Phi_gauge == 0) d += E * N + N * (N + 1) / 2;
   return d;
}

// A thin conductor weighs the products with its sheet conductivity (a
// scalar, or a tensor that may turn with the position); other kinds take 1.
static const _LinearProperty *sheet_conductivity(const _S_ELEMENT *s_element) {
   // Null stands for a weight of 1. The material is read only for thin conductors.
   if (s_element->property != S_THIN_CONDUCTOR) return nullptr;
   return s_element->material->prop.thin_conductor->sigma;
}

static void weighted(const _LinearProperty *sigma, const double *v, const double *position,
                     double *out) {
   if (sigma == nullptr) {
      for (int d = 0; d < 3; d++) out[d] = v[d];
      return;
   }
   tensor_vector(sigma, v, position, out);
}

static void dNeiNej_and_ds_of_s_element(_S_ELEMENT *s_element, double s, double t, double *out,
                                        void *context) {
   const _LinearProperty *sigma = static_cast<const _LinearProperty *>(context);
   const int E = s_element->type->no_edges, N = s_element->type->no_nodes;
   // Gradients are computed only when the nodal products are wanted, under the same condition as
   // in neinej_count.
   s_element_functions(s_element, s, t, Phi_gauge == 0);
   double position[3] = {0.0, 0.0, 0.0};
   // Only a cylindrical tensor depends on the position, so the sum over the nodes is skipped for
   // the others.
   if (sigma != nullptr && sigma->cylindrical != 0)
      position_in_s_element(s_element, s_nodal_shape_function, position);
   // The weighted vectors are prepared once per function, so that the product loops need only
   // scalar products.
   double    sw[MAX_S_EDGES][3], sg[MAX_S_NODES][3];
   for (int a = 0; a < E; a++) weighted(sigma, s_edge_shape_function[a], position, sw[a]);
   if (Phi_gauge == 0)
      for (int i = 0; i < N; i++) weighted(sigma, s_gradients[i], position, sg[i]);
   const double J = s_djacob;
   int          k = 0;
   // The product of edges a and b, with b not above a, lands at a(a + 1)/2 + b; edges 2 and 1 give
   // entry 4.
   for (int a = 0; a < E; a++)
      for (int b = 0; b <= a; b++) out[k++] = scalar_product(sw[b], s_edge_shape_function[a]) * J;
   if (Phi_gauge == 0)
      for (int i = 0; i < N; i++) {
         // Each node adds its products with all edges and then those with nodes up to itself. With
         // four edges, node 0 fills entries 10 to 14 and node 1 starts at 15.
         for (int b = 0; b < E; b++) out[k++] = scalar_product(sw[b], s_gradients[i]) * J;
         for (int j = 0; j <= i; j++) out[k++] = scalar_product(sg[j], s_gradients[i]) * J;
      }
   // k now equals neinej_count, so the Jacobian takes the extra last entry and integrates to the
   // area.
   out[k] = J;
}

void NeiNej_and_area_of_s_element(_S_ELEMENT *s_element, double *out, int *count) {
   const int d = neinej_count(s_element->type);
   *count = d;
   double result[MAX_NEINEJ + 1], work[MAX_NEINEJ + 1];
   // One value more than the products is integrated, for the area. The conductivity travels as the
   // untyped context; its const is removed only to pass it, and the integrand restores it.
   s_element_integration(s_element, dNeiNej_and_ds_of_s_element, d + 1, result, work,
                         const_cast<_LinearProperty *>(sheet_conductivity(s_element)));
   for (int k = 0; k < d; k++) out[k] = result[k];
   // The area is stored here for every property, unlike in area_of_surface_element.
   s_element->area = result[d];
}

int count_s_element_proprty_type(int n, const _S_ELEMENT *s_elements, int type) {
   int count = 0;
   for (int k = 0; k < n; k++)
      if (s_elements[k].property == type) count++;
   return count;
}

static void set3(double *out, double a, double b, double c) {
   out[0] = a, out[1] = b, out[2] = c;
}

// Each face fixes one coordinate at -1 or 1. Where s and t are swapped, as on face 0, the swap
// keeps the normal of s then t pointing out of the element. An unknown face leaves local
// unchanged, here and in the other kinds' maps.
void s_to_v_element_local_HEXA(int face, double s, double t, double *local) {
   switch (face) {
      case 0: set3(local, t, s, -1.0); break;
      case 1: set3(local, s, t, 1.0); break;
      case 2: set3(local, s, -1.0, t); break;
      case 3: set3(local, 1.0, s, t); break;
      case 4: set3(local, t, 1.0, s); break;
      case 5: set3(local, -1.0, t, s); break;
      default: break;
   }
}

// Faces 0 and 1 are triangles and pass s and t on. The others are quadrilaterals whose s from -1
// to 1 is rescaled to run along one triangle side: on face 2 from (0, 0) to (1, 0), then on face 3
// to (0, 1), and on face 4 back to (0, 0).
void s_to_v_element_local_PRISM(int face, double s, double t, double *local) {
   switch (face) {
      case 0: set3(local, t, s, -1.0); break;
      case 1: set3(local, s, t, 1.0); break;
      case 2: set3(local, (1.0 + s) / 2.0, 0.0, t); break;
      case 3: set3(local, (1.0 - s) / 2.0, (1.0 + s) / 2.0, t); break;
      case 4: set3(local, 0.0, (1.0 - s) / 2.0, t); break;
      default: break;
   }
}

// Face 0 is the slanted one, where the three coordinates add up to 1; on each other face one
// coordinate is 0.
void s_to_v_element_local_TETRA(int face, double s, double t, double *local) {
   switch (face) {
      case 0: set3(local, 1.0 - s - t, s, t); break;
      case 1: set3(local, 0.0, t, s); break;
      case 2: set3(local, s, 0.0, t); break;
      case 3: set3(local, t, s, 0.0); break;
      default: break;
   }
}

void s_to_v_element_local_Pyramid(int face, double s, double t, double *local) {
   // The height on the triangular faces: s = t = 0 is the apex (0, 0, 1). On face 1, s = 1 gives
   // the base corner (-1, -1, 0) and t = 1 gives (1, -1, 0), where face 2 starts.
   const double z = 1.0 - s - t;
   switch (face) {
      case 0: set3(local, t, s, 0.0); break;
      case 1: set3(local, t - s, -(s + t), z); break;
      case 2: set3(local, s + t, t - s, z); break;
      case 3: set3(local, s - t, s + t, z); break;
      case 4: set3(local, -(s + t), s - t, z); break;
      default: break;
   }
}

// Shifts are quarter turns about the centre: shift 1 takes (1, 0) to (0, -1), and applied twice it
// equals shift 2. Shifts 1 and 3 undo each other.
void rotation_local_QUAD(int shift, double s, double t, double *s2, double *t2) {
   switch (shift) {
      case 0: *s2 = s, *t2 = t; break;
      case 1: *s2 = t, *t2 = -s; break;
      case 2: *s2 = -s, *t2 = -t; break;
      case 3: *s2 = -t, *t2 = s; break;
      default: break;
   }
}

// Shift 1 carries the corners (0, 0) to (0, 1), (0, 1) to (1, 0) and (1, 0) to (0, 0). Shift 2 is
// shift 1 applied twice, and another shift value leaves the outputs unset.
void rotation_local_TRIA(int shift, double s, double t, double *s2, double *t2) {
   switch (shift) {
      case 0: *s2 = s, *t2 = t; break;
      case 1: *s2 = t, *t2 = 1.0 - s - t; break;
      case 2: *s2 = 1.0 - s - t, *t2 = s; break;
      default: break;
   }
}
