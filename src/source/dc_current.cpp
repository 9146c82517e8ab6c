// source/dc_current.cpp
// DCCURR sources: all parts of a source form one domain solved together,
// each part with its own SIGMA installed as its material's conductivity
// for the solve, the load vector and the results, and removed otherwise.
// A material belongs to at most one DCCURR part of the block: named twice,
// its elements would enter one solve twice, or one source's solve would
// remove the conductivity another reads.
#include <cmath>
#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/linear_property.h"
#include "material/material.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "settings/run_settings.h"
#include "source/conduction_solve.h"
#include "source/conductor_sources.h"
#include "source/source_load_vectors.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

_VOLUME_DOMAINS *domains_of(const _FIELD_SOURCE *source) {
   return static_cast<_VOLUME_DOMAINS *>(source->field);
}
// Holds for DCCURR domains, where data is an array of no_parts entries running parallel to
// domain->parts. For a PHICOIL domain, data is read as a _PHICOIL_PART instead.
_DC_CURRENT_PART *parts_of(const _VOLUME_DOMAIN *domain) {
   return static_cast<_DC_CURRENT_PART *>(domain->data);
}

// Visits part by part in source order, with no early exit. A source whose field is still null is
// passed over, so the walk can also be used while sources are being read.
template <typename VISIT>
void for_each_DC_current_part(VISIT &&visit) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE *source = &field_sources.data[k];
      if (source->source_type != DCCURR_SOURCE || source->field == nullptr) continue;
      _VOLUME_DOMAINS *domains = domains_of(source);
      for (int d = 0; d < domains->count; d++)
         for (int p = 0; p < domains->domains[d].no_parts; p++)
            visit(&domains->domains[d], &parts_of(&domains->domains[d])[p]);
   }
}

bool material_named_by_a_part(int mat_id) {
   bool named = false;
   // Parts are allocated zeroed, so a null mat_property marks one whose card has not been taken in
   // yet. It must be skipped before id is read.
   for_each_DC_current_part([&](_VOLUME_DOMAIN *, _DC_CURRENT_PART *part) {
      if (part->mat_property != nullptr && part->mat_property->id == mat_id) named = true;
   });
   return named;
}

void write_to_check(const char *text) {
   if (ZDLIO::checkfout_ != nullptr) fputs(text, ZDLIO::checkfout_);
}

// A current of zero or below passes, since only its finiteness is tested. NaN for sigma fails the
// comparison with zero, while infinity needs the isfinite test.
bool valid_first_card(int mat_id, int s_mat_id_in, double current, double sigma, int cal_je) {
   return mat_id > 0 && s_mat_id_in > 0 && std::isfinite(current) && sigma > 0.0 &&
          std::isfinite(sigma) && (cal_je == 0 || cal_je == 1) &&
          !material_named_by_a_part(mat_id);
}
bool valid_further_card(int mat_id, double sigma) {
   return mat_id > 0 && sigma > 0.0 && std::isfinite(sigma) && !material_named_by_a_part(mat_id);
}

// Index p addresses the same part in both parallel arrays: the DC data in domain->data and the
// material in domain->parts, which the element loops compare against. part_counter belongs to the
// caller and is raised before use, so a counter at 4 gives this part number 5.
void fill_part(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, int p, int mat_id, double sigma,
               int cal_je, int *part_counter) {
   _DC_CURRENT_PART *part = &parts_of(domain)[p];
   part->part_no = ++*part_counter;
   part->mat_property = get_mat_property_ptr(mat_id);
   domain->parts[p].material = part->mat_property;
   if (sigma != 0.0) source->has_sigma = 1;
   source->joule_loss = 0.0;
   // Must come before material_sigma is saved. With cal_je 0 the material's own conductivity is
   // freed here, and a pointer saved earlier would be handed back to the material after the solve
   // although its memory is gone.
   remove_conductivity_for_source(part->mat_property, cal_je, "DC_CURRENT");
   part->material_sigma = part->mat_property->sigma;
   // The part has its own property, separate from the material's, so the two can be exchanged by
   // swapping pointers.
   part->sigma = static_cast<_LinearProperty *>(
       CALLOC(1, sizeof(_LinearProperty), "mat_property->sigma"));
   read_anisotropy(part->sigma, sigma);
}

