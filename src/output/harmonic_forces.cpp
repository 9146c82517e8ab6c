// output/harmonic_forces.cpp
// The force harmonics of POST_FFT -1: the forces of every step of one
// stored period into "solutions_force", each force component's series into
// its harmonics in "solutions_force_fft", then each order output as the
// forces at a sweep of phase angles or, with AVERAGE set, as the order's
// force spectrum. Exactly N samples are recorded; a static job, which
// records none, or a file with fewer stops before any spectrum is written.
#include <cmath>
#include <cstdio>

#include "mesh/field_values.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/nodal_force.h"
#include "output/output.h"
#include "output/play_model_replay.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/time_differentiation.h"
#include "output/transient_output_fft_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

// Forces pass through three public stages that must run in order: calculate_forces_transient,
// convert_forces_time_series_to_fft, then result_calculation_force_fft. They hand data on through
// two binary files, so memory use depends on block sizes rather than on the whole period. The
// first file is ordered by step and the second by force component, and both keep the kind order of
// kinds_of_run. The middle stage also leaves the order frequencies in dTransPos for the last one.
// All three return at once unless force_harmonics_run holds, so the settings it reads must not
// change between them.
_FFILE *ffile_solutions_force = nullptr;

namespace {

// Largest window of stored steps; calculate_forces_transient keeps w.n within 1..3, so the slot
// arrays cannot be overrun.
enum { MAX_SLOTS = 3 };

_FFILE *ffile_solutions_force_fft = nullptr;

// "Asked" covers printing or posting and decides what is computed and recorded. The "posted" tests
// below are narrower and guard the use of a post file's stream.
bool J_B_asked() {
   return print_out.FORCE_J_B != 0 || (post_data_file != 0 && post_file_out.FORCE_J_B != 0);
}
bool nodal_asked() {
   return print_out.FORCE_NODAL != 0 || (post_data_file != 0 && post_file_out.FORCE_NODAL != 0);
}
bool J_B_posted() { return post_data_file != 0 && post_file_out.FORCE_J_B != 0; }
bool nodal_posted() { return post_data_file != 0 && post_file_out.FORCE_NODAL != 0; }
bool force_harmonics_run() { return post_file_out.POST_FFT == -1 && (J_B_asked() || nodal_asked()); }

// The force kinds in record order: items and where a step's values lie.
struct FORCE_KIND {
   const char *title;
   // Zero leaves the kind out of the record, and every loop over its items then does nothing.
   int         items;
   double     *values;   // 3 per item
};

// Fills all four entries whatever is asked, so a kind's index stays fixed: 0 to 2 are J x B, 3 is
// nodal. The array pointers are copied here, so the force arrays must be allocated before a caller
// uses values.
int kinds_of_run(FORCE_KIND kinds[4]) {
   kinds[0] = {"J_B_of_surface\n", J_B_asked() ? no_thin_conductor_elements : 0,
               J_B__forces_in_thin_conductor_elements};
   kinds[1] = {"J_B_elem\n", J_B_asked() ? no_v_elements : 0, J_B_forces_in_v_elements};
   kinds[2] = {"J_B_node\n", J_B_asked() && post_file_out.NODE_OUT != 0 ? no_nodes : 0,
               nodal_forces_J_B};
   kinds[3] = {"NF_node\n", nodal_asked() ? no_nodes : 0, nodal_forces};
   return 4;
}

// Length of one step's record in doubles. With 10 surface items, 100 volume elements and no node
// kinds it is 3 * 110 = 330.
long record_doubles(const FORCE_KIND kinds[4]) {
   long n = 0;
   for (int k = 0; k < 4; k++) n += 3L * kinds[k].items;
   return n;
}

[[noreturn]] void stop_for_missing_samples(int found, int N) {
   error_message("****  only %d of %d samples of one period are in file solutions. Job stops. ****\n",
                 found, N);
   EXIT(1);
}

// --- recording

struct WINDOW {
   // Slots in use; slot 0 holds the oldest step and slot n - 1 the newest.
   int     n;
   int     steps[MAX_SLOTS];
   double  times[MAX_SLOTS];
   double *x[MAX_SLOTS];
};

// Reads one stored step in two calls, the source-variable part before the unknowns. False means
// that either part could not be read, which ends the recording loop.
bool read_into_slot(WINDOW &w, int k) {
   if (file_solutions_read_4_1(no_source_variables, nullptr) == 0) return false;
   return file_solutions_read_4(&w.steps[k], &w.times[k], total_no_unknowns, w.x[k]) != 0;
}

// Rotates the buffer pointers instead of copying solutions: a, b, c becomes b, c, a. The oldest
// buffer lands in the last slot, where the next read overwrites it. With one slot nothing moves.
void shift(WINDOW &w) {
   double *oldest = w.x[0];
   for (int k = 0; k + 1 < w.n; k++) {
      w.steps[k] = w.steps[k + 1], w.times[k] = w.times[k + 1], w.x[k] = w.x[k + 1];
   }
   w.x[w.n - 1] = oldest;
}

// The step's solution and the time it stands for.
double set_step_solution(const WINDOW &w, double previous_time) {
   // The returned value is the time span that the sample covers; the caller sums the spans into
   // the period. For three slots at times 0, 1 and 3 the middle solution is used and the span is
   // 1.5.
   switch (w.n) {
      case 1: solution = w.x[0]; return w.times[0] - previous_time;
      case 2:
         // Writes through solution, which must therefore point at the separate mean buffer and not
         // at one of the slots being averaged.
         for (int i = 0; i < total_no_unknowns; i++) solution[i] = 0.5 * (w.x[0][i] + w.x[1][i]);
         return w.times[1] - w.times[0];
      default: solution = w.x[1]; return 0.5 * (w.times[2] - w.times[0]);
   }
}

// The time the step's solution stands for (the middle of two stored steps
// whose mean it is), with the source amplitudes and circuit currents at it
// and the source potentials of the COIL sources: the elements at the
// boundary of the total region take their field from them.
void set_source_state(const WINDOW &w) {
   // w.n / 2 is slot 0 for one step and slot 1 for three, the same slot that set_step_solution
   // chose.
   time_controls.time = w.n == 2 ? 0.5 * (w.times[0] + w.times[1]) : w.times[w.n / 2];
   set_current_and_voltage(time_controls.time, no_unknowns, solution, t_dot_of_solution);
   totaling_A_source(A_source, no_source_variables);
}

// The stored-step forms append the step's record of each kind themselves.
void record_step() {
   // The J x B kinds are recorded before the nodal forces, matching the order in which
   // kinds_of_run lets the record be read back.
   if (J_B_asked())
      result_services.force_J_B2(J_B_forces_in_v_elements, J_B__forces_in_thin_conductor_elements,
                                 nodal_forces_J_B);
   if (nodal_asked()) result_services.force_to_nodes2(nodal_forces);
   // The history moves on after the forces of this step have been taken.
   advance_play_model_history();
}

}  // namespace

