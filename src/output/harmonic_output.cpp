// output/harmonic_output.cpp
// The output of the harmonic pass. With AVERAGE 0 each treated order is
// swept over the phase angles like an AC solution, into post files of its
// own ("magnetic3", "post.mrx3" ...); with AVERAGE set each order is one
// step of the ordinary post files, written as its spectrum, with its
// one-cycle Joule heat.
#include <cmath>
#include <cstdio>
#include <string>

#include "io/file_type.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/joule_loss.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "output/history.h"
#include "output/iron_loss.h"
#include "output/play_model_replay.h"
#include "output/print_Q_average_in_elements.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/thin_conductor.h"
#include "output/time_differentiation.h"
#include "output/transient_output_fft_control.h"
#include "settings/b_integration.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/exit.h"
#include "utility/files.h"

namespace {

enum { MERIX_FORMAT = 6, HYPERVIEW_FORMAT = 8 };
enum {
   MAGNETIC_KIND = 101,
   CURRENT_KIND = 102,
   B_INTEG_KIND = 104,
   HEAT_KIND = 109,
   NODAL_FORCE_KIND = 113,
   J_B_FORCE_KIND = 114,
};

const char *const asterisks_104 =
    "********************************************************************************************"
    "************\n";

bool post_format() { return post_data_file != 0; }
double magnitude_of(const double *F) { return std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]); }
bool combined_post_file() {
   return post_data_file == MERIX_FORMAT || post_data_file == HYPERVIEW_FORMAT;
}
bool phase_sweep() { return post_file_out.AVERAGE == 0; }
bool heat_wanted() { return print_out.HEAT != 0 || post_file_out.HEAT != 0; }
bool iron_loss_wanted() { return print_out.IRON_LOSS != 0 || post_file_out.IRON_LOSS != 0; }
// The loss per order is a spectrum result: the phase sweep has none.
bool iron_loss_per_order() { return !phase_sweep() && iron_loss_wanted(); }

// A posted quantity of the harmonic output: its switch, the post file
// pointer that the writers use, its kind and its per-order file names.
struct ORDER_FILES {
   const int *posted;
   _FFILE   **post_file;
   int        kind;
   const char *name;
   _FFILE   **per_order;   // one record per order number, or null
};

ORDER_FILES quantities[] = {
    {&post_file_out.MAGNETIC, &ffile_post_magnetic, MAGNETIC_KIND, "magnetic", nullptr},
    {&post_file_out.CURRENT, &ffile_post_current, CURRENT_KIND, "current", nullptr},
    {&post_file_out.HEAT, &ffile_post_heat, HEAT_KIND, "heat", nullptr},
    {&post_file_out.FORCE_J_B, &ffile_post_forceJB, J_B_FORCE_KIND, "force_J_B", nullptr},
    {&post_file_out.FORCE_NODAL, &ffile_post_force, NODAL_FORCE_KIND, "force", nullptr},
};
_FFILE **combined_per_order = nullptr;
// "B_integ" of each order: B integrated at the nodes of "B_integ_mesh".
_FFILE **B_integ_per_order = nullptr;
int      table_length = 0;

bool B_integ_on_mesh() { return print_out.B_INTEG != 0 && B_integration_points.mesh_input == 1; }

// Under the HDF5 format the records stay unused, as the other post records
// do: every order's steps go to the one result file, and no text file of
// the order is made.
_FFILE **make_order_table(const char *name, int N) {
   _FFILE **table = (_FFILE **)CALLOC((unsigned long)N, sizeof(_FFILE *), "per-order post files");
   for (int k = 0; k < N; k++) {
      if (!harmonic_order_selected(k)) continue;
      const std::string file_name = name + std::to_string(k);
      table[k] = ffile_create(file_name.c_str(), TEXT_FILE);
      if (post_data_file == HDF5_POST_FORMAT) table[k]->state = FFILE_UNUSED;
   }
   return table;
}

void free_order_table(_FFILE ***table) {
   if (*table == nullptr) return;
   for (int k = 0; k < table_length; k++)
      if ((*table)[k] != nullptr) ffile_free(&(*table)[k]);
   FREE(table, "per-order post files");
}