const _LinearProperty *material_conductivity(const _V_ELEMENT *element) {
   return element->material->sigma;
}

// phi_i of the element's nodes under the kind, then -sum phi_i grad N_i.
void minus_potential_gradient(const _V_ELEMENT *element, _VARIABLE_TYPE kind, double E[3]) {
   E[0] = E[1] = E[2] = 0.0;
   for (int i = 0; i < element->type->no_nodes; i++) {
      const double phi = node_potential_of_kind(element->nodes[i]->potential, kind);
      for (int c = 0; c < 3; c++) E[c] -= phi * gradients[i][c];
   }
}

}   // namespace

// With cal_je 1 the material keeps its conductivity and flags. With cal_je 0 the property is freed
// and the conductor and current region flags are cleared with it, so that they do not outlive the
// data. A material that had no conductivity leaves early, without a warning and with its flags
// untouched.
void remove_conductivity_for_source(_MAT_PROPERTY *material, int cal_je, const char *kind) {
   if (cal_je != 0 || material->sigma == nullptr) return;
   if (ZDLIO::checkfout_ != nullptr)
      fprintf(ZDLIO::checkfout_,
              " *** warning *** SIGMA of %s MAT_ID=%d should be zero! set to be zero to continue.\n",
              kind, material->id);
   FREE(&material->sigma, "mat_property->sigma");
   material->flags &= (unsigned char)~(MAT_CONDUCTOR | MAT_CURRENT_REGION);
}

// Materials are compared by address, not by id. The result points into the domain's own array and
// must not be freed by the caller; null means the material is no part of this domain.
_DC_CURRENT_PART *DC_current_part_of(const _VOLUME_DOMAIN *domain, const _MAT_PROPERTY *material) {
   for (int p = 0; p < domain->no_parts; p++)
      if (parts_of(domain)[p].mat_property == material) return &parts_of(domain)[p];
   return nullptr;
}

// Builds one domain for the whole source, whatever the number of parts. The first card carries the
// current, the inflow material and CAL_Je for the source; further cards give a material and its
// SIGMA only.
void read_DC_current(_FIELD_SOURCE *source, int series_no, int no_parts, int *part_counter) {
   _FFILE          *input = ffile_control_input;
   _VOLUME_DOMAINS *domains =
       static_cast<_VOLUME_DOMAINS *>(CALLOC(1, sizeof(_VOLUME_DOMAINS), "DC_current"));
   domains->count = 1;
   domains->domains = static_cast<_VOLUME_DOMAIN *>(CALLOC(1, sizeof(_VOLUME_DOMAIN), "domain"));
   _VOLUME_DOMAIN *domain = &domains->domains[0];
   domain->series_no = series_no;
   domain->no_parts = no_parts;
   domain->parts = static_cast<_VOLUME_DOMAIN_PART *>(
       CALLOC((size_t)no_parts, sizeof(_VOLUME_DOMAIN_PART), "domain->parts"));
   domain->data = CALLOC((size_t)no_parts, sizeof(_DC_CURRENT_PART), "DC_current_parts");
   // Attached before the cards are read, so that the check for repeated materials can reach the
   // parts of this source already filled, not just those of earlier sources.
   source->field = domains;
   source->has_sigma = 0;

   int    mat_id = 0, s_mat_id_in = 0, cal_je = 0;
   double current = 0.0, sigma = 0.0;
   write_to_check("* MAT_ID * S_MAT_ID_IN * CURRENT *  SIGMA  * CAL_Je *\n");
   // The check captures the variables by reference; captured by value it would test the zeros they
   // start with instead of what was read.
   ZDLIO::readInputFile(
       input, "", "%d %d %lf %lf %d",
       [&] { return valid_first_card(mat_id, s_mat_id_in, current, sigma, cal_je); }, &mat_id,
       &s_mat_id_in, &current, &sigma, &cal_je);
   _DC_CURRENT_PART *parts = parts_of(domain);
   // The current is copied to all parts, but s_mat_id_in goes to part 0 alone. The solve takes
   // both from part 0, so the order of the parts matters.
   for (int p = 0; p < no_parts; p++) parts[p].current = current;
   parts[0].s_mat_id_in = s_mat_id_in;
   fill_part(source, domain, 0, mat_id, sigma, cal_je, part_counter);
   write_to_check("* MAT_ID * SIGMA  *\n");
   for (int p = 1; p < no_parts; p++) {
      ZDLIO::readInputFile(
          input, "", "%d %lf", [&] { return valid_further_card(mat_id, sigma); }, &mat_id,
          &sigma);
      // cal_je is still the first card's value and applies to every further part as well.
      fill_part(source, domain, p, mat_id, sigma, cal_je, part_counter);
   }
}

