// system/step_rhs.cpp
// The right-hand side of a theta-method step. R x_old carries the old
// solution forward; the sources enter twice, at the old time with weight
// 1 - theta and at the new time with weight theta. In CYCLE runs the source
// sums repeat every CYCLE steps, so the first cycle's new-time sums are
// written to "cyclic_source" and replayed, and the old-time sum of a step is
// the new-time sum of the step before, kept in one buffer.
#include "system/step_rhs.h"
#include "source/source_load_vectors.h"

#include <cstring>

#include "matrix/matrix_products.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "model/field_sources.h"
#include "model/network.h"
#include "settings/run_settings.h"
#include "solver/matrix_refill.h"
#include "solver/system_equation.h"
#include "source/circuit.h"
#include "source/network.h"
#include "source/source_amplitudes.h"
#include "source/time_function.h"
#include "system/load_vectors.h"
#include "system/theta_matrices.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// The source sum of the latest cyclic step, n doubles. It must outlive the
// first segment: a later segment's first old-time pass reads it.
static double *cyclic_sum = nullptr;
static int     cyclic_sum_length = 0;

void free_cyclic_source_sum() {
   FREE(&cyclic_sum, "load_vector");
   cyclic_sum_length = 0;
}

static double *cyclic_sum_buffer(int n) {
   if (cyclic_sum != nullptr && cyclic_sum_length == n) return cyclic_sum;
   free_cyclic_source_sum();
   cyclic_sum = static_cast<double *>(CALLOC((unsigned long)n, sizeof(double), "load_vector"));
   cyclic_sum_length = n;
   return cyclic_sum;
}

// The other kinds are driven through circuit or network unknowns.
static bool enters_step_rhs(const _FIELD_SOURCE *source) {
   if (source->in_circuit) return false;
   switch (source->source_type) {
      case COIL_SOURCE:
      case MAGNET_SOURCE:
      case SUFCUR_SOURCE:
      case MPOTSUF_SOURCE: return true;
      default: return false;
   }
}

// v += weight sum f_s(t) b_s; a zero product adds nothing.
static void add_source_sum(double *v, double t, double weight) {
   for (int i = 0; i < field_sources.no_field_sources; i++) {
      _FIELD_SOURCE *source = &field_sources.data[i];
      if (!enters_step_rhs(source)) continue;
      // A magnet that stretches with its mesh takes the present shape.
      refresh_deforming_magnet(source);
      if (source->load_vector == nullptr) continue;
      const double f =
          time_function(t, static_cast<const _TIME_EVOLUTION *>(source->time_evolution), 0);
      add_sparse_vector(source->load_vector, weight * f, v);
   }
}

void RHS_vector_by_non_circuit_sources(double *rhs, double t, double /*unused*/, double weight) {
   if (weight != 0.0) add_source_sum(rhs, t, weight);
}

static void add_scaled(int n, double weight, const double *v, double *rhs) {
   for (int i = 0; i < n; i++) rhs[i] += weight * v[i];
}

static void multiply_by_r(const _SPARSE_MATRIX *r, const double *x, double *rhs, int clear) {
   if (matrix_asymmetry)
      product_of_asymmetric_matrix_and_vector(r, x, rhs, nullptr, clear);
   else
      product_of_matrix_and_vector(r, x, rhs, nullptr, clear);
}

static bool dielectric_run() {
   return calculation.TRANSIENT == 1 && calculation.displacement_current != 0;
}

static void matrix_terms(const double *x_old, double *rhs, double dt,
                         _SYSTEM_EQUATION *equation) {
   // The conductances that follow the temperature are kept beside the
   // stored R and added to it.
   _SPARSE_MATRIX *r = r_matrix_read(equation, dt);
   update_non_linear_r_matrix(r, equation->r_matrix_nonlinear);
   multiply_by_r(r, x_old, rhs, 1);
   const bool element_loads = calculation.NON_LINEAR == 1 || calculation.deformed_motion;
   if (element_loads && theta_method_theta != 1.0) update_RHS_element_vectors(rhs, x_old);
   // The permittivity block shares R's arrays, so it is read after R x_old.
   // A moving conductor's R holds it already, beside the up-wind terms.
   if (dielectric_run() && calculation.STEADY_CURRENT == 0)
      multiply_by_r(r_matrix_read_for_dielectric_conductivity(equation, dt), x_old, rhs, 0);
}

