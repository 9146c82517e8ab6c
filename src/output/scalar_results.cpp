// output/scalar_results.cpp
// The field of a nodal potential is -sum V_i grad N_i; which vector an
// element shows (E, D, J or the heat flux) and its fifth value follow the
// run and the post switch through one small table.
#include "output/scalar_results.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "element/element.h"
#include "io/file_type.h"
#include "json/libZDLOJson.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/sparse_vector.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "source/time_function.h"
#include "system/scalar_load_vectors.h"
#include "utility/files.h"

namespace {

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const double *a) { return std::sqrt(dot(a, a)); }

// The node potentials of the step, one per node, while a post file is
// written; null otherwise (each is then formed where it is needed).
const double *node_potentials = nullptr;

double node_potential(const _NODE *node) {
   return node_potentials != nullptr ? node_potentials[node - nodes]
                                     : V_at_a_node_electro_static(node);
}

// -grad of the nodal potential at a local point, and the global position
// (only for a property in a cylindrical system); returns det J.
double minus_gradient(const _V_ELEMENT *element, const double local[3], double g[3],
                      double position[3], bool with_position) {
   const _V_ELEMENT_TYPE *type = element->type;
   double dN[MAX_V_ELEMENT_NODES][3], X[3][3], grads[MAX_V_ELEMENT_NODES][3];
   type->local_gradients_fn(local[0], local[1], local[2], dN);
   const double det = v_jacobian_openmp(element, local[0], local[1], local[2], dN, X);
   gradient_func_of_v_element(type->no_nodes, dN, X, grads);
   g[0] = g[1] = g[2] = 0.0;
   for (int i = 0; i < type->no_nodes; i++) {
      const double V = node_potential(element->nodes[i]);
      if (V == 0.0) continue;
      for (int c = 0; c < 3; c++) g[c] -= V * grads[i][c];
   }
   position[0] = position[1] = position[2] = 0.0;
   if (with_position) {
      V_ELEMENT_SHAPE_FUNCTION scratch;
      global_position_in_v_element_struct(element, local[0], local[1], local[2], position, &scratch);
   }
   return det;
}

// P g for the element's property P (zero without one).
void apply_property(const _LinearProperty *P, const double g[3], const double position[3],
                    double out[3]) {
   if (P == nullptr) {
      out[0] = out[1] = out[2] = 0.0;
      return;
   }
   tensor_vector(P, g, position, out);
}

bool cylindrical(const _LinearProperty *P) { return P != nullptr && P->cylindrical == 1; }

// The vector shown and the energy or heat density at a local point.
struct _POINT_FIELD {
   double shown[3];
   double density;
};

enum SCALAR_RUN { ELECTROSTATIC_D, ELECTROSTATIC_E, CONDUCTION_J, HEAT_FLUX };

SCALAR_RUN scalar_run() {
   if (calculation.heat_conduction != 0) return HEAT_FLUX;
   if (calculation.static_type == 2) return CONDUCTION_J;
   return post_file_out.E == 2 ? ELECTROSTATIC_E : ELECTROSTATIC_D;
}

// What the points of one element share while a post file is written: its
// property and, in Cartesian coordinates with a property that does not
// turn with the point, its node coordinates and potentials, read once for
// all its points. The gathered path makes the same operations as
// minus_gradient in the same order (v_jacobian_of_coordinates is
// v_jacobian bit for bit under the Cartesian metric), so the file is the
// same; it only reads less.
struct _ELEMENT_FIELD {
   const _V_ELEMENT      *element;
   const _LinearProperty *P;
   bool                   gathered;
   double                 xyz[MAX_V_ELEMENT_NODES][3];
   double                 V[MAX_V_ELEMENT_NODES];
};

void read_element_field(const _V_ELEMENT *element, _ELEMENT_FIELD *e) {
   e->element = element;
   e->P = scalar_property_of(element);
   e->gathered = !cylindrical(e->P) && metric_matrix == metric_matrix_in_Cartecian;
   if (!e->gathered) return;
   for (int i = 0; i < element->type->no_nodes; i++) {
      const _NODE *node = element->nodes[i];
      e->xyz[i][0] = node->x, e->xyz[i][1] = node->y, e->xyz[i][2] = node->z;
      e->V[i] = node_potential(node);
   }
}

