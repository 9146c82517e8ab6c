// main/transient.cpp
// The time-step driver of static and transient jobs and its one step.
// Inputs a step has no sound meaning for were refused with the control
// input, before any work file was written. Moving coils and a moving mesh
// (MOTION 1) move at every step, and the COIL load vectors follow them. A
// step of non-linear iron goes through the non-linear iteration, any other
// through one linear solve.
#include "main/transient.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "boundary/rotor_carry.h"
#include "element/element_geometry.h"
#include "json/libZDLOJson.h"
#include "main/compaction.h"
#include "main/non_linear_iteration.h"
#include "material/t_depend_sigma.h"
#include "material/temperature.h"
#include "material/temperature_file.h"
#include "mesh/regular_mesh.h"
#include "mesh/adiabatic_heating.h"
#include "mesh/deformed_mesh.h"
#include "mesh/field_values.h"
#include "material/jiles_atherton.h"
#include "material/play_model_material.h"
#include "mesh/play_model_fields.h"
#include "material/magnet_non_linear.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_element.h"
#include "matrix/sliding_face_matrix.h"
#include "matrix/sparse_matrix.h"
#include "mesh/field_values.h"
#include "mesh/flux_density.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "mesh/solutions_file.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
#include "motion/dynamic_motion.h"
#include "motion/motion.h"
#include "motion/motion_history.h"
#include "output/motion_force.h"
#include "output/output.h"
#include "output/time_differentiation.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/block_iccg.h"
#include "solver/initial_residual.h"
#include "solver/matrix_refill.h"
#include "solver/previous_solutions.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "source/coil_integrals.h"
#include "source/field_sources.h"
#include "source/network.h"
#include "source/source_amplitudes.h"
#include "system/load_vectors.h"
#include "system/scalar_load_vectors.h"
#include "system/step_rhs.h"
#include "system/theta_matrices.h"
#include "system/time_periodic_correction.h"
#include "utility/allocate.h"
#include "utility/checked_read.h"
#include "utility/clock.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/write_behind.h"

// ---- run kinds ---------------------------------------------------------------------

static bool static_branch() { return calculation.TRANSIENT == 0 || Direct_Current != 0; }
static bool restart_run() { return initial_solution_no != -1; }
static bool restart_from_stored_steps() {
   return initial_solution_type == 3 && initial_solution_no != -1;
}

// ---- stopwatches ---------------------------------------------------------------------

enum { NO_STEP_WATCHES = 12 };
static _StopWatch *step_watches[NO_STEP_WATCHES];   // s, s1 .. s11
static _StopWatch *CG_watch, *Precond_watch, *Matrix_watch, *Elem_matrix_watch,
    *Line_search_wach;

static void create_step_watches() {
   for (_StopWatch *&w : step_watches) w = createStopWatch();
   s = step_watches[0], s5 = step_watches[5], s6 = step_watches[6], s10 = step_watches[10];
   count_network_assembly_in(step_watches[11]);
}

static void free_step_watches() {
   for (_StopWatch *&w : step_watches) FREE(&w, "StopWatch");
   s = s5 = s6 = s10 = nullptr;
   count_network_assembly_in(nullptr);
}

static void create_solver_watches() {
   for (_StopWatch **w : {&CG_watch, &Precond_watch, &Matrix_watch, &Elem_matrix_watch,
                          &Line_search_wach})
      *w = createStopWatch();
}

static void report_solver_watches() {
   FILE *check = check_stream();
   if (check != nullptr)
      fprintf(check,
              "********** ICCG:%d: %15.5e, PRE_COND:%d: %15.5e, MATRIX :%d:%15.5e, ELEM_MATRIX "
              ":%d:%15.5e, LINE_SERACH:%d: %15.5e\n",
              CG_watch->no_laps, getUserTime(CG_watch), Precond_watch->no_laps,
              getUserTime(Precond_watch), Matrix_watch->no_laps, getUserTime(Matrix_watch),
              Elem_matrix_watch->no_laps, getUserTime(Elem_matrix_watch),
              Line_search_wach->no_laps, getUserTime(Line_search_wach));
   for (_StopWatch **w : {&CG_watch, &Precond_watch, &Matrix_watch, &Elem_matrix_watch,
                          &Line_search_wach})
      FREE(w, "StopWatch");
}

static void report_step_watches() {
   FILE *check = check_stream();
   if (check == nullptr) return;
   static const struct {
      int         watch;
      const char *format;
   } lines[] = {
       {0, "*** Time for Block_ICCG_real_openmp  %10.3f (sec)\n"},
       {1, "*** Time for assemble  %10.3f (sec)\n"},
       {2, "*** Time for sparse_matrix_preconditioning  %10.3f (sec)\n"},
       {3, "*** Time for sparse_matrix_solver  %10.3f (sec)\n"},
       {4, "*** Time for line_search  %10.3f (sec)\n"},
       {9, "*** Time for renumbering  %10.3f (sec)\n"},
       {10, "*** Time for scaling  %10.3f (sec)\n"},
       {11, "*** Time for assemble nonlinear matrix of network  %10.3f (sec)\n"},
   };
   for (const auto &line : lines) fprintf(check, line.format, getUserTime(step_watches[line.watch]));
   fflush(check);
}

// ---- preparing and closing -------------------------------------------------------------

// The compaction leaves out what the solve does not touch; runs whose steps
// walk the whole model keep it. A body wrapped in a gap is pulled by the gap
// elements, which the compaction leaves behind: the mechanical systems of
// such runs need the whole model too.
static bool compaction_allowed() {
   return calculation.rotor_motion == 0 && calculation.deformed_motion == 0 &&
          !(calculation.dynamic_motion != 0 && no_gap_elements != 0) &&
          calculation.STEADY_CURRENT == 0 && Phi_option == 0 &&
          !(calculation.coil_motion != 0 && Direct_Current != 0);
}

