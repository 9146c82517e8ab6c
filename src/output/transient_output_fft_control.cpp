// output/transient_output_fft_control.cpp
// The harmonic pass: the transform of one period of stored steps into
// harmonic amplitudes ("solutions_fft", "field_souces_fft"), then each
// harmonic order output from them. Every buffer that holds a value per
// unknown and per sample or order is bounded by the block rule; a model too
// large for one block is converted in several passes over "solutions" and
// read in several passes over "solutions_fft".
#include "output/transient_output_fft_control.h"

#include <omp.h>

#include <cmath>
#include <cstdio>

#include "material/jiles_atherton.h"
#include "material/magnet_non_linear.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/joule_loss.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/B_integration.h"
#include "output/output.h"
#include "output/output_control.h"
#include "output/play_model_replay.h"
#include "output/print_Q_average_in_elements.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/time_differentiation.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/fft.h"
#include "utility/files.h"
#include "utility/processor_load.h"

int     nFFTPoints = 0;
double *dValue = nullptr;
double *dTransVal = nullptr;
double *dTransPos = nullptr;
double *afftv = nullptr;

_FFILE *ffile_solutions_fft = nullptr;
_FFILE *ffile_field_sources_fft = nullptr;
int           reset_time = 0;
unsigned long harmonic_block_limits[2] = {67108864ul, 16777216ul};
unsigned long harmonic_chunk_doubles = 4194304ul;

namespace {

// The scaled DFT of the pass, (1/N) sum_j z_j exp(-2 pi i j k / N) on N
// complex values in place: the FFT of N itself when N is a power of two,
// else the chirp-z plan with the caller's work array. Both plans are only
// read, so threads may share them.
fft_struct power_of_two_plan{};

void scaled_dft(double *z, double *work) {
   if (power_of_two_plan.size != 0) fft(&power_of_two_plan, 0, z);
   else czt_with_work(cztp, 0, z, work);
}

// The spectrum (N doubles: N/2 complex harmonics, order 0 first, the last
// double 0 for odd N) from X_k = (1/N) sum_j x_j exp(-2 pi i j k / N)
// given by X(k, &re, &im).
template <typename ORDER_K>
void write_spectrum(int N, double *spectrum, ORDER_K X) {
   for (int k = 0; k < N / 2; k++) {
      double re, im;
      X(k, &re, &im);
      const double factor = k == 0 ? 1.0 : 2.0;
      spectrum[2 * k] = factor * re;
      spectrum[2 * k + 1] = factor * im;
   }
   if (N % 2 != 0) spectrum[N - 1] = 0.0;
}

// A series whose first sample lies first_sample_turns periods after t = 0
// transforms to c_k exp(i 2 pi k turns) of the harmonics c_k that the AC
// form of the same run gives (phase 0 at t = 0, where the time functions
// of the sources have theirs): each order is turned back by that angle.
void refer_to_time_zero(double *spectrum, int N, double first_sample_turns) {
   if (first_sample_turns == 0.0) return;
   for (int k = 1; k < N / 2; k++) {
      const double angle = -2.0 * M_PI * std::fmod(k * first_sample_turns, 1.0);
      const double C = std::cos(angle), S = std::sin(angle);
      const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
      spectrum[2 * k] = C * re - S * im;
      spectrum[2 * k + 1] = S * re + C * im;
   }
}

// The harmonics of the real series x (and of y, when given), whose samples
// lie stride doubles apart, into sx (and sy), which may coincide with them:
// both series go through one complex transform as z = x + i y, and with Z_k
// its transform,
//   X_k = (Z_k + conj Z_(N-k)) / 2,   Y_k = (Z_k - conj Z_(N-k)) / 2i.
// buffer holds 2N doubles and work the chirp-z plan's padded length in
// complex values.
void transform_series(const double *x, const double *y, long stride, int N, double *sx, double *sy,
                      double *buffer, double *work, double first_sample_turns) {
   for (int j = 0; j < N; j++) {
      buffer[2 * j] = x[j * stride];
      buffer[2 * j + 1] = y != nullptr ? y[j * stride] : 0.0;
   }
   scaled_dft(buffer, work);
   if (y == nullptr) {
      write_spectrum(N, sx, [&](int k, double *re, double *im) {
         *re = buffer[2 * k], *im = k == 0 ? 0.0 : buffer[2 * k + 1];
      });
      refer_to_time_zero(sx, N, first_sample_turns);
      return;
   }
   const double *Z = buffer;
   auto mirror = [N](int k) { return 2 * ((N - k) % N); };
   write_spectrum(N, sx, [&](int k, double *re, double *im) {
      *re = 0.5 * (Z[2 * k] + Z[mirror(k)]);
      *im = 0.5 * (Z[2 * k + 1] - Z[mirror(k) + 1]);
   });
   write_spectrum(N, sy, [&](int k, double *re, double *im) {
      *re = 0.5 * (Z[2 * k + 1] + Z[mirror(k) + 1]);
      *im = 0.5 * (Z[mirror(k)] - Z[2 * k]);
   });
   refer_to_time_zero(sx, N, first_sample_turns);
   refer_to_time_zero(sy, N, first_sample_turns);
}

// Work arrays of every thread over the read-only plans: 2N doubles of
// buffer, then the chirp-z work.
struct THREAD_WORK {
   unsigned long per_thread;
   double       *scratch;
   THREAD_WORK(int N, int threads)
       : per_thread(2ul * (unsigned long)N + 2ul * (unsigned long)cztp->calculate_no),
         scratch(real_allocate(per_thread * (unsigned long)threads, "harmonic work per thread")) {}
   ~THREAD_WORK() { FREE(&scratch, "harmonic work per thread"); }
   double *buffer(int thread) const { return scratch + per_thread * (unsigned long)thread; }
};

void set_frequencies(int N, double T) {
   for (int k = 0; k < N / 2; k++) dTransPos[k] = k / T;
}

}  // namespace

