// system/scalar_load_vectors.cpp
// Element loads of the scalar-potential runs, scattered into a dense work
// vector over the free unknowns and kept as its non-zero entries. Nodes held
// at 0 or at a given potential receive nothing.
#include "system/scalar_load_vectors.h"

#include <cstdio>
#include <unordered_map>

#include "element/element.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/scalar_assembly.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "source/source_load_vectors.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The value of the first entry of each listed element number.
std::unordered_map<int, double> first_values(const _LISTED_ELEMENTS *values) {
   std::unordered_map<int, double> first;
   // emplace leaves a key that is already present alone, so for entries (7, 2.0) and (7, 5.0)
   // element 7 keeps 2.0. That matches the forward scan of listed_value, and the whole-model
   // passes and the single-element loads must agree on it.
   for (int k = 0; k < values->no_elements; k++)
      first.emplace(values->entries[k].elem_id, values->entries[k].value);
   return first;
}

// Scans the list from the front on each call, which suits a request for one element; loops over
// the whole model build the map of first_values instead. A result of 0.0 means either not listed
// or listed with zero, and callers treat both as no load.
double listed_value(const _LISTED_ELEMENTS *values, int elem_id) {
   for (int k = 0; k < values->no_elements; k++)
      if (values->entries[k].elem_id == elem_id) return values->entries[k].value;
   return 0.0;
}

// values_i += integral N_i density over the element.
void add_volume_integral(const _V_ELEMENT *element, double density, double *values) {
   // The sums go on top of what values already holds, so the caller has to pass a cleared array or
   // one it means to add to.
   const _V_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *gauss = *type->gauss;
   for (int g = 0; g < gauss->no_points; g++) {
      const double u = gauss->p[0][g], v = gauss->p[1][g], w = gauss->p[2][g];
      double N[MAX_V_ELEMENT_NODES], dN[MAX_V_ELEMENT_NODES][3], X[3][3];
      type->nodal_shape_functions_fn(u, v, w, N);
      type->local_gradients_fn(u, v, w, dN);
      // The Jacobian takes the local gradients, so dN must be filled for this Gauss point first.
      // Weight is then the piece of real volume the point stands for; X is handed over for the
      // call and not read here.
      const double weight = v_jacobian_openmp(element, u, v, w, dN, X) * gauss->w[g];
      for (int i = 0; i < type->no_nodes; i++) values[i] += N[i] * density * weight;
   }
}

// values_i = integral N_i density over the surface element.
void surface_integral(const _S_ELEMENT *element, double density, double *values) {
   const _S_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *gauss = *type->gauss;
   // Unlike the volume integral, this one clears its output first, so a second call on the same
   // array replaces the result instead of adding to it.
   for (int i = 0; i < type->no_nodes; i++) values[i] = 0.0;
   for (int g = 0; g < gauss->no_points; g++) {
      const double s = gauss->p[0][g], t = gauss->p[1][g];
      double N[MAX_S_NODES], dN[MAX_S_NODES][2];
      type->nodal_shape_functions_fn(s, t, N);
      type->local_gradients_fn(s, t, dN);
      const double weight = s_jacobian(element, s, t, dN) * gauss->w[g];
      for (int i = 0; i < type->no_nodes; i++) values[i] += N[i] * density * weight;
   }
}

// A listed value per element (unit 0 for charges, 1 for heat) spreads over
// the element's volume; a density is used as it is.
double density_of(double value, bool per_element, const _V_ELEMENT *element) {
   // Dividing by the volume makes the element's total come out as listed: a value of 6 in a volume
   // of 2 gives density 3, and integrating 3 over that volume returns 6, shared among the nodes by
   // their shape functions. The volume must not be zero when per_element is set.
   return per_element ? value / element->volume : value;
}

void scatter(_NODE *const *nodes, int n, const double *values, double *work) {
   for (int i = 0; i < n; i++) {
      // A node may have no potential, or one made of several variables, each taking its share by
      // its coefficient. Unknowns count from 1: a nodal value of 4 with coefficient 0.5 on unknown
      // 3 adds 2 to work[2]. Variables of other kinds are passed over, which is how given
      // potentials stay out of the load.
      const _POTENTIAL *p = nodes[i]->potential;
      for (int k = 0; p != nullptr && k < p->no_variables; k++)
         if (p->variables[k].type == PHI_NODE)
            work[p->variables[k].unknown - 1] += p->variables[k].coefficient * values[i];
   }
}