// The rows into no_unknowns, the entries returned.
static int read_system_matrix_counts() {
   int32_t counts[2];
   read_checked(counts, sizeof(int32_t), 2, ffile_system_matrices, "profile counts");
   if (counts[0] < 0 || counts[1] < 0)
      stop_damaged_item(ffile_system_matrices, "profile counts", "negative");
   no_unknowns = counts[0];
   return counts[1];
}

// The solve keeps this file open to its end: a copy of it kept in memory
// for early readers while its writer is busy would stay in memory as long,
// beside the solver's own arrays, so the solve waits for the file itself.
static void open_whole_system_matrices() {
   wait_for_writer(ffile_system_matrices);
   ffile_open(ffile_system_matrices, "r");
}

int open_system_matrices() {
   open_whole_system_matrices();
   return read_system_matrix_counts();
}

// The counts alone, the file closed again.
int peek_system_matrix_counts() {
   ffile_open(ffile_system_matrices, "r");
   const int entries = read_system_matrix_counts();
   ffile_close(ffile_system_matrices);
   return entries;
}

static double *new_vector(const char *label) {
   return static_cast<double *>(
       CALLOC((unsigned long)total_no_unknowns, sizeof(double), label));
}

static bool non_linear_materials() { return calculation.NON_LINEAR == 1; }
// Non-linear iron, or (in transient runs) a network's non-linear elements.
static bool non_linear_steps() {
   return non_linear_materials() || calculation.iterate_non_linear == 1;
}

// A run that starts from a stored solution steps the states to it and
// stores them, so that its replay starts where the solve did.
static void start_play_model_memory() {
   setPlayModelmemory(no_v_elements, v_elements);
   if (!restart_run()) return;
   storeEnergy(no_v_elements, v_elements);
   _FFILE *file = playmodel_solutions_file();
   ffile_open(file, "w");
   file_solutions_write_playModels(file, time_controls.step);
   ffile_close(file);
}

// The threads of the parallel assembly keep their copies for the whole
// run.
static void prepare_non_linear_iteration() {
   if (!non_linear_materials()) return;
   // Hysteresis starts demagnetized, on the elements the solve walks.
   if (J_A_flag != 0) set_J_A_memory(no_v_elements, v_elements);
   if (PlayModelFlag != 0) start_play_model_memory();
   if (parallel_type == 1 && parallelOption == 0 && numthreads > 1)
      set_non_linear_threads(numthreads, total_no_unknowns);
}

static void close_non_linear_iteration() {
   free_non_linear_iteration();
   set_non_linear_threads(1, 0);
   free_J_A_memory();
   freePlayModelmemory();
}

// ---- rotor meshes ----------------------------------------------------------------------

static bool rotor_run() { return calculation.rotor_motion != 0; }

// The block of the face unknowns for the rotor's present position; the
// stored matrix of a static run is the curl-curl matrix itself. The first
// binding of a step moves the moving edges' history on; the bindings of
// iterations that move the parts again within the step, and of a step
// computed again, keep it.
static int sliding_block_step = 0;
static void rebuild_sliding_block(_SYSTEM_EQUATION *equation, int step) {
   if (!rotor_run()) return;
   const double theta = static_branch() ? 1.0 : theta_method_theta;
   set_sliding_matrix(equation->t_matrix, equation->r_matrix, no_unknowns, theta,
                      step != sliding_block_step);
   sliding_block_step = step;
}

// A rotor step starts from the answer before carried along with the rotor
// (boundary/rotor_carry.h) and, failing that, from the span of the last
// answers, carried too: in a periodic state a few steps span the next.
// A guess the run takes from elsewhere (a stored run's step, the step one
// period earlier) is already at the new position, and a run that asks
// every step to start from zero gets zero.
static const int           NO_KEPT_ANSWERS = 5;
static _PREVIOUS_SOLUTIONS kept_answers = {};

static void start_from_kept_answers(_SPARSE_MATRIX *matrix, double *x,
                                    _SYSTEM_EQUATION *equation) {
   if (!rotor_run()) return;
   const bool x_is_the_answer_before =
       !restart_from_stored_steps() && time_controls.TP_STEP == 0;
   std::vector<double *> carried;
   if (x_is_the_answer_before) carried.push_back(x);
   for (int k = 0; k < kept_answers.count; k++) carried.push_back(kept_answers.answers[k]);
   // A rotor only partly mapped onto itself could make the guess worse:
   // then the answer stays where it was.
   std::vector<double> as_it_was;
   if (x_is_the_answer_before) as_it_was.assign(x, x + total_no_unknowns);
   if (carry_with_rotors(carried.data(), (int)carried.size(), total_no_unknowns) &&
       x_is_the_answer_before &&
       calculate_residual(matrix, equation->RHS, as_it_was.data(), equation, cg_iteration) <
           calculate_residual(matrix, equation->RHS, x, equation, cg_iteration))
      std::copy(as_it_was.begin(), as_it_was.end(), x);
   if (non_linear_iteration->INIT_OPTION != 1)
      start_from_previous_solutions(&kept_answers, matrix, equation->RHS, x, equation,
                                    cg_iteration);
}

// A non-linear step starts from the answer before as it stands, the rotor's
// values in the rotor's own frame: the saturation of a rotor's iron, which
// decides how long Newton's method takes, turns with the rotor, and the
// field torn at the face that this leaves is linear, mended by the first
// solve. The answer carried with the rotor keeps the gap whole but puts the
// iron's saturation where the rotor was, and takes more iterations to
// undo. The carry only notes the rotors' new positions, for the linear
// steps' carry (boundary/rotor_carry.h).
static void note_rotor_positions() {
   if (rotor_run()) carry_with_rotors(nullptr, 0, total_no_unknowns);
}

// Every stored step is followed by the moving edges' combinations.
static void write_sliding_block() {
   if (rotor_run()) output_sliding_edge_potentials(&sliding_faces, ffile_solutions);
}

// ---- the memory of irreversible magnets ------------------------------------------------

static bool magnet_memory_run() { return MagnetNonlinearFlag != 0; }