void point_every_post_file_at(_FFILE *file) {
   ffile_post_disp = ffile_post_magnetic = ffile_post_electric = ffile_post_magnetization =
       ffile_post_current = ffile_post_s_current = ffile_post_force = ffile_post_forceJB =
           ffile_post_heat = file;
}

// The quantity records the run started with give way to the shared file's:
// freed first, so that none is lost when they are pointed at it.
void free_quantity_records() {
   for (_FFILE **file : {&ffile_post_disp, &ffile_post_magnetic, &ffile_post_electric,
                         &ffile_post_magnetization, &ffile_post_current, &ffile_post_s_current,
                         &ffile_post_force, &ffile_post_forceJB, &ffile_post_heat})
      if (*file != ffile_MERIX_post) ffile_free(file);
}

void open_combined_spectrum_file() {
   const bool merix = post_data_file == MERIX_FORMAT;
   free_quantity_records();
   ffile_MERIX_post = ffile_create(merix ? "post.mrx" : "post.hwascii", TEXT_FILE);
   ffile_open(ffile_MERIX_post, "w");
   if (!merix) result_services.HYPERVIEW_write_post_file_header(ffile_MERIX_post->stream);
   point_every_post_file_at(ffile_MERIX_post);
}

// --- the files of one order of the phase sweep

struct SAVED_POINTERS {
   _FFILE *files[5];
   _FFILE *combined;
   _FFILE *others[4];
   _FFILE *B_integ;
};

SAVED_POINTERS save_post_pointers() {
   SAVED_POINTERS s;
   for (int q = 0; q < 5; q++) s.files[q] = *quantities[q].post_file;
   s.combined = ffile_MERIX_post;
   s.others[0] = ffile_post_disp, s.others[1] = ffile_post_electric;
   s.others[2] = ffile_post_magnetization, s.others[3] = ffile_post_s_current;
   s.B_integ = ffile_post_b_integ;
   return s;
}

void restore_post_pointers(const SAVED_POINTERS &s) {
   for (int q = 0; q < 5; q++) *quantities[q].post_file = s.files[q];
   ffile_MERIX_post = s.combined;
   ffile_post_disp = s.others[0], ffile_post_electric = s.others[1];
   ffile_post_magnetization = s.others[2], ffile_post_s_current = s.others[3];
   ffile_post_b_integ = s.B_integ;
}

// The order's "B_integ", which the B integration of every phase writes to
// while it is open; HDF5 keeps its records unused, as for the other files.
void open_order_B_integ(int order) {
   _FFILE *file = B_integ_per_order != nullptr ? B_integ_per_order[order] : nullptr;
   if (file == nullptr || file->state == FFILE_UNUSED) return;
   ffile_open(file, "w");
   if (post_data_file != MERIX_FORMAT)
      result_services.write_post_header(file->stream, B_INTEG_KIND);
   ffile_post_b_integ = file;
}

void close_order_B_integ(int order) {
   _FFILE *file = B_integ_per_order != nullptr ? B_integ_per_order[order] : nullptr;
   if (file != nullptr && file->state == FFILE_WRITING) ffile_close(file);
}

bool force_quantity(const ORDER_FILES &q) {
   return q.kind == J_B_FORCE_KIND || q.kind == NODAL_FORCE_KIND;
}

// The order's own files of the posted quantities (of the forces alone in
// the force pass), opened with their headers for the writers to use.
void open_order_files(int order, bool forces_only) {
   if (!forces_only) open_order_B_integ(order);
   if (combined_post_file()) {
      _FFILE *file = combined_per_order[order];
      ffile_open(file, "w");
      if (post_data_file == HYPERVIEW_FORMAT)
         result_services.HYPERVIEW_write_post_file_header(file->stream);
      point_every_post_file_at(file);
      ffile_MERIX_post = file;
      return;
   }
   if (!post_format()) return;
   for (ORDER_FILES &q : quantities) {
      if (*q.posted == 0 || (forces_only && !force_quantity(q))) continue;
      _FFILE *file = q.per_order[order];
      ffile_open(file, "w");
      output_file_type.write_file_header(file->stream, q.kind);
      *q.post_file = file;
   }
}

