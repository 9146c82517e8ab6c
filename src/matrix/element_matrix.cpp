// matrix/element_matrix.cpp
// The linear element matrices of volume elements: h, c, e and hi of the
// edge formulation, and the nodal gradient matrices (plain, with a tensor,
// and the reduced-region matrix of the scalar potential), with the volume
// check. Every routine keeps its geometry on its own stack and writes only
// its arguments and the element's volume, so a parallel element loop may
// call them; the products with the material constants go through the same
// point kernel as the conductance matrix of mesh/, which makes c equal to
// that matrix bit for bit. The surface matrix lives in
// element_matrix_surface.cpp.
#include "matrix/element_matrix.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "material/t_depend_sigma.h"
#include "mesh/conductance_matrix.h"
#include "mesh/field_values.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "utility/exit.h"

// ---- the Gauss loop ----------------------------------------------------------

// The geometry of one Gauss point as every integrand here needs it.
struct _GAUSS_POINT_GEOMETRY {
   double u, v, w;
   double dN[MAX_V_ELEMENT_NODES][3];   // local gradients of the nodal functions
   double X[3][3];                      // inverse Jacobian
   double weight;                       // det(J) times the rule's weight
   double position[3];                  // global, only when asked for; else 0
};

// Calls at_point at every point of the kind's rule; returns the volume.
template <typename AT_POINT>
static double integrate_over_gauss_points(const _V_ELEMENT *element, bool with_position,
                                          AT_POINT at_point) {
   const _V_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *gauss = *type->gauss;
   double                 volume = 0.0;
   _GAUSS_POINT_GEOMETRY  p;
   p.position[0] = p.position[1] = p.position[2] = 0.0;
   for (int g = 0; g < gauss->no_points; g++) {
      p.u = gauss->p[0][g], p.v = gauss->p[1][g], p.w = gauss->p[2][g];
      type->local_gradients_fn(p.u, p.v, p.w, p.dN);
      p.weight = v_jacobian_openmp(element, p.u, p.v, p.w, p.dN, p.X) * gauss->w[g];
      volume += p.weight;
      if (with_position) {
         V_ELEMENT_SHAPE_FUNCTION scratch;
         global_position_in_v_element_struct(element, p.u, p.v, p.w, p.position, &scratch);
      }
      at_point(p);
   }
   return volume;
}

// ---- the volume check --------------------------------------------------------

// The centre written by the mesh set-up; an element made without one is
// reported at the image of its kind's centre.
static void element_centre(const _V_ELEMENT *element, double out[3]) {
   if (element->center != nullptr) {
      for (int c = 0; c < 3; c++) out[c] = element->center[c];
      return;
   }
   V_ELEMENT_SHAPE_FUNCTION scratch;
   const double *local = element->type->center;
   global_position_in_v_element_struct(element, local[0], local[1], local[2], out, &scratch);
}

static std::string node_list(const _V_ELEMENT *element) {
   std::string text = " Node IDs =";
   for (int i = 0; i < element->type->no_nodes; i++) {
      char number[32];
      snprintf(number, sizeof number, "   %d", element->nodes[i]->number);
      text += number;
   }
   return text + "\n";
}

// The reduced-region form names no centre, goes to standard error only and
// lists the nodes of a flat element too.
enum VOLUME_REPORT { REPORT_WITH_CENTRE, REPORT_ON_STDERR };

// Set only outside parallel regions; read by the element loops inside them.
static bool volume_reports_held = false;

void hold_volume_reports(bool held) { volume_reports_held = held; }

// Stores the volume; 1 when it is positive, otherwise the report (unless
// held) and 0.
static int accept_volume(_V_ELEMENT *element, double volume, VOLUME_REPORT how) {
   element->volume = volume;
   if (volume > 0.0) return 1;
   if (volume_reports_held) return 0;
   const char *sign = volume < 0.0 ? "negative" : "zero";
   const int   material_id = element->material->id;
   if (how == REPORT_ON_STDERR) {
      fprintf(stderr, "**** Volume of the element No. %d is %s in Material ID = %d. ****\n%s",
              element->number, sign, material_id, node_list(element).c_str());
      return 0;
   }
   double centre[3];
   element_centre(element, centre);
   error_message("**** Volume of the element No. %d:(%lf, %lf, %lf) is %s in Material ID = %d. "
                 "****\n%s",
                 element->number, centre[0], centre[1], centre[2], sign, material_id,
                 volume < 0.0 ? node_list(element).c_str() : "");
   return 0;
}