static void B_and_position(const _V_ELEMENT *element, double u, double v, double w, double B[3],
                           double position[3]) {
   B_in_a_v_element(element, u, v, w, B);
   global_position_in_v_element(element, u, v, w, position);
}

// The remanence losses of the stored step a run starts from; the old file
// must be there as soon as any site has a memory.
static void read_old_remanence_losses() {
   if (memories.no_records == 0) return;
   _FFILE *old = open_old_demagnetization_file();
   if (old == nullptr) {
      error_message("****  file old_demagnetization_solution cannot be opened **** \n");
      EXIT(1);
   }
   read_dBr_of_step(old, initial_solution_no);
   close_old_demagnetization_file();
}

// After the initial solution (and the compaction, which keeps the magnets'
// elements in their order): fresh sites, or those of the stored step.
static void start_magnet_memory() {
   if (!magnet_memory_run()) return;
   initialize_Magnet_nonlinear_memory(no_v_elements, v_elements);
   if (restart_run()) {
      read_old_remanence_losses();
      set_Magnet_nonlinear_memory(no_v_elements, v_elements, B_and_position);
   }
   open_demagnetization_file(true);
}

// One record beside each "solutions" record, and the stored step's one.
static void write_remanence_losses(int step) {
   if (magnet_memory_run()) write_dBr(ffile_demagnetization_solutions, step, no_v_elements, v_elements);
}

static void close_magnet_memory() {
   if (!magnet_memory_run()) return;
   free_Magnet_nonlinear_memory();
   close_demagnetization_file();
}

// ---- moving coils ----------------------------------------------------------------------

static bool coil_motion_run() { return calculation.coil_motion != 0; }

// The coils' vectors of a stored step go to "coil_inductances", its source
// potential before its record in "solutions" (the reduced-potential option
// has none).
static void output_source_potential(double time, double *x) {
   if (!coil_motion_run()) return;
   write_inductances_of_moving_coils();
   output_load_vectors_of_COIL_MOTION();
   if (Potential_in_reduced_region == 1 && Direct_Current == 0) return;
   set_amplitude(time, x);
   totaling_A_source(total_A_source, no_source_variables);
   output_total_A_source(time);
}

// The initial state of a transient run with moving coils: every coil at
// its first position, its vector in "coil_inductances".
static void start_moving_coils(double *x_old) {
   if (calculation.motion != 0) moved_position(time_controls.time);
   if (!coil_motion_run()) return;
   open_coil_inductances_file(1);
   // The inductances' finite-element share needs the coils' vectors.
   load_vectors_by_external_field_sources(no_unknowns);
   renew_inductances_of_moving_coils(false);
   output_source_potential(time_controls.time, x_old);
}

// The correspondence and the unchanged unknowns of the correction, before
// the compaction drops what the solve does not touch; and the rotor
// unknowns that keep their sign in the guess an anti-periodic TP_STEP takes
// from one period earlier.
static void index_time_periodic_correction() {
   FREE(&time_controls.rotor_potential_index, "rotor_potential_index");
   if (time_controls.TP_STEP != 0)
      time_controls.rotor_potential_index = set_rotor_potential_index(
          time_controls.TP_STEP_sign, total_no_unknowns, no_v_elements, v_elements);
   _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
   if (c == nullptr) return;
   if (c->TP_EEC_OPTION < 0 || c->TP_EEC_OPTION == 3) {
      set_polynominal_rotor_potential_index(c, total_no_unknowns, no_v_elements, v_elements);
   } else {
      FREE(&c->rotor_potential_index, "rotor_potential_index");
      c->rotor_potential_index =
          set_rotor_potential_index(c->N_CORRECT_sign, total_no_unknowns, no_v_elements, v_elements);
   }
   set_correction_phi_index(c, total_no_unknowns, no_nodes, nodes);
}

// ---- step times ---------------------------------------------------------------------------

static _STEP_TIMES times = {};

_STEP_TIMES step_times() { return times; }

// Adds the seconds since start to a part and restarts the clock.
static void lap(std::chrono::steady_clock::time_point *start, double *part) {
   const auto now = std::chrono::steady_clock::now();
   *part += std::chrono::duration<double>(now - *start).count();
   *start = now;
}

// Adds the seconds work takes to a part.
template <class WORK> static void timed(double *part, WORK work) {
   auto start = std::chrono::steady_clock::now();
   work();
   lap(&start, part);
}

// ---- motions ------------------------------------------------------------------------------

// The motions to time t, with the nodes of the deforming regions.
static void move_motions(double t) {
   moved_position(t);
   if (calculation.deformed_motion != 0)
      timed(&times.deformation,
            [] { set_deformed_node_position(no_v_elements, v_elements, no_nodes, nodes); });
}

static void start_deformed_mesh() {
   if (calculation.deformed_motion == 0) return;
   set_deform_motion_to_nodes(no_v_elements, v_elements, no_nodes, nodes);
   read_deformed_nodes(no_v_elements, v_elements, no_nodes, nodes);
}

static bool mechanical_run() { return calculation.dynamic_motion != 0 && no_dynamic_motions > 0; }
static bool weak_coupling() { return calculation.position_iteration == 0; }

// A system read in a run without motions drives nothing: no history.
static void warn_of_unused_systems() {
   FILE *check = check_stream();
   if (calculation.motion != 0 || check == nullptr) return;
   for (int k = 0; k < no_dynamic_motions; k++)
      fprintf(check, "*** warning *** mechanical system %d is not used: MOTION is 0.\n", k + 1);
}

// Before the motions take their first positions: the systems' state (of
// the cards, or of the restart step), their force regions on the mesh the
// steps walk, and the head of "motion".
// The J x B force on a rotor needs the eddy currents of the step: the rate
// of the solution over it. Temperatures that heat adiabatically keep the
// same rate; otherwise the systems keep it.
static bool rate_for_forces() {
   return mechanical_run() && !static_branch() && dynamic_motions[0]->force_type == J_B_FORCE;
}
static bool owns_rate = false;

