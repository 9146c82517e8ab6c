// system/load_vectors.cpp
// Sums of the field sources' unit load vectors weighted by their time
// variations, for a time or for an angular frequency, and the bookkeeping
// of the source-term data and of moving coils' vectors, formed anew at each
// step and stored for the replay. A source
// driven by a circuit or network never enters the sums here: its current is
// an unknown, so its vector reaches the system through the circuit terms.
#include "system/load_vectors.h"
#include "system/scalar_load_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "element/element_geometry.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/element_matrix.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/sparse_vector.h"
#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "mesh/surface_geometry.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/system_equation.h"
#include "source/circuit.h"
#include "source/coil_block.h"
#include "source/coil_integrals.h"
#include "source/coil_load_vector.h"
#include "source/coil_regularization.h"
#include "source/network.h"
#include "source/rotor_slip.h"
#include "source/source_amplitudes.h"
#include "source/source_load_vectors.h"
#include "source/source_matrix.h"
#include "source/time_function.h"
#include "utility/allocate.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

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

// A floating electrode given a charge per unit area carries the density
// times its area; every other source its value as it is. A job that did
// not number the unknowns knows the electrode as floating by its shared
// unknown, and measures its area here.
static double electrostatic_factor(const _FIELD_SOURCE *source) {
   if (calculation.static_type != 1 || source->source_type != EPOTSUF_SOURCE) return 1.0;
   _ELECTRODE *electrode = electrode_of(source);
   const bool floating = electrode->pot_or_charge == 0 &&
                         find_variable(electrode->potential, PHI_NODE) != nullptr;
   if (!floating || electrode->unit_type != 1) return 1.0;
   return electrode_area(electrode);
}

static double static_amplitude(const _FIELD_SOURCE *source, double t) {
   const _TIME_EVOLUTION *te = time_evolution_of(source);
   if (follows_derivative_in_direct_current(source->source_type) && Direct_Current &&
       !calculation.coil_motion)
      return derivative_of_time_function(t, te);
   return time_function(t, te, 0) * electrostatic_factor(source);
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
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (source->in_circuit) continue;
      // A magnet that stretches with its mesh takes the present shape.
      refresh_deforming_magnet(source);
      if (source->load_vector == nullptr) continue;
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
   // The slip of a rotor mesh scales the supplies and elements of the rotor
   // side only; the field sources stand still and keep their frequency.
   const double slip = circuit.on || network != nullptr ? slip_of_rotor_side() : 1.0;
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
   if (circuit.on) add_circuit_load_in_AC(F, omega, slip);
   else if (network != nullptr) RHS_vector_in_AC_by_network(n, F, omega, slip);
}

static bool is_coil(const _FIELD_SOURCE *source) { return source->source_type == COIL_SOURCE; }

static bool any_coil(bool only_outside_circuits) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      if (is_coil(source) && !(only_outside_circuits && source->in_circuit)) return true;
   }
   return false;
}

// ---- the COIL load vectors of a step -------------------------------------------------------

static bool coil_motion_run() { return calculation.coil_motion != 0; }

static bool held_by_a_slot(const _FIELD_SOURCE *source, const SPARSE_VECTOR *vector) {
   for (const SPARSE_VECTOR *slot : source->motion_load_vectors)
      if (slot == vector) return true;
   return false;
}

// Slot 3 may hold the only reference to the vector it loses (the coil's
// previous load vector); dropping it unreleased would leak one vector per
// step.
static void replace_slot_3(_FIELD_SOURCE *source, SPARSE_VECTOR *vector) {
   SPARSE_VECTOR **slots = source->motion_load_vectors;
   SPARSE_VECTOR *old = slots[3];
   slots[3] = vector;
   if (old == nullptr || old == source->load_vector || held_by_a_slot(source, old)) return;
   free_sparse_vector(old);
}

