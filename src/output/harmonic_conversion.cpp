// output/harmonic_conversion.cpp
// "solutions" to "solutions_fft": the samples of one period, block of
// unknowns by block of unknowns, each unknown's row of N samples turned into
// its N/2 harmonics; in the first block also, to "field_souces_fft", the
// stored source potentials of moving coils (one series per source
// variable) and then the COIL source amplitudes. Exactly N counted samples are taken: a longer range
// ends after them, a shorter file stops the run, so the reading pass always
// finds one spectrum per unknown. A rotor run's moving edges are sampled
// too, each under the combination its step was solved with, and their
// spectra follow the unknowns': the output gives each an unknown of its own.
#include <cmath>
#include <cstdio>

#include "mesh/field_values.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/time_differentiation.h"
#include "output/transient_output_control.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

// The sampled period: n counted samples, the time of the first, the span
// from the first to the last and the last step length.
struct SAMPLING {
   int    n = 0;
   double first = 0.0, span = 0.0, dt = 0.0, previous = 0.0;
   double period() const { return span + dt; }
   // Where the first sample lies in its period: the spectra refer to t = 0.
   double first_sample_turns() const {
      const double turns = std::fmod(first / period(), 1.0);
      return std::isfinite(turns) ? turns : 0.0;
   }
};

struct CONVERSION {
   int     N;
   int     size;              // unknowns per block
   int     n_loops;
   int     n_coils;           // COIL sources
   double *series;            // N samples of up to size unknowns
   double *amplitudes;        // n_coils rows of N samples, first block only
   int     n_sources;         // source variables of moving coils; else 0
   double *sources;           // n_sources rows of N samples, first block only
   double *source_sample;     // one stored source potential
   int     n_sliding;         // moving edges of a rotor run; else 0
   double *sliding;           // n_sliding rows of N samples, first block only
};

void open_solutions() {
   ffile_open(ffile_solutions, "r");
   total_no_unknowns = file_solutions_skip(ffile_solutions, &no_unknowns);
   blocked_fseek(ffile_solutions, 8, SEEK_CUR);   // the two moving-source words
}

// source: where the record's source potential goes; null passes over it.
bool read_record(int *step, double *time, double *into, double *source) {
   if (file_solutions_read_4_1(no_source_variables, source) == 0) return false;
   return file_solutions_read_4(step, time, total_no_unknowns, into) != 0;
}

[[noreturn]] void stop_for_missing_samples(int found, int N) {
   error_message("****  only %d of %d samples of one period are in file solutions. Job stops. ****\n",
                 found, N);
   EXIT(1);
}

// The block holds the samples one after the other, each the block's part
// of a record: the reading stays a plain copy, and the transform gathers
// each unknown's series. A block of all unknowns takes each record straight
// into its place, without the copy.
double *record_buffer(const CONVERSION &c, int count, int s) {
   return count == total_no_unknowns ? c.series + (long)s * count : solution;
}

// The moving edges' series, which the reading pass numbers after all
// unknowns; the count stands in for the face unknowns from here on.
void prepare_sliding_series(CONVERSION *c) {
   if (calculation.rotor_motion == 0) return;
   prepare_sliding_faces();
   c->n_sliding = no_moving_sliding_edges(&sliding_faces);
   sliding_faces.no_sliding_unknowns = c->n_sliding;
   if (FILE *check = check_stream())
      fprintf(check, "convert_A_time_series_to_fft, total_no_unknowns=%d, no_unknowns_of_sliding_face=%d\n",
              total_no_unknowns, c->n_sliding);
   if (c->n_sliding != 0)
      c->sliding = real_allocate((unsigned long)c->n_sliding * (unsigned long)c->N,
                                 "sliding_variables in transient_output_control");
}

void store_sample(const CONVERSION &c, double *record, int first, int count, int s,
                  bool first_block) {
   double *const to = c.series + (long)s * count;
   if (record != to)
      for (int u = 0; u < count; u++) to[u] = record[first + u];
   if (first_block && c.n_coils != 0) {
      set_amplitude(time_controls.time, record);
      calculate_amplitude_of_field_sources(c.amplitudes + s, c.N);
   }
   if (first_block)
      for (int v = 0; v < c.n_sources; v++) c.sources[(long)v * c.N + s] = c.source_sample[v];
   if (first_block && c.n_sliding != 0)
      calculate_sliding_edge_potentials_fft(&sliding_faces, record, c.sliding + s, c.N);
}