// The step's two solutions and times for the rate of the edges on sliding
// faces, which pairs each solution with the moving edges' map of its own
// time (the sliding faces keep the previous map for the J x B force only).
// times[2]: the length of the step that led to the restart step of the
// first system's history (0 in a run that does not restart). The faces'
// blocks hold no term of the step length, so nothing here reads it.
static double            slide_times[3];
static double           *slide_vectors[2];
static _SOLUTIONS_FOR_SLIDE slide_window = {2, slide_times, slide_vectors};

static void open_slide_window(double restart_step_length) {
   if (!rate_for_forces() || !rotor_run()) return;
   slide_times[0] = slide_times[1] = time_controls.time;
   slide_times[2] = restart_step_length;
   slide_vectors[0] = slide_vectors[1] = nullptr;
   t_dot_solutions_for_slide = &slide_window;
}

static void close_slide_window() {
   if (t_dot_solutions_for_slide == &slide_window) t_dot_solutions_for_slide = nullptr;
}

// The window follows the vectors the rate is formed from: the driver swaps
// the two from step to step.
static void slide_window_over_step(const double *x, const double *x_old, double time, double dt) {
   if (t_dot_solutions_for_slide != &slide_window) return;
   slide_times[0] = time - dt;
   slide_times[1] = time;
   slide_vectors[0] = const_cast<double *>(x_old);
   slide_vectors[1] = const_cast<double *>(x);
}

static void start_mechanical_systems() {
   if (!mechanical_run()) return warn_of_unused_systems();
   if (rate_for_forces() && t_dot_of_solution == nullptr) {
      t_dot_of_solution = real_allocate((unsigned long)total_no_unknowns + 1, "t_dot_of_solution");
      owns_rate = true;
   }
   // The further systems restart from their own lines; the first one's
   // step length is the run's.
   open_slide_window(set_dynamic_motion(dynamic_motions[0], initial_solution_no));
   for (int k = 1; k < no_dynamic_motions; k++)
      set_dynamic_motion(dynamic_motions[k], initial_solution_no);
   set_delta_position_in_dynamic_motion(dynamic_motions[0], sliding_faces.count > 0);
   open_motion_history(time_controls.total_steps, time_controls.time, restart_from_stored_steps());
}

static void close_mechanical_systems() {
   if (!mechanical_run()) return;
   if (owns_rate) FREE(&t_dot_of_solution, "t_dot_of_solution");
   owns_rate = false;
   close_slide_window();
   close_motion_history();
   free_motion_force_regions();
}

// Weak coupling: every system moves over the step with the force of the
// last one, before the field is solved at the new position. A step whose
// length the motion chose asks for new time-stepping matrices.
static void take_periodic_motion_estimates();
static void advance_mechanical_systems(int step, double *time, double *dt, int *new_matrices) {
   if (!mechanical_run()) return;
   for (int k = 0; k < no_dynamic_motions; k++) set_previous_motion(dynamic_motions[k]);
   take_periodic_motion_estimates();
   if (!weak_coupling() || calculation.motion == 0) return;
   int changed = 0;
   timed(&times.mechanics, [&] {
      for (int k = 0; k < no_dynamic_motions; k++)
         if (dynamic_motions[k]->psim_in == 0)
            changed |= dynamic_evolution(*time, *dt, dynamic_motions[k]);
   });
   if (changed != 0 || step == 1) *new_matrices = 1;
}

struct _ITERATED_MOTION {
   double largest;   // the largest change of position of the iteration
   bool   settled;   // every system within its POSITION_ERROR
};

static _ITERATED_MOTION advance_iterated_systems(double *time, double *dt) {
   _ITERATED_MOTION result = {0.0, true};
   timed(&times.mechanics, [&] {
      for (int k = 0; k < no_dynamic_motions; k++) {
         _DYNAMIC_MOTION *d = dynamic_motions[k];
         const double change = iter_dynamic_evolution(d, *time, *dt);
         if (std::fabs(change) > std::fabs(result.largest)) result.largest = change;
         if (change != 0.0 && !(std::fabs(change) < d->position_error)) result.settled = false;
      }
   });
   return result;
}

static void rate_over_step(const double *x, const double *x_old, double time, double dt) {
   if (!rate_for_forces()) return;
   for (int i = 0; i < total_no_unknowns; i++) t_dot_of_solution[i] = (x[i] - x_old[i]) / dt;
   slide_window_over_step(x, x_old, time, dt);
}

static void update_forces(const double *x, const double *x_old, double time, double dt) {
   rate_over_step(x, x_old, time, dt);
   timed(&times.force, [&] {
      for (int k = 0; k < no_dynamic_motions; k++)
         magnetic_force_in_motion_region(dynamic_motions[k], const_cast<double *>(x));
   });
}

// The error of the field is the solver's first one: the residual of the
// last iterate at the new positions.
static void print_motion_iteration_line(int k, double change) {
   FILE *listing = listing_stream();
   if (listing == nullptr) return;
   fprintf(listing, "Non_linear iteration No.%5d   error = %13.5e position error = %12.4e\n", k,
           cg_iteration->initial_error, change);
   fflush(listing);
}

// The history line of the step with the force the step used, then the
// force of the new field for the next step.
static void record_mechanical_systems(double time, double *x, const double *x_old, double dt) {
   if (!mechanical_run()) return;
   rate_over_step(x, x_old, time, dt);
   for (int k = 0; k < no_dynamic_motions; k++) {
      timed(&times.mechanics, [&] { output_motion_position(time, dynamic_motions[k], k); });
      timed(&times.force, [&] { magnetic_force_in_motion_region(dynamic_motions[k], x); });
   }
}

// ---- temperatures ------------------------------------------------------------------

static bool temperature_run() { return calculation.TEMP_DEPEND != 0; }
static bool adiabatic_run() { return temperature_run() && IsCalculateAdiabaticTemperatureRise(); }

