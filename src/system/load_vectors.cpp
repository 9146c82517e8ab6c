// system/load_vectors.cpp
// Sums of the field sources' unit load vectors weighted by their time
// variations, for a time or for an angular frequency, and the bookkeeping
// of the source-term data and of moving coils' stored vectors. A source
// driven by a circuit or network never enters the sums here: its current is
// an unknown, so its vector reaches the system through the circuit terms.
#include "system/load_vectors.h"

#include "matrix/non_linear_assembly.h"

#include <cmath>
#include <cstring>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/sparse_vector.h"
#include "mesh/field_values.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "source/circuit.h"
#include "source/network.h"
#include "source/source_load_vectors.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/exit.h"

int    *A_flag = nullptr;
double *total_A_source = nullptr;
_FFILE *coil_vector_file = nullptr;

static const _TIME_EVOLUTION *time_evolution_of(const _FIELD_SOURCE *source) {
   return static_cast<const _TIME_EVOLUTION *>(source->time_evolution);
}

// The kinds whose amplitude the direct-current variant replaces by its time
// derivative: their load vectors drive the time derivative of the field.
static bool follows_derivative_in_direct_current(int source_type) {
   switch (source_type) {
      case COIL_SOURCE:
      case MAGNET_SOURCE:
      case EPOTVOL_SOURCE:
      case HEATVOL_SOURCE:
      case MPOTSUF_SOURCE: return true;
      default: return false;
   }
}

// The electrostatic scale factor lives in the records of the electrode and
// port kinds, which this build does not make.
static bool needs_electrostatic_factor(int source_type) {
   return calculation.static_type == 1 &&
          (source_type == EPOTSUF_SOURCE || source_type == WGMODE_SOURCE ||
           source_type == TEMPSUF_SOURCE);
}

static double static_amplitude(const _FIELD_SOURCE *source, double t) {
   const _TIME_EVOLUTION *te = time_evolution_of(source);
   if (follows_derivative_in_direct_current(source->source_type) && Direct_Current &&
       !calculation.coil_motion)
      return derivative_of_time_function(t, te);
   if (needs_electrostatic_factor(source->source_type))
      stop_not_built("the electrostatic source records");
   return time_function(t, te, 0);
}

// The static network is solved alone; its FEM series carry the currents found.
static void add_static_network_load(double t, double *f) {
   network_current_in_static_case(t);
   for_each_network_element([&](const _NETWORK_ELEMENT *e) {
      const _FIELD_SOURCE *source = e->kind == NETWORK_FEM ? network_field_source(e) : nullptr;
      if (source != nullptr && source->load_vector != nullptr)
         add_sparse_vector(source->load_vector, e->current, f);
   });
}

void total_load_vector(double t, int n, double *f) {
   for (int i = 0; i < n; i++) f[i] = 0.0;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->in_circuit || source->load_vector == nullptr) continue;
      add_sparse_vector(source->load_vector, static_amplitude(source, t), f);
   }
   // Static runs solve a circuit or network alone at t and add its currents.
   if (calculation.TRANSIENT) return;
   if (network != nullptr) add_static_network_load(t, f);
   if (!circuit.on) return;
   circuit_current_in_static_case(t);
   for (int j = 0; j < circuit.no_power_supplies; j++)
      add_power_supply_load_vector(j, circuit.power_supplies[j].current * region_parallel, f);
}

void total_load_vector_in_AC(double omega, int n, COMPLEX *F) {
   // The slip of a rotor mesh scales the supplies of rotor circuits only,
   // and those need the circuit; a rotor mesh itself is not built.
   if (calculation.rotor_motion) stop_not_built("the slip of a moving mesh in AC runs");
   for (int i = 0; i < n; i++) F[i] = COMPLEX{0.0, 0.0};
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->in_circuit) continue;
      const _TIME_EVOLUTION *te = time_evolution_of(source);
      if (te == nullptr) {
         error_message("*** Error: No set Field_sources in CIRCUIT or NETWORK, id=%d\n",
                       source->series_no);
         EXIT(1);
      }
      if (source->load_vector == nullptr) continue;
      add_sparse_vector_in_complex(source->load_vector, te->amplitude * cos(te->phase),
                                   te->amplitude * sin(te->phase), F);
   }
   if (circuit.on) add_circuit_load_in_AC(F, omega, 1.0);
   else if (network != nullptr) RHS_vector_in_AC_by_network(n, F, omega, 1.0);
}

static bool is_coil(const _FIELD_SOURCE *source) { return source->source_type == COIL_SOURCE; }

static bool any_coil(bool only_outside_circuits) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (is_coil(source) && !(only_outside_circuits && source->in_circuit)) return true;
   }
   return false;
}

void load_vectors_by_external_field_sources(int /*n*/) {
   if (any_coil(false)) stop_not_built("the load vectors of moving COIL sources");
}

static bool is_non_linear_material(const _MAT_PROPERTY *material) {
   return material->magnetic_property != nullptr &&
          material->magnetic_property->type != MAGNETIC_LINEAR;
}

static bool is_deforming_material(const _MAT_PROPERTY *material) {
   return ((material->flags & MAT_DEFORMATION) >> 6) == 2;
}

