// output/element_force.cpp
// Maxwell-stress element forces. For a linear material the kernel below is
// minus the integral of (B B^T - |B|^2 I / 2) / mu applied to grad N_j; the
// (H b + B h) / 2 - w' grad N_j form keeps the stress symmetric for
// anisotropic and non-linear laws, w' being the co-energy density.
#include "output/element_force.h"

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/gap_element.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_geometry.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"

namespace {

// Computes, element by element, the nodal forces that follow from the Maxwell stress of the
// magnetic or electrostatic solution. Both matrix functions clear f, obtain the field either once
// at the element centre or anew at each Gauss point, and subtract the weighted stress applied to
// the shape function gradients. Those gradients sit in the shared array gradients, so they must
// belong to the current Gauss point whenever stress is added, and calls that may overwrite them
// are wrapped to restore them. A separate pass turns gap forces into opposite pulls on the two
// side elements at nodes that both gap faces hold.
const double EPS0 = 8.854187817e-12;   // F/m

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void clear(int n, double (*f)[3]) {
   for (int j = 0; j < n; j++) f[j][0] = f[j][1] = f[j][2] = 0.0;
}

// The element's edge values of the total-region A, signed to the local
// edge directions.
int signed_edge_values(const _V_ELEMENT *element, double *a) {
   // An element without edges yields a count of 0 and leaves a untouched, so callers test the
   // count and keep B at zero.
   const int m = element->edges == nullptr ? 0 : element->type->no_edges;
   for (int i = 0; i < m; i++) {
      const double value = A_on_an_edge_in_total_region(element->edges[i], solution);
      a[i] = edge_direction(element, i) == 1 ? value : -value;
   }
   return m;
}

// H and coenergy are derived from B, so the three belong together: after B changes,
// material_response has to run before add_stress reads them.
struct MAGNETIC_STATE {
   double B[3], H[3], coenergy;
};

// The caller fills s->B first. The point is in the element's local coordinates, and the energy
// density that the law also returns is dropped because the stress needs only the co-energy
// density.
void material_response(const _V_ELEMENT *element, const double *point, MAGNETIC_STATE *s) {
   const _MagneticProperty *property = element->material->magnetic_property;
   double energy = 0.0;
   s->coenergy = 0.0;
   property->H_and_energy(s->B, element, point[0], point[1], point[2], s->H, &s->coenergy, &energy);
}

// f[j] -= weight ((H b + B h) / 2 - w' grad N_j) with b = B . grad N_j and
// h = H . grad N_j.
void add_stress(int n, const MAGNETIC_STATE &s, double weight, double (*f)[3]) {
   // With B = (0,0,2), H = (0,0,1) and w' = 1, a gradient (0,0,1) gives b = 2 and h = 1, so z
   // changes by -weight (2 - 1) = -weight. A gradient (1,0,0) gives b = h = 0 and x changes by
   // +weight: tension along the field, pressure across it.
   for (int j = 0; j < n; j++) {
      const double b = dot(s.B, gradients[j]), h = dot(s.H, gradients[j]);
      for (int c = 0; c < 3; c++)
         f[j][c] -= weight * ((s.H[c] * b + s.B[c] * h) / 2.0 - s.coenergy * gradients[j][c]);
   }
}

// Runs what may overwrite the shared scratch with the gradients of the
// point kept.
template <typename WORK>
void keeping_gradients(int n, WORK work) {
   // The copy lives on the stack, so n may not exceed MAX_V_ELEMENT_NODES. Only gradients is
   // restored; other scratch that work changes stays changed.
   double kept[MAX_V_ELEMENT_NODES][3];
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) kept[j][c] = gradients[j][c];
   work();
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) gradients[j][c] = kept[j][c];
}

// D = eps E and w = D . E / 2; a material without a permittivity is vacuum.
void E_D_and_energy(const _V_ELEMENT *element, const double *point, const double *V, double *E,
                    double *D, double *w) {
   const int n = element->type->no_nodes;
   E[0] = E[1] = E[2] = 0.0;
   // E is minus the gradient of the potential, so gradients must already hold the values at this
   // same point.
   for (int j = 0; j < n; j++)
      for (int c = 0; c < 3; c++) E[c] -= V[j] * gradients[j][c];
   const _LinearProperty *eps = element->material->eps;
   if (eps != nullptr) {
      double position[3] = {0.0, 0.0, 0.0};
      // Only a cylindrical tensor needs the global position, since its axes turn with the place;
      // otherwise the zero position is passed on and the geometry call is spared.
      if (eps->cylindrical == 1)
         keeping_gradients(n, [&] { point_in_v_element(element, point[0], point[1], point[2], position); });
      tensor_vector(eps, E, position, D);
   } else {
      for (int c = 0; c < 3; c++) D[c] = EPS0 * E[c];
   }
   *w = dot(D, E) / 2.0;
}

}  // namespace