// The loss of a step is formed from the rate of the potentials over it.
static void start_temperatures() {
   if (!temperature_run()) return;
   set_temperature_data(no_v_elements, v_elements);
   set_temperature_at_a_time(time_controls.time);
   if (!adiabatic_run()) return;
   open_temperature_file(1);
   // The mechanical systems may hold the rate already.
   if (t_dot_of_solution == nullptr)
      t_dot_of_solution = real_allocate((unsigned long)total_no_unknowns + 1, "t_dot_of_solution");
}

static void close_temperatures() {
   if (!adiabatic_run()) return;
   close_temperature_file();
   FREE(&t_dot_of_solution, "t_dot_of_solution");
   solution = nullptr;
}

// The conductivities of the new temperatures replace the last ones in R
// and in the matrix of the step.
static void rebuild_conductivities(_SPARSE_MATRIX *matrix, _SYSTEM_EQUATION *equation, double dt) {
   auto clock = std::chrono::steady_clock::now();
   assemble_non_linear_r_matrix(matrix, equation->r_matrix, equation->r_matrix_nonlinear, dt);
   lap(&clock, &times.conductivity_terms);
   times.conductivity_rebuilds++;
}

static void renew_conductivities(_SPARSE_MATRIX *matrix, _SYSTEM_EQUATION *equation, double dt) {
   if (!temperature_run()) return;
   rebuild_conductivities(matrix, equation, dt);
   if (adiabatic_run()) write_temperature_file();
}

// The permittivities or conductivities of the step's temperatures: the
// matrix is made anew in memory, and the electrodes' loads with it.
static void assemble_potential_matrix_of_step(int step, _SYSTEM_EQUATION *equation) {
   if (!potential_run_with_temperatures()) return;
   _SPARSE_MATRIX *matrix = equation->t_matrix;
   assemble_non_linear_h_matrix_electro_static(matrix, &field_sources, step);
   matrix->scaled = 0;
   matrix->preconditioned = 0;
   matrix->renumbered = 1;
}

// The elements heat by the loss of the step just solved; without a rise
// the step's temperatures become the previous ones.
static void end_step_temperatures(const double *x, const double *x_old, double dt,
                                  double previous_dt) {
   if (!temperature_run()) return;
   if (!adiabatic_run()) return set_temperature_at_a_pre_time();
   for (int i = 0; i < total_no_unknowns; i++) t_dot_of_solution[i] = (x[i] - x_old[i]) / dt;
   solution = const_cast<double *>(x);
   auto clock = std::chrono::steady_clock::now();
   calculateAdiabaticTemperatureRise(previous_dt);
   lap(&clock, &times.temperature_rise);
}

void transient_initial(double **x_old, double **x, double **x_old_again, double **load_vector,
                       _SYSTEM_EQUATION **equation) {
   create_solver_watches();
   if (time_controls.CYCLE != 0) ffile_open(ffile_cyclic_source, "w+");
   const int no_entries = peek_system_matrix_counts();
   total_no_unknowns = no_unknowns;
   time_controls.time = time_controls.INITIAL_TIME;
   time_controls.step = 0;
   if (rotor_run()) {
      moved_position(time_controls.time);
      total_no_unknowns = no_unknowns + set_sliding_matrix_initial(no_unknowns);
   }
   *x_old = new_vector("initial_solution");
   double scratch_time = 0.0;
   set_initial_solution2(total_no_unknowns, &scratch_time, *x_old);
   if (calculation.static_type == 1) measure_electrode_areas();
   index_time_periodic_correction();
   // The systems' force regions are made on the whole model; the compaction
   // keeps the elements they integrate.
   if (mechanical_run()) set_motion_force_regions();
   if (compaction_allowed()) data_compress();
   allocate_for_source_term(no_unknowns);
   open_whole_system_matrices();   // the equation reads its pattern from the start
   *equation = system_equation_create(no_unknowns, no_entries);
   sliding_block_step = time_controls.step;
   rebuild_sliding_block(*equation, time_controls.step);
   if (rotor_run()) {
      start_previous_solutions(&kept_answers, total_no_unknowns, NO_KEPT_ANSWERS);
      start_rotor_carry(&sliding_faces);
   }
   if (time_periodic_correction != nullptr) {
      set_time_periodic_correction((*equation)->t_matrix);
      add_restart_time_periodic_correction(*x_old);
   }
   *load_vector = new_vector("load_vector");
   *x = (*equation)->solution;
   for (int i = 0; i < total_no_unknowns; i++) (*x)[i] = (*x_old)[i];
   if (restart_run()) solution = *x;
   start_mechanical_systems();
   start_deformed_mesh();
   // The knees of magnets whose curves follow their temperatures are
   // rebuilt on the curves of the stored step's temperatures.
   start_temperatures();
   start_magnet_memory();
   if (given_potentials == nullptr && no_given_potentials > 0)
      given_potentials = static_cast<double *>(
          CALLOC((unsigned long)no_given_potentials, sizeof(double), "given_potentials"));
   if (!static_branch()) {
      start_moving_coils(*x_old);
      // Post-processing forms time derivatives from step 1 on.
      file_solutions_write_1(time_controls.step, time_controls.time, total_no_unknowns, *x_old,
                             ffile_solutions);
      write_sliding_block();
      write_remanence_losses(time_controls.step);
      ffile_open(ffile_t_matrix, "w+");
      ffile_open(ffile_r_matrix, "w+");
   } else {
      if (restart_run()) write_remanence_losses(initial_solution_no);
      if (potential_run_with_temperatures()) open_load_vector_for_electrostatic_temp_depend(1);
      else ffile_open(ffile_t_matrix, "r");
      if (calculation.coil_motion != 0) open_coil_inductances_file(1);
   }
   *x_old_again = *x_old;
   prepare_non_linear_iteration();
}