// The two lists code their units the other way round: 0 marks a total per element for charges, 1
// does for heat. The test must therefore be picked by the kind of source, since swapping them
// would divide densities by the volume and leave totals undivided.
bool charge_per_element(const _LISTED_ELEMENTS *v) { return v->unit_type == 0; }
bool heat_per_element(const _LISTED_ELEMENTS *v) { return v->unit_type == 1; }

// The volume load of an EPOTVOL or HEATVOL source over every element.
SPARSE_VECTOR *volume_load_vector(const _FIELD_SOURCE &source, bool per_element, int n,
                                  double *work) {
   // The caller lends the same work array to one source after another, so without this clearing a
   // source would inherit the loads of the one before it.
   for (int u = 0; u < n; u++) work[u] = 0.0;
   const _LISTED_ELEMENTS *listed = listed_elements_of(&source);
   const std::unordered_map<int, double> first = first_values(listed);
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      // The list refers to elements by their number, not by their index e in v_elements.
      const auto        found = first.find(element->number);
      if (found == first.end() || found->second == 0.0) continue;
      // Must start at zero for each element, because the integral adds to it.
      double values[MAX_V_ELEMENT_NODES] = {};
      add_volume_integral(element, density_of(found->second, per_element, element), values);
      scatter(element->nodes, element->type->no_nodes, values, work);
   }
   return shrink_vector_to_sparse(n, work);
}

// The surface load of a source over its input surface elements.
template <typename ELEMENT_LOAD>
SPARSE_VECTOR *surface_load_vector(const _FIELD_SOURCE &source, ELEMENT_LOAD element_load, int n,
                                   double *work) {
   // Cleared for the same reason as in the volume case. The element buffer below needs no
   // clearing, because both loads passed in here set it before they test the surface.
   for (int u = 0; u < n; u++) work[u] = 0.0;
   for (int k = 0; k < no_input_s_elements; k++) {
      double values[MAX_S_NODES];
      const _S_ELEMENT *element = &input_s_elements[k];
      if (element_load(&source, element, values))
         scatter(element->nodes, element->type->no_nodes, values, work);
   }
   return shrink_vector_to_sparse(n, work);
}

// The same loads at the nodes held at given potentials: given[k - 1] per
// given potential k.
void scatter_to_given(_NODE *const *nodes, int n, const double *values, double *given) {
   for (int i = 0; i < n; i++) {
      // For this kind of variable the number counts given potentials, not free unknowns, so the
      // target array is indexed differently from work. Nothing is cleared here, and contributions
      // of several elements and sources add up in given.
      const _POTENTIAL *p = nodes[i]->potential;
      for (int k = 0; p != nullptr && k < p->no_variables; k++)
         if (p->variables[k].type == PHI_NODE_GIVEN)
            given[p->variables[k].unknown - 1] += p->variables[k].coefficient * values[i];
   }
}

void set_load_vector(_FIELD_SOURCE *source, SPARSE_VECTOR *vector) {
   // The source owns its vector, so the old one is released before the pointer is replaced. The
   // new vector is built as an argument, before this release.
   free_sparse_vector(source->load_vector);
   source->load_vector = vector;
}

// At least one entry is requested, so a model without free unknowns still gets a valid array to
// hand around and free.
double *work_vector(int n) { return real_allocate((unsigned long)(n > 0 ? n : 1), "work"); }

}  // namespace

// The load of a listed element: its value, per element or per volume as
// the source's unit says, integrated over the element; 0 when not listed.
static int listed_volume_load(const _FIELD_SOURCE *source, const _V_ELEMENT *element,
                              double *values, bool (*per_element)(const _LISTED_ELEMENTS *)) {
   const _LISTED_ELEMENTS *listed = listed_elements_of(source);
   const double value = listed_value(listed, element->number);
   // Returns before the integral, so values keeps what the caller had in it; a listed zero takes
   // this path as well.
   if (value == 0.0) return 0;
   add_volume_integral(element, density_of(value, per_element(listed), element), values);
   return 1;
}

