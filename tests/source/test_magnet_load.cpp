// The element load of a MAGNET source on affine elements of every first
// order kind: against the uniform-field identity (the edge integrals of a
// potential of curl C weigh the loads to C . nu M times the volume), and
// against the Gauss sum of (nu curl N_j) . M computed here with an
// anisotropic permeability and a cylindrical frame turned by hand; and the
// direction bit of an edge flipping its entry of the source's vector.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "material/magnetization.h"
#include "mesh/field_test_support.h"
#include "model/volume_domain.h"
#include "source/source_load_vectors.h"
#include "utility/coordinate.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double M_GIVEN[3] = {0.3, -0.5, 1.2};   // T

class MagnetLoad : public FieldRun {
 protected:
   // Hexahedron, prism and tetrahedron, all of material 1.
   void build() {
      std::vector<FIXTURE_ELEMENT> elements = first_order_elements();
      elements.resize(3);
      for (FIXTURE_ELEMENT &e : elements) e.material = 1;
      build_and_number(elements);
      materials.linear.parameter = &mu;
   }
   std::vector<double> load_of(const _V_ELEMENT *e) {
      _VOLUME_DOMAIN domain = {};
      domain.material = e->material;
      domain.region = &region;
      std::vector<double> f((size_t)e->type->no_edges, 0.0);
      element_load_by_magnetization_type(nullptr, &domain, const_cast<_V_ELEMENT *>(e), f.data(), nullptr);
      return f;
   }
   _LinearProperty    mu = {};
   _MAGNETIZED_REGION region = {};
};

TEST_F(MagnetLoad, UniformFieldWeighsTheLoadsToCTimesNuMTimesTheVolume) {
   build();
   mu.kind = 1;
   mu.value.real = 1.05 * MU0;
   region.coordinate = &GLOBAL_COORD;
   for (int c = 0; c < 3; c++) region.data.magnetization[c] = M_GIVEN[c];
   const double C[3] = {0.7, 0.2, -0.4};
   ASSERT_EQ(no_v_elements, 3);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      SCOPED_TRACE(e->type->name);
      const std::vector<double> f = load_of(e);
      double weighed = 0.0;
      for (int j = 0; j < e->type->no_edges; j++) {
         const double sign = edge_direction(e, j) ? 1.0 : -1.0;
         weighed += sign * line_integral(C, e->edges[j]->start, e->edges[j]->end) * f[(size_t)j];
      }
      const double truth = dot(C, M_GIVEN) / mu.value.real * fixture[(size_t)k].volume();
      EXPECT_NEAR(weighed, truth, 1e-10 * std::fabs(truth));
   }
}

// f_j = sum over the Gauss points of w |J| (curl N_j / mu) . M(point), with
// mu = diag(mu_x, mu_y, mu_z) along the global axes and M = 1.2 T radial
// about the z axis.
TEST_F(MagnetLoad, AnisotropicPermeabilityAndACylindricalFrameByHand) {
   build();
   const double     factors[3] = {1.0 * MU0, 2.5 * MU0, 40.0 * MU0};
   LinearAnisotropy tensor = {&GLOBAL_COORD, factors[0], factors[1], factors[2]};
   mu.anisotropy = 1;
   mu.kind = 1;
   mu.value.tensor = &tensor;
   const _COORDINATE cylinder = {3, COORDINATE_CYLINDRICAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   region.coordinate = &cylinder;
   region.data.magnetization[0] = 1.2;
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *e = &v_elements[k];
      SCOPED_TRACE(e->type->name);
      const std::vector<double> f = load_of(e);
      const GAUSSN             *rule = *e->type->gauss;
      std::vector<double>       truth((size_t)e->type->no_edges, 0.0);
      double                    curls[MAX_V_ELEMENT_EDGES][3], P[3];
      for (int g = 0; g < rule->no_points; g++) {
         const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
         const double weight = Jacobian_and_rotations(e, u, v, w, curls) * rule->w[g];
         global_position_in_v_element(e, u, v, w, P);
         const double r = std::hypot(P[0], P[1]);
         const double M[3] = {1.2 * P[0] / r, 1.2 * P[1] / r, 0.0};
         for (int j = 0; j < e->type->no_edges; j++)
            for (int c = 0; c < 3; c++) truth[(size_t)j] += weight * curls[j][c] / factors[c] * M[c];
      }
      for (int j = 0; j < e->type->no_edges; j++)
         EXPECT_NEAR(f[(size_t)j], truth[(size_t)j], 1e-9 * std::fabs(truth[(size_t)j]) + 1e-12) << j;
   }
}

// The source's vector takes entry j with the sign of the element's edge
// direction j.
TEST_F(MagnetLoad, AReversedEdgeFlipsItsEntry) {
   build();
   mu.kind = 1;
   mu.value.real = MU0;
   region.coordinate = &GLOBAL_COORD;
   for (int c = 0; c < 3; c++) region.data.magnetization[c] = M_GIVEN[c];
   _V_ELEMENT               *e = &v_elements[0];
   const std::vector<double> f = load_of(e);
   std::vector<double>       as_built((size_t)no_total, 0.0), reversed((size_t)no_total, 0.0);
   scatter_element_loads_to_vector(e, f.data(), as_built.data());
   e->directions ^= 1u;   // local edge 0
   scatter_element_loads_to_vector(e, f.data(), reversed.data());
   e->directions ^= 1u;
   const _VARIABLE *edge0 = find_variable(e->edges[0]->potential, A_EDGE);
   ASSERT_NE(edge0, nullptr);
   const size_t u0 = (size_t)edge0->unknown - 1;
   EXPECT_NE(as_built[u0], 0.0);
   for (size_t u = 0; u < as_built.size(); u++)
      EXPECT_EQ(reversed[u], u == u0 ? -as_built[u] : as_built[u]) << u;
}

}   // namespace