void transiernt_close(double *x_old, double *load_vector, _SYSTEM_EQUATION *equation) {
   if (rotor_run()) release_sliding_face_matrices();
   free_previous_solutions(&kept_answers);
   free_rotor_carry();
   ffile_close(ffile_solutions);
   free_time_periodic_correction();
   FREE(&time_controls.rotor_potential_index, "rotor_potential_index");
   system_equation_free(&equation);
   ffile_close(ffile_t_matrix);
   ffile_close(ffile_r_matrix);
   free_for_source_term();
   if (coil_motion_run()) close_coil_inductances_file();
   free_cyclic_source_sum();
   FREE(&load_vector, "load_vector");
   FREE(&x_old, "initial_solution");
   ffile_close(ffile_system_matrices);
   if (time_controls.CYCLE != 0) ffile_close(ffile_cyclic_source);
   close_non_linear_iteration();
   close_magnet_memory();
   close_temperatures();
   if (potential_run_with_temperatures()) close_load_vector_for_electrostatic_temp_depend();
   close_mechanical_systems();
   free_deformed_mesh();
   report_solver_watches();
}

// ---- one step --------------------------------------------------------------------------


int IsOutputStep(int step) {
   if (multi_output_steps.restart_file_option != 1) return 1;
   const int h = static_branch() ? 0 : time_controls.TIME_DIFF / 2;
   for (int k = step - h; k <= step + h; k++)
      if (is_output_step(k)) return 1;
   return 0;
}

static void print_step_heading(int step, double time) {
   FILE *listing = listing_stream();
   if (listing == nullptr) return;
   fprintf(listing, "----- Time step %5d  Time %13.5e ------- \n", step, time);
   fflush(listing);
}

// Conductors that deform take their conductances for the present shape
// into the change record, before R x_old uses it; the temperatures renew
// the record themselves.
static void reshape_conductors(_SYSTEM_EQUATION *equation, double dt) {
   if (calculation.deformed_motion == 0 || temperature_run()) return;
   assemble_non_linear_r_matrix(equation->t_matrix, equation->r_matrix,
                                equation->r_matrix_nonlinear, dt);
}

// The right-hand side of a static step: the load vector of its time, with
// moving coils at their new positions. The direct-current variant solves
// for the change over the step: (new - old load vector) / dt.
static void static_right_hand_side(double time, double dt, double *load_vector,
                                   _SYSTEM_EQUATION *equation) {
   const bool change = coil_motion_run() && Direct_Current != 0;
   if (change)
      for (int i = 0; i < no_unknowns; i++) equation->RHS[i] = -load_vector[i];
   if (coil_motion_run()) {
      auto clock = std::chrono::steady_clock::now();
      load_vectors_by_external_field_sources(no_unknowns);
      renew_inductances_of_moving_coils(false);
      lap(&clock, &times.coil_vectors);
   }
   total_load_vector(time, no_unknowns, load_vector);
   for (int i = 0; i < no_unknowns; i++)
      equation->RHS[i] = change ? (equation->RHS[i] + load_vector[i]) / dt : load_vector[i];
   for (int i = no_unknowns; i < total_no_unknowns; i++) equation->RHS[i] = 0.0;
}

// The stored T holds no term of a resistance that changes with time, nor,
// when coils move, the circuit's or network's terms of their position:
// each step adds them for its end time.
static void add_time_dependent_terms(_SPARSE_MATRIX *matrix, double time, double dt) {
   if (static_branch()) return;
   add_moving_coil_terms(matrix, dt);
   if (network == nullptr || network->time_dependent_elements == 0) return;
   assemble_time_dependent_matrix_by_network(matrix, time,
                                             -theta_method_theta * theta_network * dt);
}

static bool last_step_of_the_run() {
   const int no_segments = time_controls.NO_DATA == 0 ? 1 : time_controls.NO_DATA;
   int no_steps = 0;
   for (int segment = 0; segment < no_segments; segment++)
      no_steps += time_controls.time_control[segment].NO_STEPS;
   return time_controls.step >= no_steps;
}

// The last static step gives the matrix's values to its solve, whose
// threaded copy then does not live beside them: nothing reads them after
// it, and a step solved again reads them from the file anew.
static bool values_go_with_the_solve(const _SYSTEM_EQUATION *equation) {
   return static_branch() && last_step_of_the_run() && t_matrix_values_read_again(equation);
}

static void solve_linear_step(double time, double dt, double *x, _SYSTEM_EQUATION *equation,
                              _SOLVE_OUTCOMES *outcomes) {
   // The conductances of the deforming conductors are in the change record
   // already, unless the temperatures renew it below.
   _SPARSE_MATRIX *matrix = t_matrix_read(equation);
   timed(&times.deformation, [&] {
      with_deformed_elements(matrix, temperature_run() ? nullptr : equation->r_matrix_nonlinear);
   });
   if (apply_nonconformal_mesh == 2)
      set_matrix_with_disconnect_variables_on_nonconformal_faces(&nonconformal_faces, matrix);
   add_time_dependent_terms(matrix, time, dt);
   renew_conductivities(matrix, equation, dt);
   if (non_linear_iteration->INIT_OPTION == 1)
      for (int i = 0; i < total_no_unknowns; i++) x[i] = 0.0;
   parallelFlag = 1;
   start_from_kept_answers(matrix, x, equation);
   Initial_residual(matrix, equation->RHS, x, cg_iteration->periodic_initial_value, equation,
                    cg_iteration);
   _ICCGstatus status = {0, 0.0, false};
   auto        clock = std::chrono::steady_clock::now();
   const bool give_values = values_go_with_the_solve(equation);
   if (give_values) give_values_to_the_next_solve(matrix);
   sparse_matrix_solver(matrix, equation->RHS, x, equation, cg_iteration, &status);
   if (give_values) t_matrix_values_given_away();
   lap(&clock, &times.solve);
   record_solve_outcome(status, outcomes);
   parallelFlag = 0;
}