void update_RHS_element_vectors(double *rhs, const double *x) {
   // The element loads enter with the weight (1 - theta): none at theta = 1.
   if (theta_method_theta == 1.0) return;
   bool non_linear = false;
   for (int e = 0; e < no_v_elements; e++) {
      const _MAT_PROPERTY *material = v_elements[e].material;
      if (material == nullptr) continue;
      non_linear = non_linear || (calculation.NON_LINEAR && is_non_linear_material(material));
      if (calculation.deformed_motion && is_deforming_material(material))
         stop_not_built("the element loads of deforming regions");
   }
   if (!non_linear) return;
   double *const current = solution;
   solution = const_cast<double *>(x);
   add_non_linear_element_loads(-(1.0 - theta_method_theta), rhs);
   solution = current;
}

// A job that made the matrices still holds every source's vector; one that
// did not reads them back from "load_vector".
static bool some_load_vector_missing() {
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (field_sources.data[i].load_vector == nullptr) return true;
   return false;
}

void allocate_for_source_term(int /*no_source_entries*/) {
   const bool electrostatic_in_memory = calculation.static_type == 1 && calculation.TEMP_DEPEND;
   if (some_load_vector_missing() && !electrostatic_in_memory) input_load_vector();
   if (Potential_in_reduced_region == 1) return;
   // Only moving coils form their COIL load vectors again during the run.
   if (calculation.coil_motion && any_coil(false))
      stop_not_built("the load vectors of moving COIL sources");
}

void free_for_source_term() {
   FREE(&A_flag, "A_flag");
   FREE(&total_A_source, "total_A_source");
}

// ---- moving-coil slots ------------------------------------------------------------

static bool slots_in_use() { return coil_vector_file != nullptr; }

void input_load_vector_of_COIL_MOTION(int s) {
   if (!slots_in_use()) return;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (is_coil(source))
         source->motion_load_vectors[s] =
             read_sparse_vector(source->motion_load_vectors[s], coil_vector_file);
   }
}

static void rotate_slots(SPARSE_VECTOR **slots, int k) {
   if (k == 1) k = 2;   // one exchange either way
   SPARSE_VECTOR *first = slots[0];
   for (int j = 1; j < k; j++) slots[j - 1] = slots[j];
   slots[k - 1] = first;
}

void swap_load_vector_of_COIL_MOTION(int k) {
   if (!slots_in_use() && !calculate_COIL_inductance) return;
   if (k < 1 || k > 4) return;
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (is_coil(&field_sources.data[i]))
         rotate_slots(field_sources.data[i].motion_load_vectors, k);
}

void clear_load_vector_of_COIL_MOTION(int s) {
   if (!slots_in_use()) return;
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (is_coil(&field_sources.data[i]))
         clear_sparse_vector(field_sources.data[i].motion_load_vectors[s]);
}

// Slot 0 becomes the mean of itself and slot 1; both come from one coil at
// neighbouring positions, so they share a pattern and pair entry by entry.
static void average_first_two_slots(SPARSE_VECTOR **slots) {
   SPARSE_VECTOR *a = slots[0];
   const SPARSE_VECTOR *b = slots[1];
   if (a == nullptr || b == nullptr) return;
   const int count = a->count < b->count ? a->count : b->count;
   for (int j = 0; j < count; j++) a->values[j] = 0.5 * (a->values[j] + b->values[j]);
}

// Slot 3 may hold the only reference to the vector it loses (the coil's
// previous load vector); dropping it unreleased would leak one vector per
// step.
static void replace_slot_3(_FIELD_SOURCE *source, SPARSE_VECTOR *vector) {
   SPARSE_VECTOR **slots = source->motion_load_vectors;
   SPARSE_VECTOR *old = slots[3];
   slots[3] = vector;
   if (old == nullptr || old == source->load_vector) return;
   for (int j = 0; j < 4; j++)
      if (slots[j] == old) return;
   free_sparse_vector(old);
}

static void set_active_slot(_FIELD_SOURCE *source, int mode, int k) {
   SPARSE_VECTOR **slots = source->motion_load_vectors;
   if (mode == 3 && k >= 1 && k <= 3) {
      source->load_vector = slots[k];
      replace_slot_3(source, slots[k - 1]);
      return;
   }
   if (mode == 2) average_first_two_slots(slots);
   source->load_vector = slots[0];
}

void set_load_vector_of_COIL_MOTION(int mode, int k) {
   if (!slots_in_use()) return;
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (is_coil(&field_sources.data[i])) set_active_slot(&field_sources.data[i], mode, k);
}

static bool held_earlier(SPARSE_VECTOR *const *slots, int j) {
   for (int i = 0; i < j; i++)
      if (slots[i] == slots[j]) return true;
   return false;
}

void free_load_vectors_of_COIL_MOTION() {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (!is_coil(source)) continue;
      SPARSE_VECTOR **slots = source->motion_load_vectors;
      bool active_in_slot = false;
      for (int j = 0; j < 4; j++) {
         if (slots[j] == source->load_vector) active_in_slot = true;
         if (!held_earlier(slots, j)) free_sparse_vector(slots[j]);
      }
      for (int j = 0; j < 4; j++) slots[j] = nullptr;
      if (active_in_slot) source->load_vector = nullptr;
   }
}

void calculate_induced_voltage_by_COIL_MOTION(int /*mode*/, const double * /*t*/,
                                              double *const * /*x*/) {
   if (calculate_COIL_inductance && calculation.coil_motion && any_coil(false))
      stop_not_built("the motional voltage of COIL sources");
}