// Runs the same recording for one step from outside; solution, its time derivative and the source
// state must already be set.
void force_transient_calculation() { record_step(); }

void calculate_forces_transient() {
   if (!force_harmonics_run()) return;
   const int N = nFFTPoints;
   // A static job has no samples, so it stops here before the force file is created.
   if (calculation.TRANSIENT == 0) stop_for_missing_samples(0, N);
   ffile_solutions_force = ffile_create("solutions_force", BINARY_FILE);
   ffile_open(ffile_solutions_force, "w");
   ffile_open(ffile_solutions, "r");
   // The unknown counts come from the file itself, so this has to precede the allocations below.
   total_no_unknowns = file_solutions_skip(ffile_solutions, &no_unknowns);
   blocked_fseek(ffile_solutions, 8, SEEK_CUR);
   WINDOW w{};
   // A TIME_DIFF outside 1..3 falls back to three slots; both 0 and 5 give 3.
   w.n = time_controls.TIME_DIFF >= 1 && time_controls.TIME_DIFF <= 3 ? time_controls.TIME_DIFF : 3;
   // Kept under its own name because solution is redirected to slot buffers when the window has
   // one or three steps.
   double *mean = real_allocate((unsigned long)total_no_unknowns, "solution in transient_output_control");
   solution = mean;
   t_dot_of_solution = real_allocate((unsigned long)total_no_unknowns,
                                     "t_dot_of_solution in transient_output_fft_control");
   for (int k = 0; k < w.n; k++)
      w.x[k] = real_allocate((unsigned long)total_no_unknowns, "work in transient_output_fft_control");
   if (no_source_variables > 0)
      A_source = real_allocate((unsigned long)no_source_variables, "A_source in transient_output_control");
   // Fills all but the newest slot, so that each pass of the main loop completes the window with a
   // single read. With one slot there is nothing to fill.
   for (int k = 0; k < w.n - 1; k++)
      if (!read_into_slot(w, k)) {
         error_message("****  time step %d cannot be read from file_solutions ****\n", k);
         EXIT(1);
      }
   const _OUTPUT_STEP_RANGE &range = multi_output_steps.steps[0];
   // previous_time matters for the one-slot window, whose first span is measured from 0 if no
   // earlier step has been read.
   double T = 0.0, first_time = 0.0, previous_time = w.n > 1 ? w.times[w.n - 2] : 0.0;
   int    count = 0;
   // The count is tested first, so no further step is read once N samples are recorded.
   while (count < N && read_into_slot(w, w.n - 1)) {
      time_controls.step = w.steps[w.n / 2];
      if (time_controls.step > range.last) break;
      if (FILE *check = check_stream())
         fprintf(check, "calculate_forces_transient step_no=%d\n", time_controls.step);
      // Steps before the range are still read and shifted through, so the first recorded sample
      // has its proper neighbours.
      if (time_controls.step >= range.initial) {
         time_differentiation(w.n == 1 ? 0 : w.n, total_no_unknowns, w.times, w.x, t_dot_of_solution,
                              nullptr);
         if (w.n == 2) solution = mean;
         // The spans add up to the period: 40 samples at an even spacing of 0.0005 give T = 0.02.
         T += set_step_solution(w, previous_time);
         set_source_state(w);
         // Taken after set_source_state, which sets time_controls.time to the time of the sample.
         if (count == 0) first_time = time_controls.time;
         count++;
         record_step();
      }
      // Updated for skipped steps too, so the first recorded span starts at the step just before
      // it.
      previous_time = w.times[w.n - 1];
      shift(w);
   }
   if (count < N) stop_for_missing_samples(count, N);
   // The period, then the time the first sample stands for: the spectra
   // refer to t = 0.
   blocked_write(&T, sizeof(double), 1, ffile_solutions_force);
   // The reader expects T and then this time directly after exactly N records; changing the order
   // or the count would misread both.
   blocked_write(&first_time, sizeof(double), 1, ffile_solutions_force);
   // The rotation has permuted the buffers, but each still sits in exactly one slot and is freed
   // once.
   for (int k = 0; k < w.n; k++) FREE(&w.x[k], "work in transient_output_fft_control");
   // Freed through mean, since solution may point at a slot buffer that has just been released.
   FREE(&mean, "solution in transient_output_control");
   FREE(&t_dot_of_solution, "t_dot_of_solution in transient_output_fft_control");
   FREE(&A_source, "A_source in transient_output_control");
   solution = nullptr;
   ffile_close(ffile_solutions_force);
   ffile_close(ffile_solutions);
}

