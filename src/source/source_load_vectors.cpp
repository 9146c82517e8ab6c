// source/source_load_vectors.cpp
// The load-vector pass of the matrix-making phase. COIL sources get their
// vector from the interface (with the source matrix read back once for the
// pass), SUFCUR sources one entry at their shared potential unknown. The
// vector of a source made of conductor regions or magnets is the sum over
// its elements of the edge integrals of its unit current density, and a
// conductor's resistance its Joule loss at unit amplitude; with
// REGULARIZATION on, the ELMCUR and SDEFCOIL vectors lose their gradient
// part before they are stored. A MAGNET vector sums its element loads the
// same way; the wave-guide ports stop here.
//
// REGULARIZATION acts on COIL load vectors through the surface matrices
// stored behind the source matrix; runs with the reduced scalar potential
// (POTENTIAL 1 or 3) or the direct-current mode (POTENTIAL 4) have no
// source matrix and so no such matrices: their COIL vectors stay
// unregularized, and the check file says so once.
#include "source/source_load_vectors.h"

#include <cstdio>

#include "element/element_geometry.h"
#include "element/element_types.h"
#include "material/material.h"
#include "matrix/sparse_vector.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/volume_domain.h"
#include "motion/motion.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/system_equation.h"
#include "source/coil_integrals.h"
#include "source/coil_load_vector.h"
#include "source/coil_regularization.h"
#include "source/conductor_return_path.h"
#include "source/conductor_sources.h"
#include "source/external_field.h"
#include "source/source_matrix.h"
#include "source/wave_guide_port.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Walks the table of field sources once, forms a load vector according to each source's kind, then
// fills the resistance table and the inductance matrices. Sources made of volume domains are
// assembled element by element into a dense array over the unknowns, which is then shrunk to the
// sparse vector the source keeps. COIL sources share one _COIL_PASS, so the source matrix is read
// at most once however many coils there are. The element integral passes its Jacobian through
// shared scratch, so the calls inside it have a fixed order. refresh_deforming_magnet uses the
// same assembly again outside the pass, relying on a mark left during it.
_CONDUCTOR_SIGMA_FUNC conductor_sigma = {ELMCUR_conductivity_test, SDEFCOIL_conductivity_test,
                                         PHICOIL_conductivity_test, DCCURR_conductivity_test};