static void solve_non_linear_step(double *time, double *dt, double previous_dt, double *x,
                                  double *x_old, _SYSTEM_EQUATION *equation,
                                  _SOLVE_OUTCOMES *outcomes) {
   if (non_linear_iteration->INIT_OPTION == 1)
      for (int i = 0; i < total_no_unknowns; i++) x[i] = 0.0;
   note_rotor_positions();
   parallelFlag = 1;
   loop_of_non_linear_iteration(no_unknowns, total_no_unknowns, equation->RHS, x, time, dt,
                                previous_dt, equation, x_old, outcomes);
   parallelFlag = 0;
   if (adiabatic_run()) write_temperature_file();
}

// The right-hand side of the step at the motions' present positions and
// the solve; false when the periodic correction takes the step over.
// correct: the periodic correction's turn of the step (once a step: the
// iterations of moving parts within a step solve the same step again).
static bool solve_at_present_positions(int step, double *time, double *dt, double previous_dt,
                                       double *x, double *x_old, double *load_vector,
                                       _SYSTEM_EQUATION *equation, int first_step,
                                       bool correct = true) {
   auto clock = std::chrono::steady_clock::now();
   if (temperature_run()) set_temperature_at_a_time(*time);
   assemble_potential_matrix_of_step(step, equation);
   if (static_branch()) {
      static_right_hand_side(*time, *dt, load_vector, equation);
      lap(&clock, &times.right_hand_side);
   } else {
      // New temperatures ask for new matrices at every step.
      if (temperature_run()) {
         first_step = 1;
         rebuild_conductivities(equation->t_matrix, equation, *dt);
      }
      if (first_step) {
         _SPARSE_MATRIX *t = equation->t_matrix;
         transient_system_matrices(ffile_system_matrices, t->profile, t->matrix_lower,
                                   t->matrix_upper, *dt);
      }
      matricesChanged = first_step ? 1 : 0;
      reshape_conductors(equation, *dt);
      if (correct && time_periodic_correction != nullptr &&
          time_periodic_correction_exec(*time - *dt, *dt, previous_dt, x_old, equation->RHS,
                                        equation, &time_controls, IsOutputStep(step - 1)) != 0)
         return false;
      clock = std::chrono::steady_clock::now();
      update_RHS_vector(no_unknowns, x_old, equation->RHS, *time, *dt, previous_dt, equation, 0);
      lap(&clock, &times.right_hand_side);
   }
   // The right-hand side took the old position's couplings; the new
   // position's replace them before the solve.
   rebuild_sliding_block(equation, step);
   _SOLVE_OUTCOMES outcomes;
   times.field_solves += 1;
   if (non_linear_steps())
      solve_non_linear_step(time, dt, previous_dt, x, x_old, equation, &outcomes);
   else
      solve_linear_step(*time, *dt, x, equation, &outcomes);
   write_solve_outcomes(outcomes);
   return true;
}

// Strong coupling: the systems move from the start of the step with the
// force of the latest field, the field is solved at their new positions,
// until no system moves by its POSITION_ERROR any more. The field is solved
// to the end within each iteration, so an iteration's change measures the
// motion alone. A step whose length
// the motion changed asks for new time-stepping matrices.
static bool iterate_motions_with_field(int step, double *time, double *dt, double previous_dt,
                                       double *x, double *x_old, double *load_vector,
                                       _SYSTEM_EQUATION *equation, int first_step) {
   const int most = non_linear_iteration->NO_ITERATIONS > 0 ? non_linear_iteration->NO_ITERATIONS : 1;
   for (int k = 1; k <= most; k++) {
      if (k == 1) keep_moving_coils_of_step_start();
      else restore_moving_coils_of_step_start();
      const double dt_before = *dt;
      const _ITERATED_MOTION change = advance_iterated_systems(time, dt);
      move_motions(*time);
      const int new_matrices = k == 1 ? first_step : *dt != dt_before;
      if (!solve_at_present_positions(step, time, dt, previous_dt, x, x_old, load_vector, equation,
                                      new_matrices, k == 1))
         return false;
      print_motion_iteration_line(k, change.largest);
      // The first iteration moved with the force of the step before.
      if (k > 1 && change.settled) return true;
      update_forces(x, x_old, *time, *dt);
   }
   return true;
}

void transient_step(int step, double *time, double *dt, double previous_dt, double *x,
                    double **x_old, double *load_vector, _SYSTEM_EQUATION *equation,
                    int first_step) {
   auto clock = std::chrono::steady_clock::now();
   advance_mechanical_systems(step, time, dt, &first_step);
   const bool iterated = mechanical_run() && !weak_coupling() && calculation.motion != 0;
   if (calculation.motion != 0 && !iterated) move_motions(*time);
   lap(&clock, &times.motion);
   print_step_heading(step, *time);
   const bool solved =
       iterated ? iterate_motions_with_field(step, time, dt, previous_dt, x, *x_old, load_vector,
                                             equation, first_step)
                : solve_at_present_positions(step, time, dt, previous_dt, x, *x_old, load_vector,
                                             equation, first_step);
   if (!solved) return;
   if (rotor_run()) keep_previous_solution(&kept_answers, x);
   record_mechanical_systems(*time, x, *x_old, *dt);
   if (IsOutputStep(step) && !step_will_be_computed_again()) {
      output_source_potential(*time, x);
      file_solutions_write_1(step, *time, total_no_unknowns, x, ffile_solutions);
      write_sliding_block();
      write_remanence_losses(step);
   }
   end_step_temperatures(x, *x_old, *dt, previous_dt);
   for (int i = 0; i < total_no_unknowns; i++) (*x_old)[i] = x[i];
   if (calculation.STEADY_CURRENT != 0) output_regular_mesh_potential(x);
}

// ---- the time-step periodic initial values -------------------------------------------

// Every step goes to the write file; the files swap every TP_STEP steps, so
// the read file holds the steps one period earlier, in order.
struct _TP_FILES {
   _FFILE *write, *read;
   int     read_written;   // the read file holds a period
   double *initial_solution;
};