// A moving coil keeps its last vector in slot 3 for the step's old-time
// sources; any other coil lets it go unless a slot still holds it.
static void retire_load_vector(_FIELD_SOURCE *source) {
   SPARSE_VECTOR *current = source->load_vector;
   source->load_vector = nullptr;
   if (current == nullptr) return;
   if (coil_motion_run()) {
      if (source->motion_load_vectors[3] != current) replace_slot_3(source, current);
      return;
   }
   if (!held_by_a_slot(source, current)) free_sparse_vector(current);
}

static double *regularization_rhs() {
   _REGULARIZATION_WORK *work = external_field_regularization_work;
   if (cg_iteration->regularization == 0 || work == nullptr) return nullptr;
   for (int i = 0; i < work->no_regularization_unknowns; i++) work->system_equation->RHS[i] = 0.0;
   return work->system_equation->RHS;
}

static void form_coil_load_vector(_FIELD_SOURCE *source, int n, double *work) {
   _EXTERNAL_FIELD *external = static_cast<_EXTERNAL_FIELD *>(source->field);
   if (external->A_source == nullptr && no_source_variables > 0)
      external->A_source = real_allocate((unsigned long)no_source_variables,
                                         "field_source->field.external->A_source");
   double *rhs = regularization_rhs();
   load_vector_by_external_field_source(n, external, work, source_h_matrix, external->A_source,
                                        A_flag, rhs);
   if (rhs != nullptr) regularize_load_vector(rhs, work, external_field_regularization_work);
   for (int i = 0; i < n; i++) work[i] *= region_multi;
   retire_load_vector(source);
   source->load_vector = shrink_vector_to_sparse(n, work);
}

static bool coil_vector_file_open() {
   return ffile_coil_inductances != nullptr && ffile_coil_inductances->state == FFILE_WRITING;
}

void load_vectors_by_external_field_sources(int n) {
   if (!any_coil(false)) return;
   double *work = real_allocate((unsigned long)n, "work");
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (is_coil(&field_sources.data[i])) form_coil_load_vector(&field_sources.data[i], n, work);
   FREE(&work, "work");
}

void output_load_vectors_of_COIL_MOTION() {
   if (!coil_vector_file_open()) return;
   for (int i = 0; i < field_sources.no_field_sources; i++)
      if (is_coil(&field_sources.data[i]))
         output_sparse_vector(field_sources.data[i].load_vector, ffile_coil_inductances);
}

void output_total_A_source(double /*time*/) {
   if (total_A_source != nullptr) file_solutions_write_2(total_A_source, no_source_variables);
}

// ---- the coils at the start of a step solved again -----------------------------------------

// A motion iterated with the field solves its step once per position; the
// start-of-step terms of each solve take the coils' vectors of the step's
// start, kept as copies (one per source: a COIL's copy, null for any other).
static std::vector<SPARSE_VECTOR *> start_vectors;

static SPARSE_VECTOR *copy_of(const SPARSE_VECTOR *vector) {
   if (vector == nullptr) return nullptr;
   SPARSE_VECTOR *copy = allocate_sparse_vector(vector->count);
   std::copy(vector->index, vector->index + vector->count, copy->index);
   std::copy(vector->values, vector->values + vector->count, copy->values);
   return copy;
}

static void free_start_vectors() {
   for (SPARSE_VECTOR *vector : start_vectors) free_sparse_vector(vector);
   start_vectors.clear();
}

void keep_moving_coils_of_step_start() {
   if (!coil_motion_run()) return;
   free_start_vectors();
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      const _FIELD_SOURCE *source = &field_sources.data[i];
      start_vectors.push_back(is_coil(source) ? copy_of(source->load_vector) : nullptr);
   }
   keep_inductances_of_step_start();
}

// The vector of the position tried last goes where a renewal sends it, so
// the slots keep owning what they owned.
void restore_moving_coils_of_step_start() {
   if (!coil_motion_run() || (int)start_vectors.size() != field_sources.no_field_sources) return;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (!is_coil(source) || start_vectors[(size_t)i] == nullptr) continue;
      retire_load_vector(source);
      source->load_vector = copy_of(start_vectors[(size_t)i]);
   }
   restore_inductances_of_step_start();
}

