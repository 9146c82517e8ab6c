// mesh/metric.cpp
// The cylindrical metric hook. Each node's angle is taken on its own, with
// no unwrapping across pi: elements of the axisymmetric extrusions never
// straddle the negative x axis.
#include "mesh/metric.h"

#include <cmath>

#include "element/element.h"
#include "mesh/meshed_model.h"

int cylindrical_metric = 0;

void cylindrical_metric_matrix(const _V_ELEMENT *element, double xi, double eta, double zeta,
                               const double (*dN)[3], double J[9]) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int n = type->no_nodes;
   for (int i = 0; i < n; i++)
      if (node_on_axis(element->nodes[i])) {
         metric_matrix_in_Cartecian(element, xi, eta, zeta, dN, J);
         return;
      }
   double N[MAX_V_ELEMENT_NODES];
   type->nodal_shape_functions_fn(xi, eta, zeta, N);
   double ds[3] = {0, 0, 0}, dtheta[3] = {0, 0, 0}, dz[3] = {0, 0, 0};
   double theta = 0.0, s = 0.0;
   // The angles are taken on one branch, within half a turn of the first
   // node's: an element across the negative x axis would otherwise see its
   // angle jump by a whole turn between its nodes.
   const double theta_0 = std::atan2(element->nodes[0]->y, element->nodes[0]->x);
   for (int i = 0; i < n; i++) {
      const _NODE *p = element->nodes[i];
      double theta_i = std::atan2(p->y, p->x);
      if (theta_i - theta_0 > M_PI) theta_i -= 2.0 * M_PI;
      else if (theta_i - theta_0 < -M_PI) theta_i += 2.0 * M_PI;
      const double s_i = (p->x * p->x + p->y * p->y) / 2.0;
      for (int q = 0; q < 3; q++) {
         ds[q] += dN[i][q] * s_i;
         dtheta[q] += dN[i][q] * theta_i;
         dz[q] += dN[i][q] * p->z;
      }
      theta += N[i] * theta_i;
      s += N[i] * s_i;
   }
   const double r = std::sqrt(2.0 * s), c = std::cos(theta), sn = std::sin(theta);
   for (int q = 0; q < 3; q++) {
      J[q] = c / r * ds[q] - r * sn * dtheta[q];
      J[3 + q] = sn / r * ds[q] + r * c * dtheta[q];
      J[6 + q] = dz[q];
   }
}

void set_cylindrical_metric_matrix() {
   cylindrical_metric = 1;
   metric_matrix = cylindrical_metric_matrix;
}