namespace {

// ------------------------------------------------------------ conductors and magnets

// The kind's conductivity test value s: only with s non-zero does the loss
// count towards the resistance. ELMCUR leaves its unit-current edge values
// in T for the current density.
double conductivity_test_value(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                               _V_ELEMENT *element, double *T) {
   // The calls go through the conductor_sigma table, so an entry replaced there takes effect here.
   // Any other kind gets 0.0, which keeps its loss out of the resistance.
   switch (source->source_type) {
      case ELMCUR_SOURCE: return conductor_sigma.ELMCUR(source, domain, element, T);
      case SDEFCOIL_SOURCE: return conductor_sigma.SDEFCOIL(source, domain, element, T);
      case PHICOIL_SOURCE: return conductor_sigma.PHICOIL(source, domain, element, T);
      case DCCURR_SOURCE: return conductor_sigma.DCCURR(source, domain, element, T);
      default: return 0.0;
   }
}

// One edge value may spread over several unknowns, each weighted by its coefficient. Unknown
// numbers start at 1: value 0.2 with coefficient -1 at unknown 7 takes 0.2 from work[6]. The sum
// accumulates because neighbouring elements share edges. An edge without a potential map adds
// nothing.
void add_A_EDGE_terms(const _POTENTIAL *map, double value, double *work) {
   for (int v = 0; map != nullptr && v < map->no_variables; v++)
      if (map->variables[v].type == A_EDGE)
         work[map->variables[v].unknown - 1] += value * map->variables[v].coefficient;
}


// The mask and shift come before the comparison: a masked value of 128 gives 128 >> 6 = 2 and
// passes, while 64 gives 1 and does not.
bool is_deforming(const _MAT_PROPERTY *material) {
   return (material->flags & MAT_DEFORMATION) >> 6 == 2;
}

// A magnet in a deforming material needs its vector made again at every
// step; the first deformation record tells the step update so.
void mark_deforming_magnet(const _FIELD_SOURCE *source, const _MAT_PROPERTY *material) {
   if (source->source_type != MAGNET_SOURCE || !is_deforming(material)) return;
   for (int i = 0; deformed_mesh != nullptr && i < no_motions; i++)
      if (deformed_mesh[i] != nullptr) {
         // The mark goes on the first non-null record, the same one magnet_deforms reads; the two
         // searches must stay alike or the refresh misses the mark. Setting it again for further
         // elements changes nothing.
         deformed_mesh[i]->magnet_in_deforming_region = 1;
         return;
      }
}

// Adds one element's share for one domain to the dense vector and to the loss sum. The caller
// tries every pairing of element and domain, so the filtering by material happens here.
void add_domain_element(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain, _V_ELEMENT *element,
                        double *work, double *sum) {
   if (source->source_type == DCCURR_SOURCE) {   // its parts carry the materials
      calculate_load_vector_by_field_source_DC_current(source, domain, element, work, sum);
      return;
   }
   // Materials are compared by address, not by content. Two domains that point to the same
   // material each add the element, so their contributions sum.
   if (element->material != domain->material) return;
   mark_deforming_magnet(source, element->material);
   // The array is handed over uncleared: the element operation has to set an entry for each edge
   // of the element, since the scatter reads them all.
   double local[MAX_V_ELEMENT_EDGES];
   source->operations->element_load_vector(source, domain, element, local, sum);
   scatter_element_loads_to_vector(element, local, work);
}

// Limited to the two kinds whose assembled vector is regularized in
// calculate_load_vector_by_field_source; COIL vectors take their own route in coil_load_vector.
bool current_regularized(const _FIELD_SOURCE *source) {
   return (source->source_type == ELMCUR_SOURCE || source->source_type == SDEFCOIL_SOURCE) &&
          cg_iteration->regularization != 0;
}

// For a kind not listed here the caller's resistance variable is left untouched, not set to zero.
bool has_resistance(const _FIELD_SOURCE *source) {
   switch (source->source_type) {
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE:
      case DCCURR_SOURCE: return true;
      default: return false;
   }
}

// ------------------------------------------------------------ the pass

// What the pass holds while it runs: the source matrix and the edge flags,
// made at the first COIL source that needs them.
struct _COIL_PASS {
   SOURCE_H_MATRIX *source_matrix = nullptr;
   int             *A_flags = nullptr;
   // Kept apart from the pointers because source_matrix stays null in a direct-current run even
   // after the preparation is done.
   bool             prepared = false;
   bool             warned = false;
};

bool regularization_on() { return cg_iteration->regularization != 0; }
bool global_motion_run() { return calculation.coil_motion != 0; }

// Rebuilds the card number from the run's flags for the warning text. Direct current is tested
// first, so it gives 4 whatever Phi_gauge0 holds.
int potential_card_value() {
   if (Direct_Current != 0) return 4;
   return Phi_gauge0 != 0 ? 1 : 3;
}

void warn_unregularized_coils(_COIL_PASS *pass) {
   if (pass->warned) return;
   // Set before the stream is asked for, so a run without a check file does not try again at the
   // next coil.
   pass->warned = true;
   if (FILE *check = check_stream()) {
      fprintf(check, "*** warning *** REGULARIZATION is not applied to COIL sources with POTENTIAL %d.\n",
              potential_card_value());
      // Flushed at once so that the warning is in the file even if a later check stops the run.
      fflush(check);
   }
}

// Has to run before A_source is allocated, because that allocation takes its length from
// no_source_variables.
void prepare_coil_pass(int n, _COIL_PASS *pass) {
   if (pass->prepared) return;
   pass->prepared = true;
   // With no source matrix to number the source variables, one is counted per edge.
   if (Direct_Current != 0) no_source_variables = no_edges;
   else pass->source_matrix = read_source_h_matrix(n);
   pass->A_flags = int_allocate((unsigned long)no_edges, "A_flags");
}

void coil_load_vector(_FIELD_SOURCE *source, int n, double *work, _COIL_PASS *pass) {
   _EXTERNAL_FIELD *external = external_field_of(source);
   // Otherwise no matrix or flags are prepared here, and the load-vector call receives the pass's
   // pointers and A_source as they stand.
   if (Potential_in_reduced_region == 0) {
      prepare_coil_pass(n, pass);
      // The previous array is released before a new one takes its place. Unlike the matrix and the
      // flags, A_source stays with the source when the pass ends.
      FREE(&external->A_source, "souce->field.external->A_source");
      external->A_source =
          real_allocate((unsigned long)no_source_variables, "field_source->field.external->A_source");
   }
   _REGULARIZATION_WORK *regularization = external_field_regularization_work;
   double *rhs = nullptr;
   if (regularization_on() && regularization == nullptr) warn_unregularized_coils(pass);
   // The right-hand side belongs to the shared regularization system, so it is cleared for each
   // coil; otherwise the previous coil's values would leak into this one. A null rhs means no
   // regularization further down.
   if (regularization_on() && regularization != nullptr) {
      rhs = regularization->system_equation->RHS;
      for (int i = 0; i < regularization->no_regularization_unknowns; i++) rhs[i] = 0.0;
   }
   load_vector_by_external_field_source(n, external, work, pass->source_matrix, external->A_source,
                                        pass->A_flags, rhs);
   // Done while work and rhs are both still without the region_multi factor; scaling work first
   // would put the two out of proportion.
   if (rhs != nullptr) regularize_load_vector(rhs, work, regularization);
   for (int i = 0; i < n; i++) work[i] *= region_multi;
   free_sparse_vector(source->load_vector);
   source->load_vector = shrink_vector_to_sparse(n, work);
}

// With unknown 5, value 2.0 and region_multi 4, the vector has the single entry 8.0 at index 4.
// The dense work array is not needed.
void surface_current_load_vector(_FIELD_SOURCE *source) {
   const _SURFACE_SOURCE *surface = surface_source_of(source);
   const _VARIABLE *first =
       surface->potential != nullptr && surface->potential->no_variables > 0
           ? &surface->potential->variables[0]
           : nullptr;
   free_sparse_vector(source->load_vector);
   // A surface without a potential variable gets a vector allocated with size 0, not a null
   // pointer.
   source->load_vector = first != nullptr ? one_component_sparse_vector(
                                                first->unknown - 1, surface->value * region_multi)
                                          : allocate_sparse_vector(0);
}

// Each string is used as a format with the series number and then the resistance, so a new one
// must keep an integer followed by a floating-point conversion. PHICOIL takes the default.
const char *resistance_line(int source_type) {
   switch (source_type) {
      case ELMCUR_SOURCE:
         return "\n**** Internal resistance (calculated from conductance ) of source series ID %d is %12.5e ******\n";
      case SDEFCOIL_SOURCE:
         return "\n**** S_def_coil resistance (calculated from conductance ) of source series ID %d is %12.5e ******\n";
      case DCCURR_SOURCE:
         return "\n**** DC_current resistance (calculated from conductance ) of source series ID %d is %12.5e ******\n";
      default:
         return "\n**** Phi_coil resistance (calculated from conductance ) of source series ID %d is %12.5e ******\n";
   }
}

// Returns the source's resistance.
double conductor_load_vector(_FIELD_SOURCE *source, int n, double *work) {
   // Checked before the old vector is freed and before any element is integrated.
   if (source->source_type == ELMCUR_SOURCE) stop_on_ELMCUR_current_that_does_not_join(source);
   double R = 0.0;
   free_sparse_vector(source->load_vector);
   source->load_vector = calculate_load_vector_by_field_source(source, n, work, &R);
   if (ffile_print_out != nullptr && ffile_print_out->state == FFILE_WRITING)
      fprintf(ffile_print_out->stream, resistance_line(source->source_type), source->series_no, R);
   return R;
}

// Returns the source's resistance.
double load_vector_of_source(_FIELD_SOURCE *source, int n, double *work, _COIL_PASS *pass) {
   switch (source->source_type) {
      case COIL_SOURCE:
         // A coil in a circuit is still formed here under global motion; only the others are left
         // for the time steps.
         if (global_motion_run() && !source->in_circuit) return 0.0;   // formed at every step
         coil_load_vector(source, n, work, pass);
         return 0.0;
      case SUFCUR_SOURCE: surface_current_load_vector(source); return 0.0;
      case ELMCUR_SOURCE:
      case SDEFCOIL_SOURCE:
      case PHICOIL_SOURCE: return conductor_load_vector(source, n, work);
      case DCCURR_SOURCE: {
         // The setting has to cover the whole assembly. The resistance is held in R so that the
         // clearing runs before the return.
         set_DC_current_sigma();
         const double R = conductor_load_vector(source, n, work);
         clear_DC_current_sigma();
         return R;
      }
      case MAGNET_SOURCE:
         // A magnet has no resistance to report, hence the null pointer passed below and the 0.0
         // entered in the table.
         free_sparse_vector(source->load_vector);
         source->load_vector = calculate_load_vector_by_field_source(source, n, work, nullptr);
         return 0.0;
      case WGMODE_SOURCE: {
         _WAVE_GUIDE_MODE *port = wave_guide_mode_of(source);
         free_sparse_vector(source->load_vector);
         source->load_vector = port->load(input_s_elements, no_input_s_elements, n, port, work);
         return 0.0;
      }
      default: return 0.0;   // their vectors come from the assemblies
   }
}

bool coil_in_circuit_or_network() {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].source_type == COIL_SOURCE && field_sources.data[i].in_circuit)
         return true;
   return false;
}