// Installs pointers, not copies: while they are in place, freeing a material's sigma would free
// the part's property. The material's own pointer was saved at reading, not here, so repeating
// this call loses nothing.
void set_DC_current_sigma() {
   for_each_DC_current_part([](_VOLUME_DOMAIN *, _DC_CURRENT_PART *part) {
      part->mat_property->sigma = part->sigma;
   });
}

// The material's own conductivity comes back (none with CAL_Je 0): with
// CAL_Je 1 its eddy currents stay in the field problem.
void clear_DC_current_sigma() {
   for_each_DC_current_part([](_VOLUME_DOMAIN *, _DC_CURRENT_PART *part) {
      part->mat_property->sigma = part->material_sigma;
   });
}

// Collects the elements and nodes of all parts into one list each, as the solve treats the parts
// as a single conductor. The lists are allocated here and handed to the domain.
void domain_nodes_and_elements_DC_current(_VOLUME_DOMAIN *domain) {
   int *marks = int_allocate((unsigned long)no_nodes + 1, "node_index");
   int  count = 0;
   for (int e = 0; e < no_v_elements; e++)
      for (int p = 0; p < domain->no_parts; p++) {
         if (v_elements[e].material != domain->parts[p].material) continue;
         count++;
         // Marking by offset in the global node array lists a shared node once: two four-node
         // elements with a common three-node face give 5 nodes, not 8.
         for (int i = 0; i < v_elements[e].type->no_nodes; i++)
            marks[v_elements[e].nodes[i] - nodes] = 1;
      }
   _DOMAIN_V_ELEMENTS *elements = static_cast<_DOMAIN_V_ELEMENTS *>(
       CALLOC(1, sizeof(_DOMAIN_V_ELEMENTS), "part->v_elements"));
   elements->no_v_elements = count;
   elements->elements = static_cast<_V_ELEMENT **>(
       CALLOC((size_t)count + 1, sizeof(_V_ELEMENT *), "domain->v_elements->elements"));
   // The test must stay the same as in the counting pass above, because count fixed the size of
   // this array.
   for (int e = 0, n = 0; e < no_v_elements; e++)
      for (int p = 0; p < domain->no_parts; p++)
         if (v_elements[e].material == domain->parts[p].material)
            elements->elements[n++] = &v_elements[e];
   int marked = 0;
   // Marks are 0 or 1, so their sum is the number of nodes to list. The pass below then keeps them
   // in mesh order.
   for (int k = 0; k < no_nodes; k++) marked += marks[k];
   _DOMAIN_NODES *list = static_cast<_DOMAIN_NODES *>(CALLOC(1, sizeof(_DOMAIN_NODES), "part->nodes"));
   list->no_nodes = marked;
   list->nodes = static_cast<_NODE **>(
       CALLOC((size_t)marked + 1, sizeof(_NODE *), " domain->nodes->nodes"));
   for (int k = 0, n = 0; k < no_nodes; k++)
      if (marks[k]) list->nodes[n++] = &nodes[k];
   domain->nodes = list;
   domain->v_elements = elements;
   FREE(&marks, "node_index");
}

// Expects the parts' conductivities to be installed already, since the solve reads them through
// the element's material. On return the materials of this domain have their own conductivity back,
// so anything evaluated later needs set_DC_current_sigma again.
void calculate_DC_current_potential(_VOLUME_DOMAIN *domain) {
   const _DC_CURRENT_PART *first = &parts_of(domain)[0];
   domain_nodes_and_elements_DC_current(domain);
   _CONDUCTION_DRIVE drive = {};
   // The kind depends on the series number, not the part number, so all parts share one potential.
   // The density evaluation builds the same kind to find it again.
   drive.kind = DC_CURRENT_NODE + domain->series_no;
   drive.terminal = first->s_mat_id_in;
   drive.current = first->current;
   drive.conductivity = material_conductivity;
   drive.source_name = "DCCURR";
   drive.series_no = domain->series_no;
   drive.part_no = first->part_no;
   solve_conduction_of_domain(domain, drive);
   for (int p = 0; p < domain->no_parts; p++)
      parts_of(domain)[p].mat_property->sigma = parts_of(domain)[p].material_sigma;
}