// ---- nodal gradient matrices -------------------------------------------------

static void clear(double *K, int n) {
   for (int k = 0; k < n; k++) K[k] = 0.0;
}

// The local gradients of a kind's nodal functions at the points of a rule
// are the same in every element: each thread tabulates them for the last
// few kinds and rules it met (the element loops run in many threads). A
// table is known by its kind, gradient function and the rule's points
// themselves, since a rule made anew may take a freed rule's address.
struct _POINT_GRADIENTS {
   double dN[MAX_V_ELEMENT_NODES][3];
};

struct _RULE_GRADIENTS {
   const _V_ELEMENT_TYPE        *type = nullptr;
   V_LOCAL_GRADIENTS             function = nullptr;   // the kind's, when tabulated
   std::vector<std::array<double, 3>> points;
   std::vector<_POINT_GRADIENTS> at;                   // per point
};

static bool same_rule(const _RULE_GRADIENTS &t, const GAUSSN *rule) {
   if ((int)t.points.size() != rule->no_points) return false;
   for (int g = 0; g < rule->no_points; g++)
      for (int d = 0; d < 3; d++)
         if (t.points[(size_t)g][(size_t)d] != rule->p[d][g]) return false;
   return true;
}

static const _POINT_GRADIENTS *rule_gradients(const _V_ELEMENT_TYPE *type, const GAUSSN *rule) {
   enum { ROOM = 4 };
   thread_local _RULE_GRADIENTS tables[ROOM];
   thread_local int             next = 0;
   for (_RULE_GRADIENTS &t : tables)
      if (t.type == type && t.function == type->local_gradients_fn && same_rule(t, rule))
         return t.at.data();
   _RULE_GRADIENTS &t = tables[next];
   next = (next + 1) % ROOM;
   t.type = type, t.function = type->local_gradients_fn;
   t.points.assign((size_t)rule->no_points, {});
   t.at.assign((size_t)rule->no_points, _POINT_GRADIENTS{});
   for (int g = 0; g < rule->no_points; g++) {
      for (int d = 0; d < 3; d++) t.points[(size_t)g][(size_t)d] = rule->p[d][g];
      type->local_gradients_fn(rule->p[0][g], rule->p[1][g], rule->p[2][g],
                               t.at[(size_t)g].dN);
   }
   return t.at.data();
}

// K_ij = integral grad N_j . (T grad N_i), T null for the identity; returns
// the volume. In Cartesian coordinates with a property that does not turn
// with the point, the nodes are read once and the local gradients come
// from the table: the same operations as the general loop, fewer of them.
static double nodal_gradient_matrix(const _V_ELEMENT *element, const _LinearProperty *T,
                                    double *K) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int m = type->no_nodes;
   clear(K, m * (m + 1) / 2);
   const bool cylindrical = T != nullptr && T->cylindrical == 1;
   if (cylindrical || metric_matrix != metric_matrix_in_Cartecian)
      return integrate_over_gauss_points(element, cylindrical, [&](const _GAUSS_POINT_GEOMETRY &p) {
         double gradients[MAX_V_ELEMENT_NODES][3];
         gradient_func_of_v_element(m, p.dN, p.X, gradients);
         add_property_products(tensor_vector, T, gradients, m, p.position, p.weight, K);
      });
   const GAUSSN *gauss = *type->gauss;
   const auto   *table = rule_gradients(type, gauss);
   double        coordinates[MAX_V_ELEMENT_NODES][3];
   for (int j = 0; j < m; j++) {
      const _NODE *node = element->nodes[j];
      coordinates[j][0] = node->x, coordinates[j][1] = node->y, coordinates[j][2] = node->z;
   }
   const double position[3] = {0.0, 0.0, 0.0};
   double       volume = 0.0;
   for (int g = 0; g < gauss->no_points; g++) {
      const double(*dN)[3] = table[g].dN;
      double X[3][3], gradients[MAX_V_ELEMENT_NODES][3];
      const double weight = v_jacobian_of_coordinates(m, coordinates, dN, X) * gauss->w[g];
      volume += weight;
      gradient_func_of_v_element(m, dN, X, gradients);
      add_property_products(tensor_vector, T, gradients, m, position, weight, K);
   }
   return volume;
}