// Turns the step-ordered file into one ordered by component, block by block. N must equal the
// number of samples recorded, because the trailer is found by reading past N records.
void convert_forces_time_series_to_fft(int N) {
   if (!force_harmonics_run()) return;
   ffile_solutions_force_fft = ffile_create("solutions_force_fft", BINARY_FILE);
   ffile_open(ffile_solutions_force_fft, "w");
   ffile_open(ffile_solutions_force, "r");
   FORCE_KIND kinds[4];
   kinds_of_run(kinds);
   const long record = record_doubles(kinds);
   int largest = 1;
   for (int k = 0; k < 4; k++) largest = kinds[k].items > largest ? kinds[k].items : largest;
   int block = 0;
   // block receives the number of items treated per pass; series is then sized for three
   // components of N samples each.
   callocAllocateData(largest, (unsigned long)N, &block, 1);
   double *step_values = real_allocate((unsigned long)record + 1, "solution in force_transient_fft");
   double *series =
       real_allocate(3ul * (unsigned long)block * (unsigned long)N, "force_series_solution in force_transient_fft");
   const int loops_elem = (no_v_elements + block - 1) / block;
   const int loops_node = (no_nodes + block - 1) / block;
   if (FILE *check = check_stream())
      fprintf(check, "convert_A_time_series_to_fft, size=%d, n_loops_elem=%d, no_loops_node=%d\n",
              block, loops_elem, loops_node);
   // Number of doubles that precede the current kind within a step's record.
   long offset = 0;
   int  blocks_begun = 0, last_items = 0;
   for (int k = 0; k < 4; k++) {
      if (FILE *check = check_stream()) fputs(kinds[k].title, check);
      for (int first = 0; first < kinds[k].items; first += block) {
         // The last pass takes the remainder: 250 items in blocks of 100 go as 100, 100 and 50.
         const int items = kinds[k].items - first < block ? kinds[k].items - first : block;
         // Each block reads the whole force file again, trading repeated reading for a bounded
         // series array.
         blocked_rewind(ffile_solutions_force);
         for (int s = 0; s < N; s++) {
            if (blocked_read(step_values, sizeof(double), (unsigned long)record, ffile_solutions_force) <= 0)
               stop_damaged_file("solutions_force", "it holds fewer steps than one period");
            // With offset 30 and first 100, the block's values begin at double 330 of the record.
            const double *v = step_values + offset + 3L * first;
            for (int i = 0; i < items; i++) {
               // Transposes, so that every component has its N samples side by side as one row.
               // For N = 64, item 2, component 1 and sample 5 go to 7 * 64 + 5 = 453.
               for (int c = 0; c < 3; c++) series[(3L * i + c) * N + s] = v[3 * i + c];
               if (FILE *check = check_stream())
                  fprintf(check, "%lf %lf %lf\n", v[3 * i], v[3 * i + 1], v[3 * i + 2]);
            }
         }
         double T = 0.0, first_time = 0.0;
         if (blocked_read(&T, sizeof(double), 1, ffile_solutions_force) <= 0 ||
             blocked_read(&first_time, sizeof(double), 1, ffile_solutions_force) <= 0)
            stop_damaged_file("solutions_force", "its period is missing");
         // The first sample's position within the period, as a fraction of a turn. A first time of
         // 0.045 with T = 0.02 is 2.25 periods, so 0.25 is passed on.
         const double turns = std::fmod(first_time / T, 1.0);
         // A zero T makes the fraction non-finite, and 0 is passed instead. The rows are
         // transformed in place and each keeps its length of N doubles.
         transform_rows(series, 3L * items, N, std::isfinite(turns) ? turns : 0.0);
         blocked_write(series, sizeof(double), 3ul * (unsigned long)items * (unsigned long)N,
                       ffile_solutions_force_fft);
         // N doubles hold N / 2 complex orders, and order o has frequency o / T: with T = 0.02,
         // order 3 is at 150 Hz. The table is read again in result_calculation_force_fft.
         for (int o = 0; o < N / 2; o++) dTransPos[o] = o / T;
         blocks_begun++;
         last_items = items;
      }
      offset += 3L * kinds[k].items;
   }
   if (FILE *check = check_stream())
      fprintf(check, "finish convert_forces_time_series_to_fft, n=%d, n_loops=%d, no1=%d, no2=%d\n", N,
              blocks_begun, last_items, last_items);
   FREE(&series, "force_series_solution in force_transient_fft");
   FREE(&step_values, "solution in force_transient_fft");
   ffile_close(ffile_solutions_force);
   ffile_close(ffile_solutions_force_fft);
}