bool finite_field(const _ELEMENT_FIELD &e) {
   double all = 0.0;   // inf or NaN in any term makes the sum NaN
   for (int i = 0; i < e.element->type->no_nodes; i++)
      all += 0.0 * (e.xyz[i][0] + e.xyz[i][1] + e.xyz[i][2] + e.V[i]);
   return all == 0.0;
}

// The local gradients of a kind at its centre and at its nodes, made once
// per kind (the kinds of a mesh are few).
// At a node of a hexahedron only the node and its three neighbours along
// the edges have a local gradient: `active` lists, per node point, the
// nodes whose gradient there is not zero.
struct _KIND_POINTS {
   const _V_ELEMENT_TYPE *type;
   V_LOCAL_GRADIENTS      function;
   double                 at_centre[MAX_V_ELEMENT_NODES][3];
   double                 at_nodes[MAX_V_ELEMENT_NODES][MAX_V_ELEMENT_NODES][3];
   int                    no_active[MAX_V_ELEMENT_NODES];
   int                    active[MAX_V_ELEMENT_NODES][MAX_V_ELEMENT_NODES];
   double                 active_at_nodes[MAX_V_ELEMENT_NODES][MAX_V_ELEMENT_NODES][3];
};

void list_active_nodes(_KIND_POINTS *k) {
   const int m = k->type->no_nodes;
   for (int i = 0; i < m; i++) {
      int &n = k->no_active[i];
      n = 0;
      for (int j = 0; j < m; j++) {
         const double *d = k->at_nodes[i][j];
         if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) continue;
         for (int c = 0; c < 3; c++) k->active_at_nodes[i][n][c] = d[c];
         k->active[i][n++] = j;
      }
   }
}

const _KIND_POINTS &kind_points(const _V_ELEMENT_TYPE *type) {
   static std::vector<std::unique_ptr<_KIND_POINTS>> made;
   for (const auto &k : made)
      if (k->type == type && k->function == type->local_gradients_fn) return *k;
   auto k = std::make_unique<_KIND_POINTS>();
   k->type = type, k->function = type->local_gradients_fn;
   const double *c = type->center;
   type->local_gradients_fn(c[0], c[1], c[2], k->at_centre);
   for (int i = 0; i < type->no_nodes; i++) {
      const double *p = type->node_local_coordinates[i];
      type->local_gradients_fn(p[0], p[1], p[2], k->at_nodes[i]);
   }
   list_active_nodes(k.get());
   made.push_back(std::move(k));
   return *made.back();
}

// -grad of the potential at a point of a gathered element, from the local
// gradients there.
void gathered_minus_gradient(const _ELEMENT_FIELD &e, const double (*dN)[3], double g[3]) {
   const int m = e.element->type->no_nodes;
   double    X[3][3], grads[MAX_V_ELEMENT_NODES][3];
   v_jacobian_of_coordinates(m, e.xyz, dN, X);
   gradient_func_of_v_element(m, dN, X, grads);
   g[0] = g[1] = g[2] = 0.0;
   for (int i = 0; i < m; i++) {
      const double V = e.V[i];
      if (V == 0.0) continue;
      for (int c = 0; c < 3; c++) g[c] -= V * grads[i][c];
   }
}

bool all_finite(const double X[3][3]) {
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
         if (!std::isfinite(X[a][b])) return false;
   return true;
}