// Stored by rows: the pair of sources i and j is found at i * m + j.
double *square_matrix(int m, const char *label) {
   return real_allocate((unsigned long)m * (unsigned long)m, label);
}

// The three matrices are made anew even when no coil is in a circuit; in that case they stay as
// allocated. Otherwise the order of the steps below decides what each copy holds.
void make_inductance_matrices(int n) {
   const int m = field_sources.no_field_sources;
   FREE(&field_sources.inductance, "field_sources.inductance");
   FREE(&field_sources.inductance0, "field_sources.inductance0");
   FREE(&field_sources.self_inductances, "field_sources.self_inductances");
   field_sources.inductance = square_matrix(m, "field_sources.inductance");
   field_sources.inductance0 = square_matrix(m, "field_sources.inductance0");
   field_sources.self_inductances = square_matrix(m, "field_sources.self_inductances");
   if (!coil_in_circuit_or_network()) return;
   double *L = field_sources.inductance;
   if (calculate_COIL_inductance) calculate_COIL_inductances(L);
   // Copied before the internal inductance step receives L and before the mirroring, so this
   // matrix holds just what calculate_COIL_inductances left.
   for (int k = 0; k < m * m; k++) field_sources.self_inductances[k] = L[k];
   if (!global_motion_run()) external_field_source_internal_inductance(n, L);
   // Copies the lower triangle onto the upper one, overwriting what was there. With m = 3, i = 2
   // and j = 0, L[2] takes the value of L[6]. Values computed for a pair must therefore be in the
   // lower triangle.
   for (int i = 0; i < m; i++)
      for (int j = 0; j < i; j++) L[j * m + i] = L[i * m + j];
   // Taken last, so it keeps the finished symmetric matrix.
   for (int k = 0; k < m * m; k++) field_sources.inductance0[k] = L[k];
}