void close_order_files(int order, bool forces_only) {
   if (!forces_only) close_order_B_integ(order);
   if (combined_post_file()) {
      _FFILE *file = combined_per_order[order];
      if (post_data_file == MERIX_FORMAT) result_services.MERIX_write_step_end(file->stream);
      ffile_close(file);
      return;
   }
   if (!post_format()) return;
   for (ORDER_FILES &q : quantities) {
      if (*q.posted == 0 || (forces_only && !force_quantity(q))) continue;
      ffile_close(q.per_order[order]);
   }
}

// --- the reading pass

struct HARMONICS {
   int     N, orders;       // samples, orders N/2
   int     M;               // unknowns
   int     G;               // orders per block
   double *c;               // G rows of M complex values
   double *coil_spectra;    // N doubles per COIL source
   int     n_coils;
   double *source_spectra;  // N doubles per source variable of moving coils; else null
   int     n_sources;
   double *Q_in_mat_regions, *Q_in_v_elements;
};

bool phase_in_range(double theta, double last) {
   if (theta <= last) return true;
   if (last == 0.0) return std::fabs(theta) < 1e-20;
   return std::fabs(theta / last - 1.0) < 1e-6;
}

// The instantaneous fields of order o at phase angle theta.
void set_phase_state(const HARMONICS &h, const double *row, int o, double omega, double theta) {
   const double C = cos(theta), S = sin(theta);
   for (int u = 0; u < h.M; u++) {
      const double re = row[2 * u], im = row[2 * u + 1];
      solution[u] = C * re - S * im;
      t_dot_of_solution[u] = -omega * (S * re + C * im);
   }
   if (h.n_coils != 0) set_amplitude_fft(h.orders, o, theta, h.coil_spectra);
   if (h.source_spectra == nullptr) {
      totaling_A_source(A_source, no_source_variables);
      return;
   }
   // Moving coils: each source potential is its own harmonic at the phase.
   for (int v = 0; v < h.n_sources; v++) {
      const double *c = h.source_spectra + 2L * h.orders * v + 2L * o;
      A_source[v] = C * c[0] - S * c[1];
   }
}

struct PHASE_STATE {
   const HARMONICS *h;
   const double    *row;
   int              order;
   double           omega;
};

void output_fields_at_phase(double theta, const void *context) {
   const PHASE_STATE &p = *static_cast<const PHASE_STATE *>(context);
   set_phase_state(*p.h, p.row, p.order, p.omega, theta);
   print_output_file(time_controls.step, time_controls.time);
   post_calculation(time_controls.step, time_controls.time);
   // The phases of a sweep are the play-model history of the replay.
   advance_play_model_history();
}

// The force spectra of an order take the forces of two states of the
// order a quarter period apart: phase 0 (the real parts, with their rate
// -omega Im c) and phase -90 degrees (the imaginary parts, with their rate
// omega Re c), each with the COIL amplitudes and source potentials of its
// phase.
const HARMONICS *spectrum_harmonics = nullptr;

struct QUARTER_STATES {
   PHASE_STATE order;
   void (*forces)();
};

void forces_of_quarter_state(int part, const void *context) {
   const QUARTER_STATES &q = *static_cast<const QUARTER_STATES *>(context);
   const PHASE_STATE    &p = q.order;
   set_phase_state(*p.h, p.row, p.order, p.omega, part == 0 ? 0.0 : -0.5 * M_PI);
   q.forces();
}

void write_heat_spectrum_step(const HARMONICS &h, int o, double f) {
   if (post_data_file == MERIX_FORMAT)
      result_services.MERIX_write_step_header(ffile_MERIX_post->stream, time_controls.step,
                                              time_controls.time);
   else if (post_data_file == HYPERVIEW_FORMAT)
      result_services.HYPERVIEW_write_post_file_header(ffile_MERIX_post->stream);
   result_services.output_heat_file(ffile_post_heat->stream, o, f, h.Q_in_v_elements);
}