int element_load_by_electric_charge_volume_type(const _FIELD_SOURCE *source,
                                                const _V_ELEMENT *element, double *values) {
   return listed_volume_load(source, element, values, charge_per_element);
}

int element_load_by_heat_input_type(const _FIELD_SOURCE *source, const _V_ELEMENT *element,
                                    double *values) {
   return listed_volume_load(source, element, values, heat_per_element);
}

int element_load_by_electric_surface_type(const _FIELD_SOURCE *source, const _S_ELEMENT *element,
                                          double *values) {
   const _ELECTRODE *electrode = electrode_of(source);
   // Clearing comes before the material test, so an element off the electrode leaves zeros behind
   // and not stale numbers.
   for (int i = 0; i < element->type->no_nodes; i++) values[i] = 0.0;
   if (element->material_id != electrode->surface_mat_id) return 0;
   // With unit type 1 the density is 1 and the nodal values add up to the element's area.
   // Otherwise the element's own area is divided out: an area of 0.5 gives density 2 and a sum of
   // 1 for that element.
   surface_integral(element, electrode->unit_type == 1 ? 1.0 : 1.0 / element->area, values);
   return 1;
}

int element_load_by_transfer_surface_type(const _FIELD_SOURCE *source, const _S_ELEMENT *element,
                                          double *values) {
   const _THERMAL_SURFACE *surface = thermal_surface_of(source);
   for (int i = 0; i < element->type->no_nodes; i++) values[i] = 0.0;
   if (element->material_id != surface->surface_mat_id) return 0;
   // An outside temperature of zero gives zero values but still returns 1, as the result tells
   // whether the element lies on the surface and not whether the load is non-zero.
   surface_integral(element, surface->transfer_coeff * surface->out_temperature, values);
   return 1;
}

void add_charge_loads_at_given_potentials(const _FIELD_SOURCE *source, double *given) {
   // Uses the same integrals and the same skipping as the load vectors, so the two parts of a
   // charge split between free and given nodes stay consistent. Sources of other types leave given
   // unchanged.
   if (source->source_type == EPOTVOL_SOURCE) {
      const _LISTED_ELEMENTS *listed = listed_elements_of(source);
      const std::unordered_map<int, double> first = first_values(listed);
      for (int e = 0; e < no_v_elements; e++) {
         const _V_ELEMENT *element = &v_elements[e];
         const auto        found = first.find(element->number);
         if (found == first.end() || found->second == 0.0) continue;
         double values[MAX_V_ELEMENT_NODES] = {};
         add_volume_integral(element,
                             density_of(found->second, charge_per_element(listed), element), values);
         scatter_to_given(element->nodes, element->type->no_nodes, values, given);
      }
   } else if (source->source_type == EPOTSUF_SOURCE) {
      for (int k = 0; k < no_input_s_elements; k++) {
         double values[MAX_S_NODES];
         const _S_ELEMENT *element = &input_s_elements[k];
         if (element_load_by_electric_surface_type(source, element, values))
            scatter_to_given(element->nodes, element->type->no_nodes, values, given);
      }
   }
}

double electrode_area(_ELECTRODE *electrode) {
   // Zero serves as the mark of an area not yet measured, and the sum is stored in the electrode
   // so later calls return it at once. An electrode that matches no surface element stays at zero
   // and is searched for again on the next call.
   if (electrode->area == 0.0)
      for (int k = 0; k < no_input_s_elements; k++)
         if (input_s_elements[k].material_id == electrode->surface_mat_id)
            electrode->area += area_of_surface_element(&input_s_elements[k]);
   return electrode->area;
}

void measure_electrode_areas() {
   // Called for its side effect of storing the area; electrodes already measured are not summed
   // twice.
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == EPOTSUF_SOURCE)
         electrode_area(electrode_of(&field_sources.data[k]));
}