static bool is_non_linear_material(const _MAT_PROPERTY *material) {
   return material->magnetic_property != nullptr &&
          material->magnetic_property->type != MAGNETIC_LINEAR;
}

static bool is_deforming_material(const _MAT_PROPERTY *material) {
   return ((material->flags & MAT_DEFORMATION) >> 6) == 2;
}

// The loads of the deforming elements whose curl-curl matrix the stored R
// leaves out; non-linear iron, deforming or not, takes its own below.
static void add_deforming_element_loads(double factor, double *rhs) {
   double f[MAX_V_ELEMENT_EDGES];
   for (int e = 0; e < no_v_elements; e++) {
      const _V_ELEMENT *element = &v_elements[e];
      const _MAT_PROPERTY *material = element->material;
      if (material == nullptr || !is_deforming_material(material)) continue;
      if (calculation.NON_LINEAR && is_non_linear_material(material)) continue;
      isotropic_linear_element_load(element, f);
      scatter_non_linear_vector(element, f, 1, factor, rhs);
   }
}

void update_RHS_element_vectors(double *rhs, const double *x) {
   // The element loads enter with the weight (1 - theta): none at theta = 1.
   if (theta_method_theta == 1.0) return;
   bool non_linear = false;
   for (int e = 0; e < no_v_elements && !non_linear; e++) {
      const _MAT_PROPERTY *material = v_elements[e].material;
      non_linear = material != nullptr && calculation.NON_LINEAR && is_non_linear_material(material);
   }
   double *const current = solution;
   solution = const_cast<double *>(x);
   if (calculation.deformed_motion) add_deforming_element_loads(-(1.0 - theta_method_theta), rhs);
   if (non_linear) add_non_linear_element_loads(-(1.0 - theta_method_theta), rhs);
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
   const bool electrostatic_in_memory = potential_run_with_temperatures();
   if (some_load_vector_missing() && !electrostatic_in_memory) input_load_vector();
   // Only moving coils form their COIL load vectors again during the run;
   // fixed coils keep the vectors read above.
   if (Potential_in_reduced_region == 1 || !calculation.coil_motion || !any_coil(false)) return;
   if (Direct_Current != 0) no_source_variables = no_edges;
   else source_h_matrix = read_source_h_matrix(no_unknowns);
   if (no_source_variables == 0) return;
   A_flag = int_allocate((unsigned long)no_edges, "A_flag");
   total_A_source = real_allocate((unsigned long)no_source_variables, "total_A_source");
}

void free_for_source_term() {
   free_start_vectors();
   if (source_h_matrix != nullptr) free_source_h_matrix(&source_h_matrix);
   FREE(&A_flag, "A_flag");
   FREE(&total_A_source, "total_A_source");
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (!is_coil(source) || !calculation.coil_motion) continue;
      FREE(&static_cast<_EXTERNAL_FIELD *>(source->field)->A_source,
           "data->field.external->A_source");
   }
}

// ---- moving-coil slots ------------------------------------------------------------

static bool slots_in_use() {
   return coil_vector_file != nullptr ||
          (ffile_coil_inductances != nullptr && ffile_coil_inductances->stream != nullptr);
}
static _FFILE *slot_file() {
   return coil_vector_file != nullptr ? coil_vector_file : ffile_coil_inductances;
}

// The stored form is held to a load vector of the present numbering: a
// count no larger than the unknowns, positions rising below it.
static SPARSE_VECTOR *read_checked_load_vector(SPARSE_VECTOR *vector, _FFILE *file) {
   vector = read_sparse_vector(vector, file);
   if (vector->count > no_unknowns) stop_damaged_item(file, "load vector count", "above the unknowns");
   for (int k = 0; k < vector->count; k++) {
      if (vector->index[k] >= no_unknowns)
         stop_damaged_item(file, "load vector positions", "beyond the unknowns");
      if (k > 0 && vector->index[k] <= vector->index[k - 1])
         stop_damaged_item(file, "load vector positions", "not rising");
   }
   return vector;
}