void grad_grad_matrix(const _V_ELEMENT *element, double *K, double *volume) {
   *volume = nodal_gradient_matrix(element, nullptr, K);
}

void grad_grad_matrix_tensor(const _V_ELEMENT *element, const _LinearProperty *T, double *K,
                             double *volume) {
   *volume = nodal_gradient_matrix(element, T, K);
}

static void divide_by_minus_mu0(double *K, int n) {
   for (int k = 0; k < n; k++) K[k] /= -mu0;
}

int vematrix_in_Omega_region(_V_ELEMENT *element, double *K, int *n) {
   const int m = element->type->no_nodes;
   const double volume = nodal_gradient_matrix(element, nullptr, K);
   *n = m * (m + 1) / 2;
   divide_by_minus_mu0(K, *n);
   return accept_volume(element, volume, REPORT_ON_STDERR);
}

// The gradients of a 4-node tetrahedron are constant, so one evaluation at
// the local origin is exact there. Those of the 10-node kinds are not: one
// evaluation would give a matrix of rank 3, so they integrate over the rule.
int vematrix_in_Omega_region_tetra(_V_ELEMENT *element, double *K, int *n) {
   const _V_ELEMENT_TYPE *type = element->type;
   const int              m = type->no_nodes;
   *n = m * (m + 1) / 2;
   double volume;
   if (m > 4) {
      volume = nodal_gradient_matrix(element, nullptr, K);
   } else {
      double dN[MAX_V_ELEMENT_NODES][3], X[3][3], gradients[MAX_V_ELEMENT_NODES][3];
      type->local_gradients_fn(0.0, 0.0, 0.0, dN);
      volume = v_jacobian_openmp(element, 0.0, 0.0, 0.0, dN, X) / 6.0;
      gradient_func_of_v_element(m, dN, X, gradients);
      clear(K, *n);
      add_property_products(tensor_vector, nullptr, gradients, m, nullptr, volume, K);
   }
   divide_by_minus_mu0(K, *n);
   return accept_volume(element, volume, REPORT_WITH_CENTRE);
}

// ---- h, c, e and hi ----------------------------------------------------------

// What one element gets: a null constant means the matrix is not produced,
// except for h, whose permeability is null for a non-linear material (its
// matrices come from the non-linear assembly; here it gets zeros).
struct _PRODUCED {
   bool                   h, hi;
   const _LinearProperty *mu, *sigma, *eps;
   int                    no_edges, rows;   // rows of c and e
};

static const _LinearProperty *linear_permeability(const _MAT_PROPERTY *material) {
   const _MagneticProperty *p = material->magnetic_property;
   if (p == nullptr || p->type != MAGNETIC_LINEAR) return nullptr;
   return static_cast<const _LinearProperty *>(p->parameter);
}

// A conductor whose conductivity follows the temperature has a usable
// value only in an AC run of kind 1. A deforming conductor gets its c terms
// each step from the deformed mesh, so none here; the deformation record
// that would learn of it is not part of this build.
static const _LinearProperty *usable_conductivity(const _MAT_PROPERTY *material) {
   if (material->sigma == nullptr) return nullptr;
   if (calculation.AC == 0 && (material->flags2 & MAT_TEMPERATURE_MODE) != 0) return nullptr;
   if ((material->flags & MAT_DEFORMATION) == 2 << 6) return nullptr;
   return material->sigma;
}

static _PRODUCED what_is_produced(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *material = element->material;
   _PRODUCED            p;
   p.h = Direct_Current == 0;
   p.hi = calculation.AC == 2;
   p.mu = linear_permeability(material);
   p.sigma = usable_conductivity(material);
   p.eps = calculation.displacement_current || calculation.high_frequency ? material->eps
                                                                           : nullptr;
   p.no_edges = element->type->no_edges;
   p.rows = element_c_matrix_rows(element);
   return p;
}