// --- output

namespace {

// The harmonics of one block of G orders: per kind, per order of the block
// and per item, (x re, x im, y re, y im, z re, z im).
struct FORCE_HARMONICS {
   int        N, orders, G;
   FORCE_KIND kinds[4];
   // Row g of kind k starts at 6 * g * items, and the functions below all index by that layout.
   double    *c[4];
};

const char *block_label(int kind) {
   return kind == 0 ? "s_force_series_solution in force_transient_fft"
                    : "c_force_solution in force_transient_fft";
}

// Collects orders first to first + count - 1 of every component. The spectra are stored component
// by component, so each block of orders has to pass through the whole file.
void read_force_order_block(FORCE_HARMONICS &h, int first, int count, double *spectrum) {
   blocked_rewind(ffile_solutions_force_fft);
   for (int k = 0; k < 4; k++) {
      const int items = h.kinds[k].items;
      for (int i = 0; i < items; i++)
         for (int c = 0; c < 3; c++) {
            // The full N doubles are read even when few orders are kept, since this places the
            // file at the next component.
            if (blocked_read(spectrum, sizeof(double), (unsigned long)h.N, ffile_solutions_force_fft) <= 0)
               stop_damaged_file("solutions_force_fft", "it holds fewer spectra than the run has forces");
            for (int g = 0; g < count; g++) {
               // With 100 items, order row 2, item 5 and component 1 this is 6 * 205 + 2 = 1232;
               // the real part goes there and the imaginary part after it.
               double *to = h.c[k] + 6L * ((long)g * items + i) + 2 * c;
               to[0] = spectrum[2 * (first + g)];
               to[1] = spectrum[2 * (first + g) + 1];
            }
         }
   }
}

// Order g of the block at phase angle theta into the force arrays.
void set_forces_at_phase(const FORCE_HARMONICS &h, int g, double theta) {
   // The value is the real part of c times exp(i theta): the real part itself at angle 0, and
   // minus the imaginary part at 90 degrees.
   const double C = cos(theta), S = sin(theta);
   for (int k = 0; k < 4; k++) {
      const long    n = 3L * h.kinds[k].items;
      const double *c = h.c[k] + 2L * g * n;
      for (long j = 0; j < n; j++) h.kinds[k].values[j] = C * c[2 * j] - S * c[2 * j + 1];
   }
}

struct FORCE_PHASE {
   const FORCE_HARMONICS *h;
   // Row within the loaded block, not the order number. The context is valid until the next block
   // is read over it.
   int                    g;
};

// Callback of sweep_harmonic_order, which sets the step and time for each phase and has opened the
// order's force files before the call.
void output_forces_at_phase(double theta, const void *context) {
   const FORCE_PHASE &p = *static_cast<const FORCE_PHASE *>(context);
   set_forces_at_phase(*p.h, p.g, theta);
   const int    step = time_controls.step;
   const double time = time_controls.time;
   print_time_header(step, time);
   if (J_B_posted())
      result_services.output_force_J_B_fft(ffile_post_forceJB->stream, step, time, J_B_forces_in_v_elements,
                                           J_B__forces_in_thin_conductor_elements, nodal_forces_J_B);
   // Nodal forces that are printed but not posted still need the call below, so the test here is
   // the wider "asked".
   if (!nodal_asked()) return;
   result_services.force_to_nodes_fft(nodal_forces, forces_in_v_elements,
                                      nodal_forces_in_thin_conductor_elements);
   if (nodal_posted())
      result_services.output_force_nodal_fft(ffile_post_force->stream, step, time, nodal_forces,
                                             forces_in_v_elements, nodal_forces_in_thin_conductor_elements);
}

// The J x B spectrum: every component the modulus of its harmonic, and for
// the volume elements the modulus of the force vector in the first slot
// (the elements outside the current-carrying materials have no force).
void set_J_B_spectrum(const FORCE_HARMONICS &h, int g) {
   // Covers the three J x B kinds; the nodal forces, kind 3, are treated separately. A harmonic of
   // 3 + 4i becomes 5.
   for (int k = 0; k < 3; k++) {
      const long    n = 3L * h.kinds[k].items;
      const double *c = h.c[k] + 2L * g * n;
      for (long j = 0; j < n; j++) h.kinds[k].values[j] = std::hypot(c[2 * j], c[2 * j + 1]);
   }
   for (int i = 0; i < h.kinds[1].items; i++) {
      double *F = h.kinds[1].values + 3 * i;
      // Component moduli 2, 3 and 6 put 7 in the first slot. The x modulus is lost by this, while
      // the y and z moduli stay.
      F[0] = std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
   }
}

// The nodal forces of the real (part 0) or imaginary (part 1) parts of an
// order, totalled.
void nodal_forces_of_part(int part, const void *context) {
   const FORCE_PHASE &p = *static_cast<const FORCE_PHASE *>(context);
   const FORCE_KIND  &nodal = p.h->kinds[3];
   const double      *c = p.h->c[3] + 2L * p.g * 3L * nodal.items;
   // part selects the real or the imaginary number of each pair. Both parts pass through the same
   // totalling, so force_magnitude_spectrum can combine the two sets of results.
   for (long j = 0; j < 3L * nodal.items; j++) nodal.values[j] = c[2 * j + part];
   result_services.force_to_nodes_fft(nodal_forces, forces_in_v_elements,
                                      nodal_forces_in_thin_conductor_elements);
}

// The order stands as the step, as in the potentials' spectra: every order
// is a step of its own in the post files.
void force_spectrum_of_order(const FORCE_HARMONICS &h, int g, int o, double f) {
   print_order_banner(o);
   print_time_header(o, f);
   if (J_B_posted()) {
      set_J_B_spectrum(h, g);
      result_services.output_force_J_B_power_spectrum(ffile_post_forceJB->stream, o, f,
                                                      J_B_forces_in_v_elements,
                                                      J_B__forces_in_thin_conductor_elements,
                                                      nodal_forces_J_B);
   }
   if (nodal_posted()) {
      const FORCE_ENTRIES entries = {{nodal_forces, forces_in_v_elements,
                                      nodal_forces_in_thin_conductor_elements},
                                     {no_nodes, no_v_elements, no_thin_conductor_elements}};
      const FORCE_PHASE part = {&h, g};
      // Calls the function above for part 0 and then part 1, and leaves the root of the summed
      // squares in each first slot: magnitudes 3 and 4 give 5. The arrays therefore hold
      // magnitudes, not vectors, when they are written next.
      force_magnitude_spectrum(entries, nodal_forces_of_part, &part);
      result_services.output_force_nodal_power_spectrum(ffile_post_force->stream, o, f, nodal_forces,
                                                        forces_in_v_elements,
                                                        nodal_forces_in_thin_conductor_elements);
   }
}

}  // namespace