// --- the transform

void initialize_fft(int n) {
   dValue = real_allocate((unsigned long)n, "fft_dValue");
   dTransVal = real_allocate((unsigned long)n, "fft_dVal");
   dTransPos = real_allocate((unsigned long)(n / 2 > 0 ? n / 2 : 1), "fft_dPos");
   afftv = real_allocate(2ul * (unsigned long)n, "afftv");
   cztp = (fft_struct *)CALLOC(1, sizeof(fft_struct), "czt_struct");
   czt_init(n, n);
   if (fft_init(&power_of_two_plan, n) != 0) power_of_two_plan = fft_struct{};
}

void clear_fft() {
   fft_end(&power_of_two_plan);
   if (cztp != nullptr) {
      czt_end();
      FREE(&cztp, "czt_struct");
   }
   FREE(&dValue, "fft_dValue");
   FREE(&dTransVal, "fft_dVal");
   FREE(&dTransPos, "fft_dPos");
   FREE(&afftv, "afftv");
}

void process_fft(int, double T, int N) {
   transform_series(dValue, nullptr, 1, N, dTransVal, nullptr, afftv, cztp->work, 0.0);
   set_frequencies(N, T);
}

void calculate_fft(_FFILE *file, const double *series, int N, double T) {
   transform_series(series, nullptr, 1, N, dTransVal, nullptr, afftv, cztp->work, 0.0);
   set_frequencies(N, T);
   blocked_write(dTransVal, sizeof(double), (unsigned long)N, file);
}

// The rows go through the transform in fixed pairs (0 and 1, 2 and 3, ...;
// an odd last row alone), whatever the number of threads, so every thread
// count gives the same bits.
void transform_rows(double *series, long count, int N, double first_sample_turns) {
   const int         threads = omp_get_max_threads();
   const THREAD_WORK w(N, threads);
   const long        pairs = (count + 1) / 2;
#pragma omp parallel num_threads(working_team(threads))
   {
      double *buffer = w.buffer(omp_get_thread_num());
#pragma omp for schedule(static)
      for (long p = 0; p < pairs; p++) {
         double *x = series + 2 * p * N;
         double *y = 2 * p + 1 < count ? x + N : nullptr;
         transform_series(x, y, 1, N, x, y, buffer, buffer + 2 * N, first_sample_turns);
      }
   }
}