void magnetic_element_force_matrix(const _V_ELEMENT *element, double (*f)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int n = type->no_nodes;
   clear(n, f);
   double a[MAX_V_ELEMENT_EDGES];
   const int m = signed_edge_values(element, a);
   MAGNETIC_STATE s;
   const bool at_points = use_mat_property_at_gauss_points != 0;
   // In centre mode the law is evaluated once per element, and the loop below reuses the same B, H
   // and co-energy density at each Gauss point.
   if (!at_points) {
      s.B[0] = s.B[1] = s.B[2] = 0.0;
      if (m > 0) calculate_B_center(element, a, s.B);
      material_response(element, type->center, &s);
   }
   const GAUSSN *gauss = *type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double point[3] = {gauss->p[0][g], gauss->p[1][g], gauss->p[2][g]};
      // The gradients and the determinant are needed at each point even in centre mode, because
      // the field may be constant while the geometry and the shape functions still vary.
      const double det = Jacobian_and_gradients(element, point[0], point[1], point[2], gradients);
      if (at_points) {
         s.B[0] = s.B[1] = s.B[2] = 0.0;
         if (m > 0) {
            type->rotations_fn(point[0], point[1], point[2], xjacob, rotations);
            for (int i = 0; i < m; i++)
               for (int c = 0; c < 3; c++) s.B[c] += a[i] * rotations[i][c];
         }
         // A material law may evaluate the element geometry itself.
         keeping_gradients(n, [&] { material_response(element, point, &s); });
      }
      // The Gauss weight times the Jacobian determinant is the volume the point stands for, which
      // turns the stress sum into an integral.
      add_stress(n, s, gauss->w[g] * det, f);
   }
}

void electric_element_force_matrix(const _V_ELEMENT *element, double (*f)[3]) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int n = type->no_nodes;
   clear(n, f);
   double V[MAX_V_ELEMENT_NODES];
   for (int j = 0; j < n; j++) V[j] = V_at_a_node_electro_static(element->nodes[j]);
   double E[3], D[3], w = 0.0;
   const bool at_points = use_mat_property_at_gauss_points != 0;
   if (!at_points) {
      const double *centre = type->center;
      // This call serves only the centre field: E_D_and_energy reads the gradients it leaves, and
      // the loop below then overwrites them point by point.
      Jacobian_and_gradients(element, centre[0], centre[1], centre[2], gradients);
      E_D_and_energy(element, centre, V, E, D, &w);
   }
   const GAUSSN *gauss = *type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double point[3] = {gauss->p[0][g], gauss->p[1][g], gauss->p[2][g]};
      const double det = Jacobian_and_gradients(element, point[0], point[1], point[2], gradients);
      if (at_points) E_D_and_energy(element, point, V, E, D, &w);
      const double weight = gauss->w[g] * det;
      for (int j = 0; j < n; j++) {
         const double d = dot(D, gradients[j]);
         // The magnetic kernel in electric terms, with E (D . grad N_j) in place of the
         // symmetrised product and w = D . E / 2 in place of the co-energy density.
         for (int c = 0; c < 3; c++) f[j][c] -= weight * (E[c] * d - w * gradients[j][c]);
      }
   }
}

std::vector<GAP_RIM_PULL> shared_gap_rim_pulls() {
   std::vector<GAP_RIM_PULL> pulls;
   double                    f[MAX_ELEMENT_FORCE_NODES][3];
   for (int g = 0; g < no_gap_elements; g++) {
      const _GAP_ELEMENT *gap = &gap_elements[g];
      if (gap->v_element1 == nullptr || gap->v_element2 == nullptr || gap->nodes1 == nullptr ||
          gap->nodes2 == nullptr)
         continue;
      const int n = gap->s_element->type->no_nodes;
      bool      shared = false;
      // Looking for a common node first means that gaps whose faces are fully separate are never
      // evaluated, which also leaves their material memories alone.
      for (int j = 0; j < n; j++) shared = shared || gap->nodes1[j] == gap->nodes2[j];
      if (!shared) continue;
      gap_element_force_matrix(gap, f);
      for (int j = 0; j < n; j++) {
         if (gap->nodes1[j] != gap->nodes2[j]) continue;
         // Node pointers point into the nodes array, so the difference is the index, and comparing
         // pointers is enough to tell that both faces hold the same node.
         const long node = gap->nodes1[j] - nodes;
         pulls.push_back({node, gap->v_element1, {f[j][0], f[j][1], f[j][2]}});
         // Side 2 gets the exact negative of side 1, so the two entries of a node add up to zero
         // when summed over both elements.
         pulls.push_back({node, gap->v_element2, {-f[j][0], -f[j][1], -f[j][2]}});
      }
   }
   return pulls;
}