void spectrum_of_order(const HARMONICS &h, const double *row, int o, double f, int treated) {
   reset_time++;
   result_calculation_power_spectrum(o, f, row);
   const double omega = 2.0 * M_PI * f;
   // Every order has its loss table and post step, the mean (order 0)
   // too: its terms are 0 by the square laws, as a steady field has no
   // loss, and a table per order keeps the tables and steps in step with
   // the orders.
   if (iron_loss_per_order()) iron_loss_calculation_fft(o, f, row);
   if (omega == 0.0 || !heat_wanted()) return;
   time_controls.step = 1;
   time_controls.time = 2.0 * M_PI / omega;
   double Q = Q_average_in_AC(omega, row, h.Q_in_mat_regions, h.Q_in_v_elements);
   if (no_thin_conductor_elements != 0)
      Q += Q_average_in_AC_of_thin_conductor(omega, row, h.Q_in_mat_regions + no_mat_properties,
                                             h.Q_in_v_elements + no_v_elements);
   print_order_banner(treated);
   print_Q_average_in_elements(Q, h.Q_in_mat_regions);
   if (post_format() && post_file_out.HEAT != 0) write_heat_spectrum_step(h, o, f);
}

// The file holds the source-potential spectra of moving coils first, then
// the COIL amplitudes'.
void read_coil_spectra(HARMONICS &h) {
   h.n_coils = no_EXTERNAL_CURRENT_TYPE();
   h.n_sources = calculation.coil_motion != 0 ? no_source_variables : 0;
   if (h.n_coils == 0 && h.n_sources == 0) return;
   ffile_open(ffile_field_sources_fft, "r");
   if (h.n_sources != 0) {
      const unsigned long n = (unsigned long)h.n_sources * (unsigned long)h.N;
      h.source_spectra = real_allocate(n, "spectra of the source potentials");
      if (blocked_read(h.source_spectra, sizeof(double), n, ffile_field_sources_fft) <= 0)
         stop_damaged_file("field_souces_fft", "it holds fewer spectra than the run has source variables");
   }
   if (h.n_coils != 0) {
      const unsigned long n = (unsigned long)h.n_coils * (unsigned long)h.N;
      h.coil_spectra = real_allocate(n, "spectra of the COIL amplitudes");
      if (blocked_read(h.coil_spectra, sizeof(double), n, ffile_field_sources_fft) <= 0)
         stop_damaged_file("field_souces_fft", "it holds fewer spectra than the run has COIL sources");
   }
   ffile_close(ffile_field_sources_fft);
}

// Orders first .. first + count - 1 of every unknown into the block.
void read_order_block(const HARMONICS &h, int first, int count, double *spectrum) {
   blocked_rewind(ffile_solutions_fft);
   for (int u = 0; u < h.M; u++) {
      if (blocked_read(spectrum, sizeof(double), (unsigned long)h.N, ffile_solutions_fft) <= 0)
         stop_damaged_file("solutions_fft", "it holds fewer spectra than the run has unknowns");
      for (int g = 0; g < count; g++) {
         h.c[2L * ((long)g * h.M + u)] = spectrum[2 * (first + g)];
         h.c[2L * ((long)g * h.M + u) + 1] = spectrum[2 * (first + g) + 1];
      }
   }
}

}  // namespace

void print_order_banner(int treated) {
   FILE *out = ffile_print_out->stream;
   fputs(asterisks_104, out);
   fprintf(out,
           "*                            Order No. %5d                                         "
           "                    *\n",
           treated);
}

void sweep_harmonic_order(int order, double omega, int treated, bool forces_only,
                          PHASE_OUTPUT output, const void *context) {
   const double to_radians = M_PI / 180.0;
   double theta = AC_output_steps.INITIAL_PHASE * to_radians;
   const double last = AC_output_steps.LAST_PHASE * to_radians;
   time_controls.time = omega != 0.0 ? theta / omega : 0.0;
   time_controls.step = 1;
   const SAVED_POINTERS saved = save_post_pointers();
   open_order_files(order, forces_only);
   // The orders share output times (time 0 at phase 0, or at a single
   // phase), but not their source amplitudes: the first phase of every
   // order renews the cached source fields; the later phases have times of
   // their own.
   reset_time++;
   while (phase_in_range(theta, last)) {
      print_order_banner(treated);
      output(theta, context);
      if (omega == 0.0) break;
      theta += AC_output_steps.PHASE_INTERVAL * to_radians;
      time_controls.step += 1;
      time_controls.time = theta / omega;
   }
   close_order_files(order, forces_only);
   restore_post_pointers(saved);
}