// Chunks of unknowns in two buffers: while one thread writes the spectra
// of a chunk, the others transform the next one, and the writer joins them
// when its write is done.
void transform_columns(const double *samples, long count, int N, _FFILE *file,
                       double first_sample_turns) {
   const int threads = omp_get_max_threads();
   long      chunk = (long)(harmonic_chunk_doubles / (unsigned long)N) & ~1L;
   if (chunk < 2) chunk = 2;
   if (chunk > count) chunk = count;
   const unsigned long chunk_doubles = (unsigned long)chunk * (unsigned long)N;
   double *spectra[2] = {real_allocate(chunk_doubles, "spectra of a chunk of unknowns"),
                               count > chunk ? real_allocate(chunk_doubles, "spectra of a chunk of unknowns")
                                             : nullptr};
   const long no_chunks = (count + chunk - 1) / chunk;
   const auto unknowns_in = [&](long c) { return count - c * chunk < chunk ? count - c * chunk : chunk; };
   const THREAD_WORK w(N, threads);
#pragma omp parallel num_threads(working_team(threads))
   {
      double *buffer = w.buffer(omp_get_thread_num());
      for (long c = 0; c <= no_chunks; c++) {
         if (c > 0) {
#pragma omp single nowait
            blocked_write(spectra[(c - 1) % 2], sizeof(double),
                          (unsigned long)unknowns_in(c - 1) * (unsigned long)N, file);
         }
         if (c == no_chunks) break;
         const long first = c * chunk, pairs = (unknowns_in(c) + 1) / 2;
         double *const out = spectra[c % 2];
#pragma omp for schedule(dynamic, 256)
         for (long p = 0; p < pairs; p++) {
            const long    u = first + 2 * p;
            const double *x = samples + u;
            const double *y = u + 1 < count ? x + 1 : nullptr;
            double       *sx = out + 2 * p * N;
            transform_series(x, y, count, N, sx, y != nullptr ? sx + N : nullptr, buffer, buffer + 2 * N,
                             first_sample_turns);
         }
      }
   }
   FREE(&spectra[0], "spectra of a chunk of unknowns");
   FREE(&spectra[1], "spectra of a chunk of unknowns");
}

unsigned long callocAllocateData(int items, unsigned long n, int *out_size, int limit_flag) {
   const unsigned long limit = harmonic_block_limits[limit_flag == 1 ? 1 : 0];
   int size = items;
   while (size > 0 && (unsigned long)size * n > limit) size /= 2;
   if (size == 0) size = 2;
   *out_size = size;
   return (unsigned long)size * n;
}

bool harmonic_order_selected(int k) {
   static int next_listed = 0;
   if (k == 0) next_listed = 0;
   if (fft_control == nullptr || fft_control->NO_OUTPUT_FREQUENCY_ORDER == 0) return true;
   if (next_listed >= fft_control->NO_OUTPUT_FREQUENCY_ORDER) return false;
   if (fft_control->ORDERS[next_listed] != (double)k) return false;
   next_listed++;
   return true;
}

// --- the COIL sources

int no_EXTERNAL_CURRENT_TYPE() {
   int n = 0;
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == COIL_SOURCE) n++;
   return n;
}

void calculate_amplitude_of_field_sources(double *dst, int stride) {
   int i = 0;
   for (int k = 0; k < field_sources.no_field_sources; k++)
      if (field_sources.data[k].source_type == COIL_SOURCE)
         dst[(long)stride * i++] = field_sources.data[k].amplitude;
}

void set_amplitude_fft(int n_orders, int order, double theta, const double *spectra) {
   const double C = cos(theta), S = sin(theta);
   int i = 0;
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      if (field_sources.data[k].source_type != COIL_SOURCE) continue;
      const double *c = spectra + 2L * n_orders * i++ + 2L * order;
      field_sources.data[k].amplitude = C * c[0] - S * c[1];
   }
}

// --- the pass

namespace {

void announce(const char *line) {
   if (FILE *check = check_stream()) {
      fputs(line, check);
      fflush(check);
   }
}

}  // namespace

void transient_output_fft_control() {
   if (J_A_flag != 0) set_J_A_memory(no_v_elements, v_elements);
   // The play-model states follow the stored steps of the force pass and
   // the phases of every sweep, as a replay of their own.
   start_play_model_replay();
   if (MagnetNonlinearFlag != 0) initialize_Magnet_nonlinear_memory(no_v_elements, v_elements);
   const int N = multi_output_steps.steps[0].interval;
   nFFTPoints = N;
   if (FILE *check = check_stream()) fprintf(check, "nFFTPoints=%d\n", N);
   initialize_fft(N);
   output_prepare_fft(N);
   announce("FFT started\n");
   convert_A_time_series_to_fft(N);
   announce("result_calculation_fft started\n");
   result_calculation_fft(N);
   announce("force transient started\n");
   calculate_forces_transient();
   announce("FFT force started\n");
   convert_forces_time_series_to_fft(N);
   announce("result_calculation_force_fft started\n");
   result_calculation_force_fft(N);
   output_close_fft();
   clear_fft();
   free_J_A_memory();
   end_play_model_replay();
   free_Magnet_nonlinear_memory();
}
