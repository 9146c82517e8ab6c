// output/time_differentiation.cpp
// Derivatives, source totals and source state of one stored step. With
// PHI_OPTION the time-derivative vector carries the node scalar potentials
// themselves, not their rates, so those entries are overwritten with the
// potential after the difference.
#include "output/time_differentiation.h"

#include "settings/run_settings.h"
#include "source/external_field.h"
#include "source/field_sources.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// ---- differences --------------------------------------------------------------------

// The differences stream whole solution vectors once per replayed step and
// are bound by memory: a multiply by the inverse step keeps them there.
void backward_difference(int n, const double *times, double *const *x, double *d) {
   const double *x0 = x[0], *x1 = x[1];
   const double  r = 1.0 / (times[1] - times[0]);
   for (int i = 0; i < n; i++) d[i] = (x1[i] - x0[i]) * r;
}

void central_difference(int n, const double *times, double *const *x, double *d) {
   const double *x0 = x[0], *x1 = x[1], *x2 = x[2];
   const double  r1 = 0.5 / (times[1] - times[0]), r2 = 0.5 / (times[2] - times[1]);
   for (int i = 0; i < n; i++) d[i] = (x1[i] - x0[i]) * r1 + (x2[i] - x1[i]) * r2;
}

// The scalar-potential entries take the potential: slot 1's, or the mean of
// slots 1 and 2 with a three-step window.
void put_potentials(int kind, int n, double *const *x, double *d, const unsigned char *phi) {
   const double *x1 = x[1];
   if (kind == 3) {
      const double *x2 = x[2];
      for (int i = 0; i < n; i++)
         if (phi[i] == 0) d[i] = 0.5 * (x2[i] + x1[i]);
   } else {
      for (int i = 0; i < n; i++)
         if (phi[i] == 0) d[i] = x1[i];
   }
}

// ---- source totals ----------------------------------------------------------------

// A COIL source whose source potentials were never formed adds nothing.
void add_coil_potentials(double *A, int n) {
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      const _FIELD_SOURCE *source = &field_sources.data[k];
      if (source->source_type != COIL_SOURCE) continue;
      const double *a_s = external_field_of(source)->A_source;
      if (a_s == nullptr) continue;
      const double amplitude = source->amplitude;
      for (int i = 0; i < n; i++) A[i] += amplitude * a_s[i];
   }
}

}   // namespace

void time_differentiation(int kind, int n, const double *times, double *const *solutions,
                          double *derivative, const unsigned char *phi_index) {
   switch (kind) {
      case 1:
      case 2: backward_difference(n, times, solutions, derivative); break;
      case 3: central_difference(n, times, solutions, derivative); break;
      default: return;
   }
   if (phi_index != nullptr) put_potentials(kind, n, solutions, derivative, phi_index);
}

void time_differentiation_for_COIL_MOTION(int row, int n, const double *times,
                                          double *const *vectors, double *derivative) {
   backward_difference(n, times + row, vectors + row, derivative);
}

void totaling_A_source(double *A, int n) {
   for (int i = 0; i < n; i++) A[i] = 0.0;
   add_coil_potentials(A, n);
}

void totaling_A_source_sources_read_write(double *A, int n, int step, int store) {
   if (step > time_controls.CYCLE) {
      if (store)
         read_checked(A, sizeof(double), (unsigned long)n, ffile_cyclic_source, "source potentials");
      return;
   }
   totaling_A_source(A, n);
   if (store) blocked_write(A, sizeof(double), (unsigned long)n, ffile_cyclic_source);
}