// The same at node point i of the kind, over its active nodes alone, in
// their order. A node left out adds only exact zeros to the Jacobian, the
// gradients and g (never changing a sum: none of them becomes -0), so the
// result is the full one bit for bit while the coordinates, potentials
// (finite) and the inverse are finite; otherwise the full sums are made.
void node_point_minus_gradient(const _ELEMENT_FIELD &e, bool finite, const _KIND_POINTS &kind,
                               int i, double g[3]) {
   const double(*dN)[3] = kind.at_nodes[i];
   const int n = kind.no_active[i];
   if (!finite) return gathered_minus_gradient(e, dN, g);
   double xyz[MAX_V_ELEMENT_NODES][3], V[MAX_V_ELEMENT_NODES];
   for (int k = 0; k < n; k++) {
      const int j = kind.active[i][k];
      for (int c = 0; c < 3; c++) xyz[k][c] = e.xyz[j][c];
      V[k] = e.V[j];
   }
   const double(*dN_used)[3] = kind.active_at_nodes[i];
   double X[3][3], grads[MAX_V_ELEMENT_NODES][3];
   v_jacobian_of_coordinates(n, xyz, dN_used, X);
   if (!all_finite(X)) return gathered_minus_gradient(e, dN, g);
   gradient_func_of_v_element(n, dN_used, X, grads);
   g[0] = g[1] = g[2] = 0.0;
   for (int k = 0; k < n; k++) {
      if (V[k] == 0.0) continue;
      for (int c = 0; c < 3; c++) g[c] -= V[k] * grads[k][c];
   }
}

// The field of -grad g at a point (position: only for a cylindrical
// property).
_POINT_FIELD field_of(const _ELEMENT_FIELD &e, const double g[3], const double position[3],
                      SCALAR_RUN run) {
   double flux[3];
   apply_property(e.P, g, position, flux);   // D, J or the heat flux
   _POINT_FIELD f;
   const double *shown = run == ELECTROSTATIC_E ? g : flux;
   for (int c = 0; c < 3; c++) f.shown[c] = shown[c];
   f.density = run == CONDUCTION_J ? dot(flux, g) : 0.5 * dot(flux, g);
   return f;
}

// The field at a local point whose local gradients are dN.
_POINT_FIELD field_at(const _ELEMENT_FIELD &e, const double local[3], const double (*dN)[3],
                      SCALAR_RUN run) {
   double g[3], position[3] = {0.0, 0.0, 0.0};
   if (e.gathered) gathered_minus_gradient(e, dN, g);
   else minus_gradient(e.element, local, g, position, cylindrical(e.P));
   return field_of(e, g, position, run);
}

// The vector shown at node point i of the element's kind (the node values
// have no density; E needs no property).
void shown_at_node(const _ELEMENT_FIELD &e, bool finite, const _KIND_POINTS &kind, int i,
                   SCALAR_RUN run, double shown[3]) {
   double g[3], position[3] = {0.0, 0.0, 0.0};
   if (e.gathered) node_point_minus_gradient(e, finite, kind, i, g);
   else minus_gradient(e.element, kind.type->node_local_coordinates[i], g, position, cylindrical(e.P));
   if (run != ELECTROSTATIC_E) return apply_property(e.P, g, position, shown);
   for (int c = 0; c < 3; c++) shown[c] = g[c];
}

// Records gathered before they are written in one piece.
const size_t RECORDS_PER_WRITE = 16384;

bool written(const _V_ELEMENT &element) {
   return element.material != nullptr && (element.material->flags & MAT_POST_OUTPUT) != 0;
}

// Element values at the kind's centre: the vector, its length and (not in
// heat runs) the density.
void write_element_values(FILE *file, SCALAR_RUN run, int no_values) {
   _ELEMENT_FIELD field;
   _VALUE_RECORDS records;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT &element = v_elements[e];
      if (!written(element)) continue;
      read_element_field(&element, &field);
      const _POINT_FIELD f =
          field_at(field, element.type->center, kind_points(element.type).at_centre, run);
      double values[5] = {f.shown[0], f.shown[1], f.shown[2], norm(f.shown), f.density};
      value_records_add(&records, element.number, no_values, values, element.type->no_nodes);
      if (records.numbers.size() >= RECORDS_PER_WRITE) value_records_write(file, &records);
   }
   value_records_write(file, &records);
}