static bool is_cylindrical(const _LinearProperty *property) {
   return property != nullptr && property->cylindrical == 1;
}

// Sets the length of a matrix and clears it; 0 when it is not produced.
static int start_matrix(bool produced, int rows, double *K) {
   const int n = produced ? rows * (rows + 1) / 2 : 0;
   clear(K, n);
   return n;
}

static void add_products_at(const _GAUSS_POINT_GEOMETRY &g, PROPERTY_PRODUCT product,
                            const _LinearProperty *property, const double (*f)[3], int rows,
                            double *K) {
   add_property_products(product, property, f, rows, g.position, g.weight, K);
}

int v_element_matrix(_V_ELEMENT *element, double *h, double *c, double *e, double *hi, int *nh,
                     int *nc, int *ne, int *nhi) {
   get_t_depend_sigma_at_a_temp(element);
   const _PRODUCED p = what_is_produced(element);
   *nh = start_matrix(p.h, p.no_edges, h);
   *nhi = start_matrix(p.hi, p.no_edges, hi);
   *nc = start_matrix(p.sigma != nullptr, p.rows, c);
   *ne = start_matrix(p.eps != nullptr, p.rows, e);
   const bool complex_mu = p.mu != nullptr && p.mu->kind == 2;
   const bool curl_terms = p.mu != nullptr && (p.h || (p.hi && complex_mu));
   const bool cylindrical =
       is_cylindrical(p.mu) || is_cylindrical(p.sigma) || is_cylindrical(p.eps);
   const _V_ELEMENT_TYPE *type = element->type;
   const double volume =
       integrate_over_gauss_points(element, cylindrical, [&](const _GAUSS_POINT_GEOMETRY &g) {
          double f[MAX_V_ELEMENT_EDGES + MAX_V_ELEMENT_NODES][3];
          if (curl_terms) {
             type->rotations_fn(g.u, g.v, g.w, g.X, f);
             if (p.h) add_products_at(g, inv_tensor_vector, p.mu, f, p.no_edges, h);
             if (p.hi && complex_mu)
                add_products_at(g, inv_tensor_vector_imaginary_part, p.mu, f, p.no_edges, hi);
          }
          if (p.sigma == nullptr && p.eps == nullptr) return;
          conductance_row_functions(element, g.u, g.v, g.w, g.dN, g.X, p.rows, f);
          if (p.sigma != nullptr) add_products_at(g, tensor_vector, p.sigma, f, p.rows, c);
          if (p.eps != nullptr) add_products_at(g, tensor_vector, p.eps, f, p.rows, e);
       });
   return accept_volume(element, volume, REPORT_WITH_CENTRE);
}

// ---- the isotropic curl-curl matrix and its load -----------------------------

// The permeability of a linear magnetic material; any other material is a
// caller's fault.
static const _LinearProperty *required_linear_permeability(const _V_ELEMENT *element) {
   const _LinearProperty *mu = linear_permeability(element->material);
   if (mu == nullptr) {
      error_message("*** Element %d is not of a linear magnetic material. Job stops.\n",
                    element->number);
      EXIT(1);
   }
   return mu;
}

void isotropic_linear_element_h_matrix(const _V_ELEMENT *element, double *K, int *count) {
   const _LinearProperty *mu = required_linear_permeability(element);
   const _V_ELEMENT_TYPE *type = element->type;
   const int              e = type->no_edges;
   *count = start_matrix(true, e, K);
   integrate_over_gauss_points(element, is_cylindrical(mu), [&](const _GAUSS_POINT_GEOMETRY &p) {
      double curls[MAX_V_ELEMENT_EDGES][3];
      type->rotations_fn(p.u, p.v, p.w, p.X, curls);
      add_property_products(inv_tensor_vector, mu, curls, e, p.position, p.weight, K);
   });
}