// Before step CYCLE + 1 the buffer holds nothing yet worth keeping, so it is
// summed afresh at the old time; later the previous step's new-time sum,
// still in the buffer, is the old-time sum.
static void cyclic_old_time_sources(int n, double *rhs, double t_old, double weight) {
   double *sum = cyclic_sum_buffer(n);
   if (time_controls.step <= time_controls.CYCLE) {
      for (int i = 0; i < n; i++) sum[i] = 0.0;
      add_source_sum(sum, t_old, 1.0);
   }
   add_scaled(n, weight, sum, rhs);
}

// The driver opens "cyclic_source" for the loop; a step that finds it
// closed opens it itself, for writing in the first cycle, else for reading
// what an earlier run left (a missing file is the file table's stop).
static void open_cyclic_source(bool first_cycle) {
   if (ffile_cyclic_source->stream == nullptr)
      ffile_open(ffile_cyclic_source, first_cycle ? "w+b" : "rb");
}

static void cyclic_new_time_sources(int n, double *rhs, double t, double weight) {
   double *sum = cyclic_sum_buffer(n);
   const int step = time_controls.step, cycle = time_controls.CYCLE;
   open_cyclic_source(step <= cycle);
   if (step > cycle) {
      if ((step - 1) % cycle == 0) blocked_rewind(ffile_cyclic_source);
      read_checked(sum, sizeof(double), (unsigned long)n, ffile_cyclic_source, "source sum");
   } else {
      for (int i = 0; i < n; i++) sum[i] = 0.0;
      add_source_sum(sum, t, 1.0);
      blocked_write(sum, sizeof(double), (unsigned long)n, ffile_cyclic_source);
   }
   add_scaled(n, weight, sum, rhs);
}

void update_RHS_vector(int n, const double *x_old, double *rhs, double t, double dt,
                       double /*dt_previous*/, _SYSTEM_EQUATION *equation,
                       int matrix_terms_only) {
   if (!calculation.TRANSIENT) return;
   matrix_terms(x_old, rhs, dt, equation);
   const double theta = theta_method_theta, t_old = t - dt;
   // The circuit's terms of the step's start come before the source loads,
   // those of its end after them. The start terms carry the circuit's share
   // of R x_old, so the matrix terms alone include them.
   if (circuit.on) RHS_vector_by_circuit(n, rhs, x_old, t_old, dt);
   else if (network != nullptr) RHS_vector_by_network(n, rhs, x_old, t_old, dt);
   if (matrix_terms_only) return;
   // Moving coils: the old-time sum still takes the vectors of the old
   // positions; the new positions' vectors are made before the new-time sum.
   // A cycle replays only the sums of the sources no circuit drives: the
   // circuit's or network's couplings and the stored source potentials
   // follow the coils to every step's own position.
   const bool renew_coils = calculation.coil_motion != 0;
   // The coils a circuit or network drives take their inductances for the
   // new positions too, after the start terms used those of the old ones.
   const auto move_coils_on = [&] {
      if (!renew_coils) return;
      load_vectors_by_external_field_sources(n);
      renew_inductances_of_moving_coils(false);
   };
   if (time_controls.CYCLE > 0) {
      cyclic_old_time_sources(n, rhs, t_old, 1.0 - theta);
      move_coils_on();
      cyclic_new_time_sources(n, rhs, t, theta);
   } else {
      RHS_vector_by_non_circuit_sources(rhs, t_old, 0.0, 1.0 - theta);
      move_coils_on();
      RHS_vector_by_non_circuit_sources(rhs, t, 0.0, theta);
   }
   if (circuit.on) post_RHS_vector_by_circuit(rhs, t, dt);
   else if (network != nullptr) post_RHS_vector_by_network(n, rhs, t, dt);
}