// The answer comes from the first non-null record alone, where mark_deforming_magnet puts its
// mark.
bool magnet_deforms() {
   for (int i = 0; deformed_mesh != nullptr && i < no_motions; i++)
      if (deformed_mesh[i] != nullptr) return deformed_mesh[i]->magnet_in_deforming_region != 0;
   return false;
}

}   // namespace

void load_verctors_and_couplings_of_field_sources(int n) {
   double *work = real_allocate((unsigned long)n, "work");
   const int m = field_sources.no_field_sources;
   FREE(&field_sources.resistances, "field_sources.resistances");
   field_sources.resistances = real_allocate((unsigned long)m, "field_sources.resistances");
   _COIL_PASS pass;
   for (int i = 0; i < m; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      // Stored by the source's own index, which need not be read as its position i in the table.
      // Sources without a resistance enter 0.0.
      field_sources.resistances[source->index] = load_vector_of_source(source, n, work, &pass);
   }
   stop_on_conductor_current_without_return();
   // Must follow the loop above, whose load vectors are regularized while the variable is still in
   // place. Under global motion it is kept.
   if (regularization_on() && !global_motion_run()) remove_regularization_variable();
   make_inductance_matrices(n);
   if (Direct_Current == 0) free_source_h_matrix(&pass.source_matrix);
   FREE(&pass.A_flags, "A_flags");
   FREE(&work, "work");
}