void force_magnitude_spectrum(const FORCE_ENTRIES &f, void (*fill)(int part, const void *context),
                              const void *context) {
   long total = 0;
   for (int k = 0; k < 3; k++) total += f.arrays[k] != nullptr ? f.counts[k] : 0;
   double *kept = real_allocate((unsigned long)total + 1, "force magnitudes of the first part");
   fill(0, context);
   long at = 0;
   for (int k = 0; k < 3; k++)
      for (long i = 0; f.arrays[k] != nullptr && i < f.counts[k]; i++)
         kept[at++] = magnitude_of(f.arrays[k] + 3 * i);
   fill(1, context);
   at = 0;
   for (int k = 0; k < 3; k++)
      for (long i = 0; f.arrays[k] != nullptr && i < f.counts[k]; i++) {
         double *F = f.arrays[k] + 3 * i;
         F[0] = std::hypot(kept[at++], magnitude_of(F));
      }
   FREE(&kept, "force magnitudes of the first part");
}

void output_prepare_fft(int N) {
   table_length = N;
   if (flux_loops.output != 0) result_services.set_edges_to_flux_loops();
   if (current_surfaces.output != 0) result_services.set_v_elements_to_current_surfaces();
   prepare_B_integration();
   allocate_heat_and_force_arrays();
   prepare_energy_tables();
   if (B_integ_on_mesh() && phase_sweep() && post_format())
      B_integ_per_order = make_order_table("B_integ", N);
   if (combined_post_file()) {
      if (phase_sweep())
         combined_per_order =
             make_order_table(post_data_file == MERIX_FORMAT ? "post.mrx" : "post.hwascii", N);
      else open_combined_spectrum_file();
      return;
   }
   if (!post_format()) return;
   for (ORDER_FILES &q : quantities) {
      if (*q.posted == 0) continue;
      if (phase_sweep()) q.per_order = make_order_table(q.name, N);
      else *q.post_file = result_services.post_file_open(*q.post_file, q.kind);
   }
}

void output_close_fft() {
   ffile::close(post_data_file);
   if (combined_post_file() && !phase_sweep()) {
      ffile_free(&ffile_MERIX_post);
      point_every_post_file_at(nullptr);
   }
   free_order_table(&combined_per_order);
   free_order_table(&B_integ_per_order);
   for (ORDER_FILES &q : quantities) {
      free_order_table(&q.per_order);
      if (post_format() && !combined_post_file() && !phase_sweep() && *q.posted != 0)
         *q.post_file = result_services.post_file_close(*q.post_file);
   }
   free_heat_and_force_arrays();
   close_energy_tables();
   free_B_integration();
}

void result_calculation_power_spectrum(int order, double f, const double *c) {
   print_time_header(order, f);
   if (!post_format()) return;
   if (post_file_out.MAGNETIC != 0)
      result_services.output_magnetic_power_spectrum(ffile_post_magnetic->stream, order, c, f);
   if (post_file_out.CURRENT != 0)
      result_services.output_current_power_spectrum(ffile_post_current->stream, order, c, f);
   if (post_file_out.POST_FFT <= 0) return;
   const HARMONICS *h = spectrum_harmonics;
   HARMONICS alone{};
   if (h == nullptr) {
      alone.M = total_no_unknowns;
      h = &alone;
   }
   const QUARTER_STATES states = {{h, c, order, 2.0 * M_PI * f}, nullptr};
   if (post_file_out.FORCE_J_B != 0) {
      const FORCE_ENTRIES entries = {{J_B_forces_in_v_elements, J_B__forces_in_thin_conductor_elements,
                                      nodal_forces_J_B},
                                     {no_v_elements, no_thin_conductor_elements, no_nodes}};
      QUARTER_STATES J_B = states;
      J_B.forces = [] {
         result_services.force_J_B(J_B_forces_in_v_elements, J_B__forces_in_thin_conductor_elements,
                                   nodal_forces_J_B);
      };
      force_magnitude_spectrum(entries, forces_of_quarter_state, &J_B);
      result_services.output_force_J_B_power_spectrum(ffile_post_forceJB->stream, order, f,
                                                      J_B_forces_in_v_elements,
                                                      J_B__forces_in_thin_conductor_elements,
                                                      nodal_forces_J_B);
   }
   if (post_file_out.FORCE_NODAL != 0) {
      const FORCE_ENTRIES entries = {{nodal_forces, forces_in_v_elements,
                                      nodal_forces_in_thin_conductor_elements},
                                     {no_nodes, no_v_elements, no_thin_conductor_elements}};
      QUARTER_STATES nodal = states;
      nodal.forces = [] {
         result_services.force_to_nodes(nodal_forces, forces_in_v_elements,
                                        nodal_forces_in_thin_conductor_elements);
      };
      force_magnitude_spectrum(entries, forces_of_quarter_state, &nodal);
      result_services.output_force_nodal_power_spectrum(ffile_post_force->stream, order, f, nodal_forces,
                                                        forces_in_v_elements,
                                                        nodal_forces_in_thin_conductor_elements);
   }
}