void isotropic_linear_element_load(const _V_ELEMENT *element, double *f) {
   const _LinearProperty *mu = required_linear_permeability(element);
   const _V_ELEMENT_TYPE *type = element->type;
   const int              e = type->no_edges;
   double                 a[MAX_V_ELEMENT_EDGES];
   for (int k = 0; k < e; k++) {
      const double value = element->edges == nullptr ? 0.0 : A_on_an_edge(0, element->edges[k]);
      a[k] = edge_direction(element, k) ? value : -value;
   }
   clear(f, e);
   integrate_over_gauss_points(element, is_cylindrical(mu), [&](const _GAUSS_POINT_GEOMETRY &p) {
      double curls[MAX_V_ELEMENT_EDGES][3], B[3] = {0.0, 0.0, 0.0}, H[3];
      type->rotations_fn(p.u, p.v, p.w, p.X, curls);
      for (int k = 0; k < e; k++)
         for (int c = 0; c < 3; c++) B[c] += a[k] * curls[k][c];
      inv_tensor_vector(mu, B, p.position, H);
      for (int j = 0; j < e; j++)
         f[j] += (curls[j][0] * H[0] + curls[j][1] * H[1] + curls[j][2] * H[2]) * p.weight;
   });
}

// ---- the scalar-potential runs -----------------------------------------------

// The property of the run's scalar equation: the conductivity in current
// conduction, else the eps slot (the permittivity, or the thermal
// conductivity of a heat run); null when the material has none. A value
// that follows the temperature is set for the element first.
const _LinearProperty *scalar_property_of(const _V_ELEMENT *element) {
   const _MAT_PROPERTY *material = element->material;
   if ((material->flags2 & MAT_TEMPERATURE_MODE) != 0) get_t_depend_sigma_at_a_temp(element);
   return calculation.static_type == 2 ? material->sigma : material->eps;
}

static bool real_scalar(const _LinearProperty *P) {
   return P != nullptr && P->anisotropy == 0 && P->kind == 1;
}

// K_ij = integral grad N_j . (P grad N_i); all zero without P. A real
// scalar P (the common case) multiplies the plain gradient products.
static int scalar_element_matrix(_V_ELEMENT *element, double *K, int *count) {
   const int m = element->type->no_nodes;
   *count = m * (m + 1) / 2;
   const _LinearProperty *P = scalar_property_of(element);
   const double volume = nodal_gradient_matrix(element, real_scalar(P) ? nullptr : P, K);
   const double factor = P == nullptr ? 0.0 : real_scalar(P) ? P->value.real : 1.0;
   if (factor != 1.0)
      for (int k = 0; k < *count; k++) K[k] *= factor;
   return accept_volume(element, volume, REPORT_WITH_CENTRE);
}

int v_element_matrix_electro_static(_V_ELEMENT *element, double *K, double *, int *count) {
   return scalar_element_matrix(element, K, count);
}

int v_element_matrix_thermal_static(_V_ELEMENT *element, double *K, double *, int *count) {
   return scalar_element_matrix(element, K, count);
}

double heat_transfer_coefficient(int surface_mat_id) {
   double h = 0.0;
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != TEMPSUF_SOURCE) continue;
      const _THERMAL_SURFACE *surface = thermal_surface_of(&source);
      if (surface->type == HEAT_TRANSFER && surface->surface_mat_id == surface_mat_id)
         h += surface->transfer_coeff;
   }
   return h;
}

void boundary_element_matrix_thermal_static(_S_ELEMENT *element, double *K, int *count) {
   *count = 0;
   // Two transfer sources on one surface both take heat away: their
   // coefficients add.
   const double h = heat_transfer_coefficient(element->material_id);
   if (h == 0.0) return;
   const _S_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *gauss = *type->gauss;
   const int              n = type->no_nodes;
   *count = n * (n + 1) / 2;
   clear(K, *count);
   double area = 0.0;
   for (int g = 0; g < gauss->no_points; g++) {
      const double s = gauss->p[0][g], t = gauss->p[1][g];
      double N[MAX_S_NODES], dN[MAX_S_NODES][2];
      type->nodal_shape_functions_fn(s, t, N);
      type->local_gradients_fn(s, t, dN);
      const double weight = s_jacobian(element, s, t, dN) * gauss->w[g];
      area += weight;
      for (int i = 0; i < n; i++)
         for (int j = 0; j <= i; j++) K[i * (i + 1) / 2 + j] += N[i] * N[j] * h * weight;
   }
   element->area = area;
}