// Node values: the mean of the element vectors at the node over its
// written elements, its length, and the node potential (temperature).
void write_node_values(FILE *file, SCALAR_RUN run) {
   std::vector<double> sums(3 * (size_t)no_nodes, 0.0);
   std::vector<int>    counts((size_t)no_nodes, 0);
   _ELEMENT_FIELD      field;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT &element = v_elements[e];
      if (!written(element)) continue;
      read_element_field(&element, &field);
      const _KIND_POINTS &kind = kind_points(element.type);
      const bool          finite = field.gathered && finite_field(field);
      for (int i = 0; i < element.type->no_nodes; i++) {
         double shown[3];
         shown_at_node(field, finite, kind, i, run, shown);
         const size_t at = (size_t)(element.nodes[i] - nodes);
         for (int c = 0; c < 3; c++) sums[3 * at + c] += shown[c];
         counts[at]++;
      }
   }
   _VALUE_RECORDS records;
   records.nodes = true;
   for (int k = 0; k < no_nodes; k++) {
      if (counts[(size_t)k] == 0) continue;
      double values[5];
      for (int c = 0; c < 3; c++) values[c] = sums[3 * (size_t)k + c] / counts[(size_t)k];
      values[3] = norm(values);
      values[4] = node_potential(&nodes[k]);
      value_records_add(&records, nodes[k].number, 5, values);
      if (records.numbers.size() >= RECORDS_PER_WRITE) value_records_write(file, &records);
   }
   value_records_write(file, &records);
}

struct _POST_LAYOUT {
   int         no_element_values;
   int         step_code, element_code, node_code;
   const char *element_title, *node_title, *tag;
   int         tag_code, vector_kind;
};

const _POST_LAYOUT electric_layout = {5,   17, 17, 18, "ELEMENT - EX, EY, EZ, |E|",
                                      "NODE - EX, EY, EZ, |E|, PHI", "ELEC", 170, 2};
const _POST_LAYOUT heat_layout = {4,   13, 21, 22, "ELEMENT - QX, QY, QZ, |Q|",
                                  "NODE - QX, QY, QZ, |Q|, PHI", "TEMP", 210, 0};

void write_post_step(FILE *file, int step, double time, const _POST_LAYOUT &layout) {
   const _FILE_TYPE &w = output_file_type;
   const SCALAR_RUN  run = scalar_run();
   std::vector<double> V((size_t)no_nodes + 1);
   for (int k = 0; k < no_nodes; k++) V[(size_t)k] = V_at_a_node_electro_static(&nodes[k]);
   node_potentials = V.data();
   w.set_stored_area(no_v_elements, layout.no_element_values, no_nodes, 5, post_file_out.ELEM_OUT,
                     post_file_out.NODE_OUT);
   w.write_step(file, step, layout.step_code, time);
   if (post_file_out.ELEM_OUT != 0) {
      w.write_eval_header(file, step, layout.element_code, time, layout.element_title,
                          layout.no_element_values);
      write_element_values(file, run, layout.no_element_values);
      w.write_terminator2(file);
   }
   if (post_file_out.NODE_OUT != 0) {
      w.write_nval_header(file, step, layout.node_code, time, layout.node_title, 5);
      write_node_values(file, run);
      w.write_terminator2(file);
   }
   w.post_data_output(file, step, layout.tag, layout.tag_code, layout.vector_kind, time);
   fflush(file);
   node_potentials = nullptr;
}

// ---- the electrode table ---------------------------------------------------------

const _VARIABLE *electrode_variable(const _FIELD_SOURCE &source) {
   const _POTENTIAL *p = electrode_of(&source)->potential;
   return p != nullptr && p->no_variables > 0 ? &p->variables[0] : nullptr;
}

// The charge per unit area of a floating electrostatic electrode counts
// over its area.
double floating_value(const _FIELD_SOURCE &source, double time) {
   _ELECTRODE  *electrode = electrode_of(&source);
   const double value =
       time_function(time, static_cast<const _TIME_EVOLUTION *>(source.time_evolution), 0);
   return calculation.static_type == 1 && electrode->unit_type == 1
              ? value * electrode_area(electrode)
              : value;
}

}  // namespace

void E_in_a_v_element_electro_static(const _V_ELEMENT *element, const double local[3],
                                     double E[3]) {
   double position[3];
   minus_gradient(element, local, E, position, false);
}

void current_density_electro_static(const _V_ELEMENT *element, double u, double v, double w,
                                    double J[3], double *q) {
   const double           local[3] = {u, v, w};
   const _LinearProperty *sigma = scalar_property_of(element);
   double                 E[3], position[3];
   minus_gradient(element, local, E, position, cylindrical(sigma));
   apply_property(sigma, E, position, J);
   *q = dot(J, E);
}