void load_vectors_electric_charge_volume_static(int n) {
   double *work = work_vector(n);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      // Volume charges are rebuilt on each call, while an electrode that already has a vector
      // keeps it, so a vector attached earlier is not overwritten by the plain surface load.
      if (source.source_type == EPOTVOL_SOURCE)
         set_load_vector(&source, volume_load_vector(source, charge_per_element(listed_elements_of(&source)), n, work));
      else if (source.source_type == EPOTSUF_SOURCE && source.load_vector == nullptr)
         set_load_vector(&source, surface_load_vector(source, element_load_by_electric_surface_type, n, work));
   }
   FREE(&work, "work");
}

void load_vectors_thermal_static(int n) {
   double *work = work_vector(n);
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE &source = field_sources.data[k];
      // Both thermal kinds are rebuilt on each call. A TEMPSUF surface of another type than
      // HEAT_TRANSFER gets no vector from this function.
      if (source.source_type == HEATVOL_SOURCE)
         set_load_vector(&source, volume_load_vector(source, heat_per_element(listed_elements_of(&source)), n, work));
      else if (source.source_type == TEMPSUF_SOURCE && thermal_surface_of(&source)->type == HEAT_TRANSFER)
         set_load_vector(&source, surface_load_vector(source, element_load_by_transfer_surface_type, n, work));
   }
   FREE(&work, "work");
}

// ---- temperature-dependent electrostatic runs ---------------------------------

void open_load_vector_for_electrostatic_temp_depend(int write) {
   ffile_open(ffile_load_vector, write ? "w" : "r");
}

void close_load_vector_for_electrostatic_temp_depend() { ffile_close(ffile_load_vector); }

// The step's assembly renews the electrodes that have an unknown or a given
// potential; volume charges and charge electrodes without their own
// unknown would be solved without their loads. The control input and the
// numbering refuse both; a job that takes the numbering of an earlier job
// made without temperatures still meets them here.
static void stop_at_charges_without_loads(const _FIELD_SOURCES *sources) {
   // A missing vector is what identifies an electrode left without its load, so this check means
   // something only after the electrode terms have been stored.
   for (int k = 0; k < sources->no_field_sources; k++) {
      const _FIELD_SOURCE &source = sources->data[k];
      char named[96];
      if (source.source_type == EPOTVOL_SOURCE)
         snprintf(named, sizeof named, "EPOTVOL %d", source.series_no);
      else if (source.source_type == EPOTSUF_SOURCE && source.load_vector == nullptr)
         snprintf(named, sizeof named, "EPOTSUF %d (a charge electrode inside the mesh)",
                  source.series_no);
      else
         continue;
      stop_combination(named, "TEMP_DEPEND 1");
   }
}

void assemble_non_linear_h_matrix_electro_static(_SPARSE_MATRIX *matrix, _FIELD_SOURCES *sources,
                                                 int step) {
   const _MATRIX_PROFILE *profile = matrix->profile;
   // Only the values are reset; the profile, and with it the place of each entry, is reused from
   // step to step. Without the reset the previous step's matrix would be added in.
   for (int k = 0; k < matrix->no_nonzeros; k++) matrix->matrix_lower[k] = 0.0;
   _GIVEN_POTENTIAL_TERMS terms;
   create_given_potential_terms(&terms, matrix->no_unknowns);
   double K[ELEMENT_NODE_BUFFER_SIZE];
   for (int e = 0; e < no_v_elements; e++) {
      _V_ELEMENT *element = &v_elements[e];
      int         count = 0;
      v_element_matrix_electro_static(element, K, nullptr, &count);   // reports, goes on
      // The element matrix is requested before this test so that its reports still appear; K is
      // then left unused for an element without a scalar property.
      if (scalar_property_of(element) == nullptr) continue;
      scatter_scalar_element_matrix(K, element, region_multi, matrix->matrix_lower, profile, &terms);
   }
   // Runs after the element loop, when terms holds the contributions of the whole model, and
   // before terms is freed. It also has to precede the check for charges without loads, which
   // looks at the electrodes' vectors.
   store_electrode_terms(sources, &terms);
   free_given_potential_terms(&terms);
   stop_at_charges_without_loads(sources);
   // The record is written last, from the electrode terms just stored and after the check has had
   // its chance to stop the run.
   output_load_vector_electrostatic_temp_depend(matrix->no_unknowns, step);
}