void result_calculation_fft(int N) {
   if (post_file_out.POST_FFT == -1) return;
   HARMONICS h{};
   h.N = N;
   h.orders = N / 2;
   h.M = total_no_unknowns;
   if (calculation.rotor_motion != 0) {
      // each moving edge reads its own spectrum, after the unknowns'
      set_sliding_edge_potentials_fft(&sliding_faces);
      h.M += no_moving_sliding_edges(&sliding_faces);
   }
   h.G = h.orders;
   while (h.G > 0 && 2ul * (unsigned long)h.G * (unsigned long)h.M > harmonic_block_limits[0]) h.G /= 2;
   if (h.G == 0) h.G = 2;
   solution = real_allocate((unsigned long)h.M, "solution in AC_output_control");
   t_dot_of_solution = real_allocate((unsigned long)h.M, "t_dot_of_solution in AC_output_control");
   h.c = real_allocate(2ul * (unsigned long)h.G * (unsigned long)h.M, "c_solution in AC_output_control");
   if (heat_wanted()) {
      h.Q_in_mat_regions =
          real_allocate((unsigned long)(no_mat_properties + no_smat_properties), "Q_in_mat_regions");
      h.Q_in_v_elements =
          real_allocate((unsigned long)(no_v_elements + no_thin_conductor_elements), "Q_in_v_elements");
   }
   if (no_source_variables != 0)
      A_source = real_allocate((unsigned long)no_source_variables, "A_source");
   read_coil_spectra(h);
   spectrum_harmonics = &h;
   if (iron_loss_per_order()) prepare_iron_loss_files_fft(h.orders);
   ffile_open(ffile_solutions_fft, "r");
   const int n_loops = (h.orders + h.G - 1) / h.G;
   if (FILE *check = check_stream())
      fprintf(check, "result_calculation, size=%d, row_limits=%d, n_loops=%d\n", h.orders, h.G,
              n_loops);
   double *spectrum = real_allocate((unsigned long)N, "one spectrum of solutions_fft");
   int treated = 0;
   for (int block = 0; block < n_loops; block++) {
      const int first = block * h.G;
      const int count = h.orders - first < h.G ? h.orders - first : h.G;
      read_order_block(h, first, count, spectrum);
      for (int g = 0; g < count; g++) {
         const int o = first + g;
         const double f = dTransPos[o];
         const double *row = h.c + 2L * g * h.M;
         if (phase_sweep()) {
            if (!harmonic_order_selected(o)) continue;
            const PHASE_STATE state = {&h, row, o, 2.0 * M_PI * f};
            sweep_harmonic_order(o, state.omega, treated++, false, output_fields_at_phase, &state);
         } else {
            spectrum_of_order(h, row, o, f, treated++);
         }
      }
   }
   spectrum_harmonics = nullptr;
   if (iron_loss_per_order()) clear_iron_loss_fft();
   FREE(&spectrum, "one spectrum of solutions_fft");
   ffile_close(ffile_solutions_fft);
   FREE(&h.c, "c_solution in AC_output_control");
   FREE(&h.coil_spectra, "spectra of the COIL amplitudes");
   FREE(&h.source_spectra, "spectra of the source potentials");
   FREE(&h.Q_in_mat_regions, "Q_in_mat_regions");
   FREE(&h.Q_in_v_elements, "Q_in_v_elements");
   FREE(&solution, "solution in AC_output_control");
   FREE(&t_dot_of_solution, "t_dot_of_solution in AC_output_control");
   FREE(&A_source, "A_source");
}