void input_load_vector_of_COIL_MOTION(int s) {
   if (!slots_in_use()) return;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (is_coil(source))
         source->motion_load_vectors[s] =
             read_checked_load_vector(source->motion_load_vectors[s], slot_file());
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

// Slot 0 becomes the mean of itself and slot 1, merged by position: a
// shrunk vector drops its exact zeros, so the two patterns may differ, and
// a position one of them lacks counts 0 there.
static void average_first_two_slots(SPARSE_VECTOR **slots) {
   const SPARSE_VECTOR *a = slots[0], *b = slots[1];
   if (a == nullptr || b == nullptr) return;
   SPARSE_VECTOR *mean = allocate_sparse_vector(a->count + b->count);
   int i = 0, j = 0, k = 0;
   while (i < a->count || j < b->count) {
      const bool take_a = j >= b->count || (i < a->count && a->index[i] <= b->index[j]);
      const bool take_b = i >= a->count || (j < b->count && b->index[j] <= a->index[i]);
      mean->index[k] = take_a ? a->index[i] : b->index[j];
      mean->values[k] = 0.5 * ((take_a ? a->values[i++] : 0.0) + (take_b ? b->values[j++] : 0.0));
      k++;
   }
   mean->count = k;
   std::swap(*slots[0], *mean);
   free_sparse_vector(mean);
}

// The vector the coil held before (the last one the solve made, when the
// replay follows it in one job) is released unless a slot still holds it.
static void make_active(_FIELD_SOURCE *source, SPARSE_VECTOR *vector) {
   SPARSE_VECTOR *old = source->load_vector;
   source->load_vector = vector;
   if (old != nullptr && old != vector && !held_by_a_slot(source, old)) free_sparse_vector(old);
}

static void set_active_slot(_FIELD_SOURCE *source, int mode, int k) {
   SPARSE_VECTOR **slots = source->motion_load_vectors;
   if (mode == 3 && k >= 1 && k <= 3) {
      make_active(source, slots[k]);
      replace_slot_3(source, slots[k - 1]);
      return;
   }
   if (mode == 2) average_first_two_slots(slots);
   make_active(source, slots[0]);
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

double *t_dot_of_solution_COIL_MOTION = nullptr;
double *post_t_dot_of_solution_COIL_MOTION = nullptr;

static double dot(const SPARSE_VECTOR *L, const double *x) {
   return L != nullptr && x != nullptr ? dot_product_between_sparse_vector_and_vector(L, x) : 0.0;
}

// (La . x - Lb . x) / (ta - tb): none for equal times.
static double moved_flux_rate(const SPARSE_VECTOR *La, const SPARSE_VECTOR *Lb, const double *x,
                              double ta, double tb) {
   if (ta == tb) return 0.0;
   return (dot(La, x) - dot(Lb, x)) / (ta - tb);
}

static double motional_voltage(const SPARSE_VECTOR *const *L, int mode, int no_slots,
                               const double *t, double *const *x) {
   if (no_slots < 2) return 0.0;   // a static window: nothing moves between slots
   double U = moved_flux_rate(L[1], L[0], x[1], t[1], t[0]) + dot(L[0], t_dot_of_solution_COIL_MOTION);
   if (mode == 3 && no_slots >= 3)
      U += moved_flux_rate(L[2], L[1], x[2], t[2], t[1]) +
           dot(L[1], post_t_dot_of_solution_COIL_MOTION);
   return U;
}

void calculate_induced_voltage_by_COIL_MOTION(int mode, int no_slots, const double *t,
                                              double *const *x) {
   // A coil a circuit or network drives needs it for its voltage; the
   // others show it when the coil inductances are computed.
   if (!calculation.coil_motion) return;
   if (!calculate_COIL_inductance && external_field_source_is_used_in_circuit_or_network != 1)
      return;
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (!is_coil(source) || static_cast<_EXTERNAL_FIELD *>(source->field)->motion == nullptr)
         continue;
      source->induced_voltage =
          motional_voltage(source->motion_load_vectors, mode, no_slots, t, x);
   }
}
