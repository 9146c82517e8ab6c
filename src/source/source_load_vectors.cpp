// source/source_load_vectors.cpp
// The load-vector pass of the matrix-making phase. COIL sources get their
// vector from the interface (with the source matrix read back once for the
// pass), SUFCUR sources one entry at their shared potential unknown. The
// kinds whose vectors come from their own regions (the conductors, magnets
// and wave-guide ports) are not part of this build and stop by name.
//
// REGULARIZATION acts on COIL load vectors through the surface matrices
// stored behind the source matrix; runs with the reduced scalar potential
// (POTENTIAL 1 or 3) or the direct-current mode (POTENTIAL 4) have no
// source matrix and so no such matrices: their COIL vectors stay
// unregularized, and the check file says so once.
#include "source/source_load_vectors.h"

#include <cstdio>

#include "io/files.h"
#include "io/read_control_input.h"
#include "matrix/sparse_vector.h"
#include "mesh/mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/potentials_file.h"
#include "mesh/potential.h"
#include "solver/solver_settings.h"
#include "solver/system_equation.h"
#include "source/coil_load_vector.h"
#include "source/coil_regularization.h"
#include "source/external_field.h"
#include "source/field_sources.h"
#include "source/source_matrix.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

// What the pass holds while it runs: the source matrix and the edge flags,
// made at the first COIL source that needs them.
struct _COIL_PASS {
   SOURCE_H_MATRIX *source_matrix = nullptr;
   int             *A_flags = nullptr;
   bool             prepared = false;
   bool             warned = false;
};

bool regularization_on() { return cg_iteration->regularization != 0; }
bool global_motion_run() { return calculation.coil_motion != 0; }

int potential_card_value() {
   if (Direct_Current != 0) return 4;
   return Phi_gauge0 != 0 ? 1 : 3;
}

void warn_unregularized_coils(_COIL_PASS *pass) {
   if (pass->warned) return;
   pass->warned = true;
   if (FILE *check = check_stream()) {
      fprintf(check, "*** warning *** REGULARIZATION is not applied to COIL sources with POTENTIAL %d.\n",
              potential_card_value());
      fflush(check);
   }
}

void prepare_coil_pass(int n, _COIL_PASS *pass) {
   if (pass->prepared) return;
   pass->prepared = true;
   if (Direct_Current != 0) no_source_variables = no_edges;
   else pass->source_matrix = read_source_h_matrix(n);
   pass->A_flags = int_allocate((unsigned long)no_edges, "A_flags");
}

void coil_load_vector(_FIELD_SOURCE *source, int n, double *work, _COIL_PASS *pass) {
   _EXTERNAL_FIELD *external = external_field_of(source);
   if (Potential_in_reduced_region == 0) {
      prepare_coil_pass(n, pass);
      FREE(&external->A_source, "souce->field.external->A_source");
      external->A_source =
          real_allocate((unsigned long)no_source_variables, "field_source->field.external->A_source");
   }
   _REGULARIZATION_WORK *regularization = external_field_regularization_work;
   double *rhs = nullptr;
   if (regularization_on() && regularization == nullptr) warn_unregularized_coils(pass);
   if (regularization_on() && regularization != nullptr) {
      rhs = regularization->system_equation->RHS;
      for (int i = 0; i < regularization->no_regularization_unknowns; i++) rhs[i] = 0.0;
   }
   load_vector_by_external_field_source(n, external, work, pass->source_matrix, external->A_source,
                                        pass->A_flags, rhs);
   if (rhs != nullptr) regularize_load_vector(rhs, work, regularization);
   for (int i = 0; i < n; i++) work[i] *= region_multi;
   free_sparse_vector(source->load_vector);
   source->load_vector = shrink_vector_to_sparse(n, work);
}

void surface_current_load_vector(_FIELD_SOURCE *source) {
   const _SURFACE_SOURCE *surface = surface_source_of(source);
   const _VARIABLE *first =
       surface->potential != nullptr && surface->potential->no_variables > 0
           ? &surface->potential->variables[0]
           : nullptr;
   free_sparse_vector(source->load_vector);
   source->load_vector = first != nullptr ? one_component_sparse_vector(
                                                first->unknown - 1, surface->value * region_multi)
                                          : allocate_sparse_vector(0);
}

void load_vector_of_source(_FIELD_SOURCE *source, int n, double *work, _COIL_PASS *pass) {
   switch (source->source_type) {
      case COIL_SOURCE:
         if (global_motion_run() && !source->in_circuit) return;   // formed at every step
         coil_load_vector(source, n, work, pass);
         return;
      case SUFCUR_SOURCE: surface_current_load_vector(source); return;
      case ELMCUR_SOURCE: stop_not_built("the load vectors of ELMCUR sources");
      case SDEFCOIL_SOURCE: stop_not_built("the load vectors of SDEFCOIL sources");
      case PHICOIL_SOURCE: stop_not_built("the load vectors of PHICOIL sources");
      case DCCURR_SOURCE: stop_not_built("the load vectors of DCCURR sources");
      case MAGNET_SOURCE: stop_not_built("the load vectors of MAGNET sources");
      case WGMODE_SOURCE: stop_not_built("the load vectors of wave-guide ports");
      default: return;   // their vectors come from the assemblies
   }
}

bool coil_in_circuit_or_network() {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].source_type == COIL_SOURCE && field_sources.data[i].in_circuit)
         return true;
   return false;
}

double *square_matrix(int m, const char *label) {
   return real_allocate((unsigned long)m * (unsigned long)m, label);
}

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
   if (calculate_COIL_inductance) stop_not_built("the coil inductances");
   for (int k = 0; k < m * m; k++) field_sources.self_inductances[k] = L[k];
   if (!global_motion_run()) external_field_source_internal_inductance(n, L);
   for (int i = 0; i < m; i++)
      for (int j = 0; j < i; j++) L[j * m + i] = L[i * m + j];
   for (int k = 0; k < m * m; k++) field_sources.inductance0[k] = L[k];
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
      load_vector_of_source(source, n, work, &pass);
      field_sources.resistances[source->index] = 0.0;   // no conductor kind in this build
   }
   if (regularization_on() && !global_motion_run()) remove_regularization_variable();
   make_inductance_matrices(n);
   if (Direct_Current == 0) free_source_h_matrix(&pass.source_matrix);
   FREE(&pass.A_flags, "A_flags");
   FREE(&work, "work");
}

int isEPOTSUF_element(const _S_ELEMENT *element) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->source_type != EPOTSUF_SOURCE || source->field == nullptr) continue;
      // The electrode record begins with its surface material id.
      if (*static_cast<const int *>(source->field) == element->material_id) return i;
   }
   return -1;
}