// Needs both the spectra file and dTransPos from the conversion, with the same N. It loads G
// orders at a time and outputs them in ascending order.
void result_calculation_force_fft(int N) {
   if (!force_harmonics_run()) return;
   FORCE_HARMONICS h{};
   h.N = N;
   h.orders = N / 2;
   kinds_of_run(h.kinds);
   int largest = 1;
   for (int k = 0; k < 4; k++) largest = h.kinds[k].items > largest ? h.kinds[k].items : largest;
   callocAllocateData(h.orders, 2ul * (unsigned long)largest, &h.G, 1);
   // The extra double keeps the request above zero for a kind without items.
   for (int k = 0; k < 4; k++)
      h.c[k] = real_allocate(6ul * (unsigned long)h.G * (unsigned long)h.kinds[k].items + 1, block_label(k));
   double *spectrum = real_allocate((unsigned long)N, "one spectrum of solutions_force_fft");
   ffile_open(ffile_solutions_force_fft, "r");
   const int n_loops = (h.orders + h.G - 1) / h.G;
   if (FILE *check = check_stream())
      fprintf(check, "result_calculation, size=%d, row_limits=%d, n_loops=%d\n", h.orders, h.G, n_loops);
   int treated = 0;
   for (int block = 0; block < n_loops; block++) {
      const int first = block * h.G;
      // With 32 orders and G = 10 there are four blocks, and the last one holds 2 orders.
      const int count = h.orders - first < h.G ? h.orders - first : h.G;
      read_force_order_block(h, first, count, spectrum);
      for (int g = 0; g < count; g++) {
         const int    o = first + g;
         const double f = dTransPos[o];
         // The spectrum form writes every order; the order selection below applies to the phase
         // sweep alone.
         if (post_file_out.AVERAGE != 0) {
            force_spectrum_of_order(h, g, o, f);
            continue;
         }
         if (!harmonic_order_selected(o)) continue;
         const FORCE_PHASE phase = {&h, g};
         // o picks the order's files, while treated numbers the banners and counts just the
         // selected orders. Order 0 has zero angular frequency, so its sweep stops after one
         // phase.
         sweep_harmonic_order(o, 2.0 * M_PI * f, treated++, true, output_forces_at_phase, &phase);
      }
   }
   ffile_close(ffile_solutions_force_fft);
   FREE(&spectrum, "one spectrum of solutions_force_fft");
   for (int k = 0; k < 4; k++) FREE(&h.c[k], block_label(k));
}