static void open_tp_files(_TP_FILES *tp) {
   *tp = {nullptr, nullptr, 0, nullptr};
   if (time_controls.TP_STEP == 0) return;
   tp->write = ffile_create("tp_initial_solution1", BINARY_FILE);
   tp->read = ffile_create("tp_initial_solution2", BINARY_FILE);
   tp->initial_solution = new_vector("initial_solution");
   cg_iteration->periodic_initial_value = tp->initial_solution;
}

static void swap_tp_files(_TP_FILES *tp) {
   _FFILE *was_write = tp->write;
   tp->write = tp->read;
   tp->read = was_write;
   ffile_close(tp->write);
   ffile_close(tp->read);
   ffile_open(tp->write, "w");
   tp->read_written = tp->read_written || time_controls.step > 0;
   if (tp->read_written) ffile_open(tp->read, "r");
}

static void close_tp_files(_TP_FILES *tp) {
   if (time_controls.TP_STEP == 0) return;
   ffile_free(&tp->write);
   ffile_free(&tp->read);
   cg_iteration->periodic_initial_value = nullptr;
   FREE(&tp->initial_solution, "initial_solution");
}

// The mechanical systems' states after the step one period earlier: the
// first estimate of the state a step that iterates its motion with the
// field ends in, as the field's solution is the first guess of its solve.
// The step itself starts from the state the step before left.
static std::vector<_DYNAMIC_MOTION> periodic_motion_estimates;

static void read_periodic_motion_estimates(_FFILE *read) {
   periodic_motion_estimates.clear();
   for (int k = 0; k < no_dynamic_motions; k++) {
      _DYNAMIC_MOTION estimate = *dynamic_motions[k];
      if (read_dynamic_motion_position(&estimate, read) == 0) {
         periodic_motion_estimates.clear();
         return;
      }
      periodic_motion_estimates.push_back(estimate);
   }
}

// Once the step's start is kept: the estimates take the present state's
// place, which the first iteration moves from.
static void take_periodic_motion_estimates() {
   for (size_t k = 0; k < periodic_motion_estimates.size(); k++) {
      _DYNAMIC_MOTION *d = dynamic_motions[k];
      d->position = periodic_motion_estimates[k].position;
      d->velocity = periodic_motion_estimates[k].velocity;
      d->force = periodic_motion_estimates[k].force;
   }
   periodic_motion_estimates.clear();
}

static void write_tp_step(_TP_FILES *tp, const double *x) {
   file_solutions_write_1(time_controls.step, time_controls.time, total_no_unknowns, x, tp->write);
   for (int k = 0; k < no_dynamic_motions; k++)
      write_dynamic_motion_position(dynamic_motions[k], tp->write);
}

static void read_tp_initial_solution(_TP_FILES *tp) {
   const int period = std::abs(time_controls.TP_STEP);
   const int cycle = time_controls.CYCLE_OPTION == 0 ? 1 : time_controls.CYCLE_OPTION;
   if (time_controls.step <= period * cycle || time_controls.step - period <= 0) return;
   if (!tp->read_written) return;
   int    step = 0;
   double time = 0.0;
   file_solutions_read_1(&step, &time, total_no_unknowns, tp->initial_solution, tp->read);
   read_periodic_motion_estimates(tp->read);
}

// ---- restart from the steps of an earlier run --------------------------------------------

struct _OLD_STEPS {
   _SOLUTIONS_HEADER header;
   int               moving;
   int               next;   // the old step to read before the next step
};

static void open_old_steps(_OLD_STEPS *old) {
   if (!restart_from_stored_steps()) return;
   ffile_open(ffile_old_solutions, "r");
   old->header = pass_over_solutions_table(ffile_old_solutions);
   int count = 0;
   read_moving_source_words(ffile_old_solutions, &old->moving, &count);
   old->next = initial_solution_no;
}

static void read_old_step(_OLD_STEPS *old, double *x) {
   old->next++;
   int    found = 0;
   double time = 0.0;
   file_solutions_read_2_1(old->next - (calculation.STATIC != 0 ? 1 : 0), &found, &time,
                           total_no_unknowns, x, old->header.total_no_unknowns,
                           old->header.no_source_variables, old->moving, ffile_old_solutions);
}

// ---- the driver --------------------------------------------------------------------------

void transient_calculation() {
   create_step_watches();
   double *x_old = nullptr, *x = nullptr, *x_old_again = nullptr, *load_vector = nullptr;
   _SYSTEM_EQUATION *equation = nullptr;
   transient_initial(&x_old, &x, &x_old_again, &load_vector, &equation);
   _TP_FILES tp;
   open_tp_files(&tp);
   _OLD_STEPS old = {};
   open_old_steps(&old);
   double previous_dt = 0.0;
   const int no_segments = time_controls.NO_DATA == 0 ? 1 : time_controls.NO_DATA;
   for (int segment = 0; segment < no_segments; segment++) {
      const int no_steps = time_controls.time_control[segment].NO_STEPS;
      double    dt = time_controls.time_control[segment].DELTA_TIME;
      int       first_step = 1;
      for (time_controls.segment_step = 1; time_controls.segment_step <= no_steps;
           time_controls.segment_step++) {
         if (time_controls.TP_STEP != 0 && time_controls.step % std::abs(time_controls.TP_STEP) == 0)
            swap_tp_files(&tp);
         time_controls.step++;
         time_controls.time += dt;
         if (segment == 0) previous_dt = dt;
         if (restart_from_stored_steps()) read_old_step(&old, x);
         else if (time_controls.TP_STEP != 0) read_tp_initial_solution(&tp);
         transient_step(time_controls.step, &time_controls.time, &dt, previous_dt, x, &x_old,
                        load_vector, equation, first_step);
         previous_dt = dt;
         first_step = 0;
         if (time_controls.TP_STEP != 0) write_tp_step(&tp, x);
      }
   }
   if (restart_from_stored_steps()) ffile_close(ffile_old_solutions);
   close_tp_files(&tp);
   transiernt_close(x_old, load_vector, equation);
   report_step_watches();
   free_step_watches();
}