// Reads the block's samples; the sampled period, or a stop when the file
// ends before N samples.
SAMPLING read_block(const CONVERSION &c, int first, int count, bool first_block) {
   const _OUTPUT_STEP_RANGE &range = multi_output_steps.steps[0];
   SAMPLING s;
   int      step = 0;
   double   time = 0.0;
   while (s.n < c.N) {
      double *const record = record_buffer(c, count, s.n);
      if (!read_record(&step, &time, record, first_block ? c.source_sample : nullptr)) {
         if (time_controls.step < range.last)
            fprintf(ffile_print_out->stream,
                    "\n****  time step %d cannot be read from file_solutions ****\n",
                    time_controls.step);
         stop_for_missing_samples(s.n, c.N);
      }
      time_controls.step = step;
      time_controls.time = time;
      if (step > range.last) stop_for_missing_samples(s.n, c.N);
      if (step < range.initial) continue;
      if (s.n > 0) {
         s.dt = time - s.previous;
         s.span += s.dt;
      } else {
         s.first = time;
      }
      s.previous = time;
      store_sample(c, record, first, count, s.n, first_block);
      s.n++;
   }
   return s;
}

// A fresh page is cleared by the kernel at its first write; the block's
// pages are first written on all threads, not one after the other as the
// samples come in.
void touch_pages(double *block, unsigned long n) {
   const long doubles_a_page = 512;
#pragma omp parallel for schedule(static)
   for (long i = 0; i < (long)n; i += doubles_a_page) block[i] = 0.0;
}

void write_rows(const double *rows, long count, int N, _FFILE *file) {
   blocked_write(rows, sizeof(double), (unsigned long)count * (unsigned long)N, file);
}

}  // namespace

void convert_A_time_series_to_fft(int N) {
   if (post_file_out.POST_FFT == -1) return;
   ffile_solutions_fft = ffile_create("solutions_fft", BINARY_FILE);
   ffile_open(ffile_solutions_fft, "w");
   open_solutions();
   CONVERSION c{};
   c.N = N;
   c.n_coils = no_EXTERNAL_CURRENT_TYPE();
   c.n_sources = calculation.coil_motion != 0 ? no_source_variables : 0;
   prepare_sliding_series(&c);
   if (c.n_coils != 0)
      c.amplitudes = real_allocate((unsigned long)c.n_coils * (unsigned long)N, "series_amplitudes");
   if (c.n_sources != 0) {
      c.sources = real_allocate((unsigned long)c.n_sources * (unsigned long)N, "series_A_source");
      c.source_sample = real_allocate((unsigned long)c.n_sources, "A_source_work");
   }
   if (c.n_coils != 0 || c.n_sources != 0) {
      ffile_field_sources_fft = ffile_create("field_souces_fft", BINARY_FILE);
      ffile_open(ffile_field_sources_fft, "w");
   }
   solution = real_allocate((unsigned long)total_no_unknowns, "solution");
   const unsigned long doubles = callocAllocateData(total_no_unknowns, (unsigned long)N, &c.size, 0);
   c.series = real_allocate(doubles, "A_series_solution in transient_output_control");
   touch_pages(c.series, doubles);
   c.n_loops = (total_no_unknowns + c.size - 1) / c.size;
   if (FILE *check = check_stream())
      fprintf(check, "convert_A_time_series_to_fft, size=%d, n_loops=%d\n", c.size, c.n_loops);

   int last_count = 0;
   SAMPLING s;
   for (int b = 0; b < c.n_loops; b++) {
      const int first = b * c.size;
      const int count = total_no_unknowns - first < c.size ? total_no_unknowns - first : c.size;
      if (b > 0) open_solutions();
      s = read_block(c, first, count, b == 0);
      transform_columns(c.series, count, N, ffile_solutions_fft, s.first_sample_turns());
      if (b == 0 && c.n_sources != 0) {
         transform_rows(c.sources, c.n_sources, N, s.first_sample_turns());
         write_rows(c.sources, c.n_sources, N, ffile_field_sources_fft);
      }
      if (b == 0 && c.n_coils != 0) {
         transform_rows(c.amplitudes, c.n_coils, N, s.first_sample_turns());
         write_rows(c.amplitudes, c.n_coils, N, ffile_field_sources_fft);
      }
      last_count = count;
   }
   if (c.n_sliding != 0) {
      transform_rows(c.sliding, c.n_sliding, N, s.first_sample_turns());
      write_rows(c.sliding, c.n_sliding, N, ffile_solutions_fft);
   }
   for (int k = 0; k < N / 2; k++) dTransPos[k] = k / s.period();
   if (FILE *check = check_stream())
      fprintf(check, "finish convert_A_time_series_to_fft, n=%d, n_loops=%d, no1=%d, no2=%d\n", s.n,
              c.n_loops, last_count, last_count);
   FREE(&c.series, "A_series_solution in transient_output_control");
   FREE(&c.amplitudes, "series_amplitudes");
   FREE(&c.sources, "series_A_source");
   FREE(&c.source_sample, "A_source_work");
   FREE(&c.sliding, "sliding_variables in transient_output_control");
   FREE(&solution, "solution");
   ffile_close(ffile_solutions);
   ffile_close(ffile_solutions_fft);
   if (ffile_field_sources_fft != nullptr) ffile_close(ffile_field_sources_fft);
}
