// matrix/non_linear_fixture.h
// What the non-linear element and assembly tests share: iron of a B-H curve
// whose property offers the Newton or the fixed-point operations, the
// non-linear settings and evaluation place held for the test, and elements
// whose edges map onto unknowns the test owns, read from a solution vector
// the test fills.
#ifndef ZENDREL_TESTS_MATRIX_NON_LINEAR_FIXTURE_H
#define ZENDREL_TESTS_MATRIX_NON_LINEAR_FIXTURE_H

#include <memory>
#include <random>
#include <vector>

#include "element/element_test_support.h"
#include "material/curve_fixture.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"

// The settings of the iteration and the evaluation place, restored after.
struct NON_LINEAR_SETTINGS {
   _NON_LINEAR_ITERATION  settings{};
   _NON_LINEAR_ITERATION *saved = non_linear_iteration;
   int                    saved_points = use_mat_property_at_gauss_points;
   double                *saved_solution = solution;
   NON_LINEAR_SETTINGS(int method, int mat_points) {
      settings.RELAXATION = 1.0;
      settings.NON_LINEAR_METHOD = method;
      non_linear_iteration = &settings;
      use_mat_property_at_gauss_points = mat_points;
   }
   ~NON_LINEAR_SETTINGS() {
      non_linear_iteration = saved;
      use_mat_property_at_gauss_points = saved_points;
      solution = saved_solution;
   }
};

// Iron of the curve; the property is made under the given method, which
// decides whether it offers H_and_dHdB or H_and_nu.
struct IRON {
   std::unique_ptr<TEST_CURVE> curve;
   _MagneticProperty          *property = nullptr;
   _MAT_PROPERTY               material{};
   IRON(TEST_CURVE *c, int method) : curve(c) {
      _NON_LINEAR_ITERATION  settings{};
      _NON_LINEAR_ITERATION *saved = non_linear_iteration;
      settings.NON_LINEAR_METHOD = method;
      non_linear_iteration = &settings;
      property = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
      non_linear_iteration = saved;
      static_cast<IsotropicNonlinear *>(property->parameter)->curve = &curve->curve;
      material.id = 1;
      material.magnetic_property = property;
   }
   ~IRON() {
      FREE(&property->parameter, "IsotropicNonlinear");
      FREE(&property, "MagneticProperty");
   }
   IRON(const IRON &) = delete;
   IRON &operator=(const IRON &) = delete;
};

// One map of given terms per edge, owned here.
struct EDGE_MAPS {
   std::vector<std::vector<_VARIABLE>> terms;
   std::vector<_POTENTIAL>             maps;
   std::vector<_EDGE>                  edges;
   std::vector<_EDGE *>                pointers;
   explicit EDGE_MAPS(const std::vector<std::vector<_VARIABLE>> &t)
       : terms(t), maps(t.size()), edges(t.size()), pointers(t.size()) {
      for (size_t k = 0; k < t.size(); k++) {
         maps[k] = _POTENTIAL{};
         maps[k].no_variables = (int)terms[k].size();
         maps[k].variables = terms[k].data();
         edges[k] = _EDGE{};
         edges[k].potential = &maps[k];
         pointers[k] = &edges[k];
      }
   }
};

// An element of the kind whose edge k is unknown first + k (coefficient 1),
// with the given direction bits.
struct MAPPED_ELEMENT : TEST_ELEMENT {
   EDGE_MAPS maps;
   static std::vector<std::vector<_VARIABLE>> one_term_each(int n, int first) {
      std::vector<std::vector<_VARIABLE>> t(n);
      for (int k = 0; k < n; k++) t[k] = {_VARIABLE{1.0, first + k, A_EDGE}};
      return t;
   }
   MAPPED_ELEMENT(_V_ELEMENT_TYPE *type, const AFFINE_MAP &map, _MAT_PROPERTY *material,
                  uint64_t directions, int first_unknown = 1, double distortion = 0.0)
       : MAPPED_ELEMENT(type, map, material, directions,
                        one_term_each(type->no_edges, first_unknown), distortion) {}
   // With the given terms of every edge.
   MAPPED_ELEMENT(_V_ELEMENT_TYPE *type, const AFFINE_MAP &map, _MAT_PROPERTY *material,
                  uint64_t directions, const std::vector<std::vector<_VARIABLE>> &terms,
                  double distortion = 0.0)
       : TEST_ELEMENT(type, map, distortion), maps(terms) {
      element.material = material;
      element.edges = maps.pointers.data();
      element.directions = directions;
   }
};

// Edge values of A = B0 x r / 2 plus a relative random part, signed for the
// element's directions so that the element sees the local integrals.
inline std::vector<double> field_values(const _V_ELEMENT &element, const double B0[3],
                                        double noise, unsigned seed) {
   const int           n = element.type->no_edges;
   std::vector<double> local(n), x(n);
   static const double *field;
   field = B0;
   linear_edge_integrals(element, [](const double r[3], double A[3]) {
      A[0] = (field[1] * r[2] - field[2] * r[1]) / 2;
      A[1] = (field[2] * r[0] - field[0] * r[2]) / 2;
      A[2] = (field[0] * r[1] - field[1] * r[0]) / 2;
   }, local.data());
   std::mt19937                           random(seed);
   std::uniform_real_distribution<double> unit(-1.0, 1.0);
   double                                 scale = 0.0;
   for (double v : local) scale = std::max(scale, std::fabs(v));
   for (int k = 0; k < n; k++) {
      const double value = local[k] + noise * scale * unit(random);
      x[k] = (element.directions >> k & 1) ? value : -value;
   }
   return x;
}

#endif