SPARSE_VECTOR *calculate_load_vector_by_field_source(_FIELD_SOURCE *source, int n, double *work,
                                                     double *resistance) {
   // The scratch may still hold the previous source's values, and the scatter only adds to it.
   for (int i = 0; i < n; i++) work[i] = 0.0;
   double                 S = 0.0;
   const _VOLUME_DOMAINS *domains = static_cast<const _VOLUME_DOMAINS *>(source->field);
   for (int e = 0; e < no_v_elements; e++)
      for (int d = 0; domains != nullptr && d < domains->count; d++)
         add_domain_element(source, &domains->domains[d], &v_elements[e], work, &S);
   // Comes before the scaling, so the regularization sees the plain sum over the elements.
   if (current_regularized(source)) current_regularize_load_vector(source, work);
   // The loss gets the same factor as the vector: a sum of 0.25 with region_multi 4 gives a
   // resistance of 1.0. At unit amplitude the loss I * I * R equals R.
   S *= region_multi;
   for (int i = 0; i < n; i++) work[i] *= region_multi;
   if (resistance != nullptr && has_resistance(source)) *resistance = S;
   return shrink_vector_to_sparse(n, work);
}

void refresh_deforming_magnet(_FIELD_SOURCE *source) {
   // The mark is not kept per source: once one magnet lies in a deforming material, every MAGNET
   // source passed here is made again.
   if (source->source_type != MAGNET_SOURCE || !magnet_deforms()) return;
   free_sparse_vector(source->load_vector);
   // Keeps the source from pointing at freed memory while the new vector is assembled.
   source->load_vector = nullptr;
   // Asks for at least one element, so the request is not of zero size when there are no unknowns.
   double *work = double_allocate((unsigned long)(no_unknowns > 0 ? no_unknowns : 1), "work");
   source->load_vector = calculate_load_vector_by_field_source(source, no_unknowns, work, nullptr);
   FREE(&work, "work");
}

void element_load_vector_by_current_type(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                                         _V_ELEMENT *element, double *local,
                                         double *resistance_sum) {
   const _V_ELEMENT_TYPE *type = element->type;
   const GAUSSN          *rule = *type->gauss;
   // Starts at zero because the test value function need not fill it; it must be called before the
   // Gauss loop, where current_density reads T.
   double                 T[MAX_V_ELEMENT_EDGES] = {};
   const double           s = conductivity_test_value(source, domain, element, T);
   for (int k = 0; k < type->no_edges; k++) local[k] = 0.0;
   for (int g = 0; g < rule->no_points; g++) {
      const double u = rule->p[0][g], v = rule->p[1][g], w = rule->p[2][g];
      double       J[3], q = 0.0;
      // Leaves the inverse Jacobian and its determinant in the shared scratch.
      source->operations->current_density(source, domain, 1.0, element, u, v, w, T, J, &q, 0);
      // Valid only after current_density has run for this point, since djacob, like xjacob on the
      // next line, comes from that call. Moving either line up would use the previous point's
      // geometry.
      const double weight = djacob * rule->w[g];
      type->edge_shape_functions_fn(u, v, w, xjacob, edge_shape_functions);
      for (int k = 0; k < type->no_edges; k++) {
         const double *N = edge_shape_functions[k];
         // Adds N . J times the weight: N = (0.5, 0, 0), J = (4, 0, 0) and weight 0.1 add 0.2.
         local[k] += (N[0] * J[0] + N[1] * J[1] + N[2] * J[2]) * weight;
      }
      // s acts as a switch and does not scale the loss. The sum is not reset here, so it runs on
      // over the elements of the source.
      if (s != 0.0) *resistance_sum += weight * q;
   }
}

void scatter_element_loads_to_vector(const _V_ELEMENT *element, const double *local,
                                     double *work) {
   if (element->edges == nullptr) return;
   for (int k = 0; k < element->type->no_edges; k++) {
      // Local edge functions follow the element's own edge direction, while the unknown belongs to
      // the shared edge. A local value of 0.3 on an edge running the other way is added as -0.3.
      const double sign = edge_direction(element, k) ? 1.0 : -1.0;
      add_A_EDGE_terms(element->edges[k]->potential, sign * local[k], work);
   }
}

// The result is a table position, and 0 is a valid one, so callers must test against -1 and not
// for zero.
int isEPOTSUF_element(const _S_ELEMENT *element) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      // A source without an electrode record is passed over, as the comparison below reads through
      // that pointer.
      if (source->source_type != EPOTSUF_SOURCE || source->field == nullptr) continue;
      // The electrode record begins with its surface material id.
      if (*static_cast<const int *>(source->field) == element->material_id) return i;
   }
   return -1;
}