// All sources are installed at once, then solved one by one, each removing its own conductivities
// afterwards. That does not disturb the sources still waiting, because no material is shared
// between parts.
void set_DC_current() {
   set_DC_current_sigma();
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _FIELD_SOURCE *source = &field_sources.data[k];
      if (source->source_type != DCCURR_SOURCE) continue;
      for (int d = 0; d < domains_of(source)->count; d++)
         calculate_DC_current_potential(&domains_of(source)->domains[d]);
   }
}

void DC_current_current_density(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, double amplitude,
                                _V_ELEMENT *element, double u, double v, double w, double *,
                                double *J, double *loss_density, int) {
   // Fills the shared gradients for this element and point, which the potential gradient below
   // reads; it has to run first.
   Jacobian_and_gradients(element, u, v, w, gradients);
   double E[3];
   minus_potential_gradient(element, DC_CURRENT_NODE + domain->series_no, E);
   // Reads whatever is installed on the material now. If nothing is, the density and the loss come
   // out zero.
   const _LinearProperty *sigma = element->material->sigma;
   if (sigma == nullptr) {
      J[0] = J[1] = J[2] = 0.0;
   } else {
      double position[3] = {0.0, 0.0, 0.0};
      // The point's position is worked out only for a cylindrical property; otherwise zeros are
      // passed.
      if (sigma->cylindrical == 1) global_position_in_v_element(element, u, v, w, position);
      tensor_vector(sigma, E, position, J);
   }
   // J and E are both scaled, so the loss grows with the square of the amplitude: at amplitude 2
   // it is four times the unit value.
   for (int c = 0; c < 3; c++) J[c] *= amplitude, E[c] *= amplitude;
   *loss_density = J[0] * E[0] + J[1] * E[1] + J[2] * E[2];
}

void PHICOIL_current_density(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, double amplitude,
                             _V_ELEMENT *element, double u, double v, double w, double *,
                             double *J, double *loss_density, int) {
   const _PHICOIL_PART *part = static_cast<const _PHICOIL_PART *>(domain->data);
   Jacobian_and_gradients(element, u, v, w, gradients);
   // The negative gradient is itself the current density here, with no conductivity applied. Sigma
   // enters the loss alone, as J squared over sigma: J = (3, 0, 4) with sigma 5 gives 25 / 5 = 5,
   // and sigma 0 gives no loss rather than a division by zero.
   minus_potential_gradient(element, PHICOIL_NODE + part->part_no, J);
   for (int c = 0; c < 3; c++) J[c] *= amplitude;
   *loss_density =
       part->sigma != 0.0 ? (J[0] * J[0] + J[1] * J[1] + J[2] * J[2]) / part->sigma : 0.0;
}

// Returns a yes or no as 1 or 0, not a conductivity, unlike the PHICOIL version, which returns the
// value. Looking at part 0 is enough, as reading gives every part a property.
double DCCURR_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *, double *) {
   return parts_of(domain)[0].sigma != nullptr ? 1.0 : 0.0;
}

double PHICOIL_conductivity_test(_FIELD_SOURCE *, _VOLUME_DOMAIN *domain, _V_ELEMENT *,
                                 double *) {
   return static_cast<const _PHICOIL_PART *>(domain->data)->sigma;
}

void calculate_load_vector_by_field_source_DC_current(_FIELD_SOURCE *source,
                                                      _VOLUME_DOMAIN *domain,
                                                      _V_ELEMENT *element, double *load,
                                                      double *loss) {
   // An element whose material matches no part adds nothing. As a material belongs to one part at
   // most, an element is not scattered twice.
   for (int p = 0; p < domain->no_parts; p++) {
      if (domain->parts[p].material != element->material) continue;
      double values[MAX_V_ELEMENT_EDGES];
      element_load_vector_by_current_type(source, domain, element, values, loss);
      scatter_element_loads_to_vector(element, values, load);
   }
}