double Q_average_in_elements_electro_static(double *element_heat, double *material_heat) {
   for (int e = 0; e < no_v_elements; e++) element_heat[e] = 0.0;
   for (int m = 0; m < no_mat_properties; m++) material_heat[m] = 0.0;
   double total = 0.0;
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT      *element = &v_elements[e];
      const _LinearProperty *sigma = scalar_property_of(element);
      if (sigma == nullptr) continue;
      const GAUSSN *gauss = *element->type->gauss;
      for (int g = 0; g < gauss->no_points; g++) {
         const double local[3] = {gauss->p[0][g], gauss->p[1][g], gauss->p[2][g]};
         double       E[3], J[3], position[3];
         const double det = minus_gradient(element, local, E, position, cylindrical(sigma));
         apply_property(sigma, E, position, J);
         const double heat = dot(J, E) * det * gauss->w[g];
         element_heat[e] += heat;
         material_heat[element->material - mat_properties] += heat;
         total += heat;
      }
   }
   return total;
}

namespace {

// The charge loads at the given-potential nodes at the time: the row of
// the system holds them beside the electrode's own charge.
void subtract_charge_loads(double time, std::vector<double> *charges) {
   std::vector<double> unit(charges->size());
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE &source = field_sources.data[k];
      const bool charge_electrode = source.source_type == EPOTSUF_SOURCE &&
                                    electrode_of(&source)->pot_or_charge == 0 &&
                                    electrode_variable(source) == nullptr;
      if (source.source_type != EPOTVOL_SOURCE && !charge_electrode) continue;
      const double value =
          time_function(time, static_cast<const _TIME_EVOLUTION *>(source.time_evolution), 0);
      if (value == 0.0) continue;
      std::fill(unit.begin(), unit.end(), 0.0);
      add_charge_loads_at_given_potentials(&source, unit.data());
      for (size_t i = 0; i < unit.size(); i++) (*charges)[i] -= value * unit[i];
   }
}

}  // namespace

void print_electro_static_result(double time, double *x) {
   const int G = no_given_potentials;
   const double *M = field_sources.given_potential_matrix;
   std::vector<double> charges((size_t)G, 0.0);
   for (int i = 0; i < G && M != nullptr; i++)
      for (int j = 0; j < G; j++) charges[(size_t)i] += M[i * G + j] * given_potentials[j];
   if (calculation.static_type == 1) subtract_charge_loads(time, &charges);
   FILE *out = ffile_print_out->stream;
   const bool conduction = calculation.static_type == 2;
   fputs("***  Sources   *********************************************************\n", out);
   fputs(conduction ? "       ID No.      Potential(V)         Current(A) \n"
                    : "       ID No.      Potential(V)         Charge(C) \n",
         out);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      if (source.source_type != EPOTSUF_SOURCE) continue;
      const _VARIABLE *v = electrode_variable(source);
      if (v == nullptr) continue;   // a charge electrode inside the mesh
      double potential, value;
      if (v->type == PHI_NODE_GIVEN) {
         _ELECTRODE *electrode = electrode_of(&source);
         const double coupled = source.load_vector != nullptr
                                    ? dot_product_between_sparse_vector_and_vector(source.load_vector, x)
                                    : 0.0;
         electrode->charge = charges[(size_t)v->unknown - 1] - coupled;
         potential = given_potentials[v->unknown - 1];
         value = electrode->charge;
      } else {
         potential = x[v->unknown - 1];
         value = floating_value(source, time);
      }
      fprintf(out, "       %5d       %13.5e      %13.5e\n", source.series_no, potential, value);
      _addZDLOJson_TagTag2ID("SOURCES", "POTENTIAL", source.series_no, potential);
      _addZDLOJson_TagTag2ID("SOURCES", conduction ? "CURRENT" : "CHARGE", source.series_no, value);
   }
   fputs("\n\n", out);
}

void output_electric_file_electro_static(FILE *file, int step, double time) {
   write_post_step(file, step, time, electric_layout);
}

void output_heat_file_thermal_static(FILE *file, int step, double time) {
   write_post_step(file, step, time, heat_layout);
}
