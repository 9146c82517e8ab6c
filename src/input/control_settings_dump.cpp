// input/control_settings_dump.cpp
// The run settings as "name = value" lines: what a control input amounts to,
// for tests and for a look by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility/files.h"

#include "element/element.h"
#include "input/read_control_input.h"
#include "io/file_type.h"
#include "io/mesh_convert.h"
#include "mesh/metric.h"
#include "output/current_surface.h"
#include "output/flux_loop.h"
#include "output/output.h"
#include "output/output_control.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/theta_method.h"
#include "settings/time_periodic_correction.h"
#include "source/circuit.h"
#include "source/field_sources.h"
#include "source/time_function.h"
#include "utility/coordinate.h"

// Writes the current values of the global settings to a stream as text, one block per group of
// settings, in a fixed order set by dump_control_settings. Most integer switches sit in local
// tables of name and value that a loop prints; the remaining values go through the two put
// overloads or a direct fprintf. The code reads the settings as they stand after the cards were
// interpreted, so a printed value can differ from the number on the card. Optional records are
// reached through pointers, and their lines are left out while the pointer is null.
static void put(FILE *out, const char *name, int value) { fprintf(out, "%s = %d\n", name, value); }
// Seventeen significant digits are enough to read back the same double, so two dumps differ
// whenever the values do. The price is a longer text: 0.1 prints as 0.10000000000000001. The type
// of the setting picks the overload, so changing a setting from int to double changes its printed
// form without an edit here.
static void put(FILE *out, const char *name, double value) {
   fprintf(out, "%s = %.17g\n", name, value);
}

static void dump_run_switches(FILE *out) {
   fprintf(out, "frelease = %.17g\n", frelease);
   put(out, "PRE_PROCESSING", job_task.PRE_PROCESSING);
   put(out, "MAKE_SYSTEM_MATRICES", job_task.MAKE_SYSTEM_MATRICES);
   put(out, "SOLVE_EQUATION", job_task.SOLVE_EQUATION);
   put(out, "POST_PROCESSING", job_task.POST_PROCESSING);
   const CALCULATION &c = calculation;
   // The table takes a copy of each value at the time of the call, so it must stay a local and not
   // become static. A double cannot be added as a row, because brace initialisation rejects the
   // narrowing to int; such a setting needs its own put.
   const struct {
      const char *name;
      int value;
   } fields[] = {
      {"STATIC", c.STATIC}, {"static_type", c.static_type}, {"heat_conduction", c.heat_conduction},
      {"AC", c.AC}, {"TRANSIENT", c.TRANSIENT}, {"coil_motion", c.coil_motion},
      {"rotor_motion", c.rotor_motion}, {"deformed_motion", c.deformed_motion},
      {"motion", c.motion}, {"NON_LINEAR", c.NON_LINEAR},
      {"network_non_linear", c.network_non_linear}, {"position_iteration", c.position_iteration},
      {"iterate_non_linear", c.iterate_non_linear}, {"TEMP_DEPEND", c.TEMP_DEPEND},
      {"STEADY_CURRENT", c.STEADY_CURRENT}, {"displacement_current", c.displacement_current},
      {"high_frequency", c.high_frequency}, {"dynamic_motion", c.dynamic_motion},
      {"PARALLEL_NO", c.PARALLEL_NO},
   };
   // PARALLEL_NO is the resolved number of threads and not the card's entry: a card with -1 on a
   // machine with 8 processors prints 8.
   for (const auto &f : fields) fprintf(out, "calculation.%s = %d\n", f.name, f.value);
}

// Several of these are translations of card entries. POTENTIAL 4 appears as Phi_gauge 0,
// Potential_in_reduced_region 0 and Direct_Current 1; an element order of 0 appears as 1;
// ELIMINATE_HIGHER_ORDER_EDGES and BIRO_STYLE appear one higher than on the card. matrix_asymmetry
// is 1 for any steady-current run, even when the card asked for 0.
static void dump_formulation(FILE *out) {
   const struct {
      const char *name;
      int value;
   } ints[] = {
      {"Phi_gauge", Phi_gauge}, {"Phi_gauge0", Phi_gauge0},
      {"Potential_in_reduced_region", Potential_in_reduced_region},
      {"Direct_Current", Direct_Current}, {"Phi_option", Phi_option},
      {"nodal_force_option", nodal_force_option},
      {"static_coordinate_in_steady_current", static_coordinate_in_steady_current},
      {"asymmetric_formula", asymmetric_formula}, {"gauge_of_tree_edges", gauge_of_tree_edges},
      {"matrix_asymmetry", matrix_asymmetry},
      {"order_of_node_shape_functions", order_of_node_shape_functions},
      {"order_of_edge_shape_functions", order_of_edge_shape_functions},
      {"apply_nonconformal_mesh", apply_nonconformal_mesh},
      {"calculate_COIL_inductance", calculate_COIL_inductance}, {"numthreads", numthreads},
      {"no_parallel_calculation", no_parallel_calculation}, {"numBlockICCG", numBlockICCG},
      {"parallel_type", parallel_type}, {"parallelOption", parallelOption},
      {"high_order_element_edge_type", high_order_element_edge_type},
      {"eliminate_higher_order_edges", eliminate_higher_order_edges},
      {"high_order_element_biro_style", high_order_element_biro_style},
      {"max_no_nodes_in_v_element", max_no_nodes_in_v_element},
      {"max_no_nodes_in_s_element", max_no_nodes_in_s_element},
      {"max_no_edges_in_v_element", max_no_edges_in_v_element},
      {"max_no_edges_in_s_element", max_no_edges_in_s_element},
      {"no_gauss_points_of_1d", no_gauss_points_of_1d},
      {"no_gauss_points_of_triangle", no_gauss_points_of_triangle},
      {"no_gauss_points_of_tetra", no_gauss_points_of_tetra},
      {"use_mat_property_at_gauss_points", use_mat_property_at_gauss_points},
   };
   for (const auto &f : ints) put(out, f.name, f.value);
   // Kept out of the table because it is held as a double, though the card allows just 0 or 1; it
   // still prints as a bare 0 or 1.
   put(out, "thin_element_calculation", thin_element_calculation);
   // read_integration_card creates this record, so a dump taken before that card has no such line.
   // The three numbers are the line, triangle and tetrahedron rules, in that order.
   if (global_gauss != nullptr)
      fprintf(out, "global_gauss = %d %d %d\n", global_gauss->no_points_1d,
              global_gauss->triangle_rule, global_gauss->tetra_rule);
   // The kind records are named once the element kinds are set up.
   if (HEXA_QUAD->name != nullptr)
      fprintf(out, "HEXA_QUAD = %s\nTETRA_QUAD = %s\n", HEXA_QUAD->name, TETRA_QUAD->name);
}

// The theta values are plain globals and print on every call, while the two iteration records
// print just when they exist.
static void dump_solver(FILE *out) {
   put(out, "theta_method_theta", theta_method_theta);
   put(out, "theta_network", theta_network);
   put(out, "theta_motion", theta_motion);
   put(out, "theta_method.scheme", theta_method.scheme);
   // create_solver_settings allocates this record and the non-linear one together, between the
   // potential card and the gauge card. The pointer declared in the condition is visible only
   // inside the block, which keeps the fields from being read when it is null.
   if (const _CG_ITERATION *cg = cg_iteration) {
      put(out, "cg.iccg_conv", cg->iccg_conv);
      put(out, "cg.accel_factor", cg->accel_factor);
      put(out, "cg.accel_fixed", cg->accel_fixed);
      put(out, "cg.div_factor", cg->div_factor);
      put(out, "cg.div_iterations", cg->div_iterations);
      put(out, "cg.solver", cg->solver);
      put(out, "cg.max_iterations", cg->max_iterations);
      put(out, "cg.regularization", cg->regularization);
      // The sense is turned round from the card: SCALING 0 prints 1 and SCALING -1 prints 0.
      put(out, "cg.scaling", cg->scaling);
      // One higher than the card's RENUMBERING: -1 prints 0 for none, 0 prints 1 for reverse
      // Cuthill-McKee, and 1 prints 2 for minimum degree.
      put(out, "cg.renumbering_mode", cg->renumbering_mode);
      put(out, "cg.update_lhs_norm", cg->update_lhs_norm);
   }
   if (const _NON_LINEAR_ITERATION *n = non_linear_iteration) {
      put(out, "nl.NON_LINEAR_CONV", n->NON_LINEAR_CONV);
      put(out, "nl.RELAXATION", n->RELAXATION);
      put(out, "nl.NO_ITERATIONS", n->NO_ITERATIONS);
      put(out, "nl.NON_LINEAR_METHOD", n->NON_LINEAR_METHOD);
      put(out, "nl.INIT_OPTION", n->INIT_OPTION);
      put(out, "nl.ICCG_CONV_RATIO", n->ICCG_CONV_RATIO);
      put(out, "nl.CHECK_B", n->CHECK_B);
      put(out, "nl.CHECK_B_NEGATIVE", n->CHECK_B_NEGATIVE);
      // This entry comes from the gauge card, not from a card of the non-linear iteration.
      put(out, "nl.LINE_SEARCH", n->LINE_SEARCH);
      put(out, "nl.DELTA_A", n->DELTA_A);
      put(out, "nl.FIXED_POINT_VACUUM", n->FIXED_POINT_VACUUM);
   }
}

static void dump_time_plan(FILE *out) {
   put(out, "initial_solution_no", initial_solution_no);
   put(out, "initial_solution_type", initial_solution_type);
   put(out, "initial_solution_phase", initial_solution_phase);
   put(out, "initial_solution_multi", initial_solution_multi);
   const TIME_CONTROLS &t = time_controls;
   put(out, "NO_DATA", t.NO_DATA);
   // Segments are numbered from 1, whereas the lists of materials and FFT orders below count from
   // 0. A line such as "segment 1 = 20 0.5" means 20 steps of 0.5 each. A null array prints no
   // segments even if NO_DATA is positive.
   for (int k = 0; k < t.NO_DATA && t.time_control != nullptr; k++)
      fprintf(out, "segment %d = %d %.17g\n", k + 1, t.time_control[k].NO_STEPS,
              t.time_control[k].DELTA_TIME);
   put(out, "INITIAL_TIME", t.INITIAL_TIME);
   put(out, "total_steps", t.total_steps);
   put(out, "TIME_DIFF", t.TIME_DIFF);
   put(out, "CYCLE", t.CYCLE);
   put(out, "TP_STEP", t.TP_STEP);
   put(out, "TP_STEP_sign", t.TP_STEP_sign);
   put(out, "CYCLE_OPTION", t.CYCLE_OPTION);
   // The correction and frequency records are independent of each other, so either group of lines
   // can appear without the other.
   if (const _TIME_PERIODIC_CORRECTION *p = time_periodic_correction) {
      put(out, "N_CORRECT", p->N_CORRECT);
      put(out, "N_CORRECT_sign", p->N_CORRECT_sign);
      put(out, "N_BACK", p->N_BACK);
      put(out, "TP_EEC_OPTION", p->TP_EEC_OPTION);
   }
   if (const OMEGA_CONTROL *o = omega_control) {
      put(out, "FREQUENCY", o->FREQUENCY);
      put(out, "omega", o->omega);
   }
   // The phases are part of a plain global record and are printed for every kind of analysis, not
   // just for AC runs.
   put(out, "AC.INITIAL_PHASE", AC_output_steps.INITIAL_PHASE);
   put(out, "AC.PHASE_INTERVAL", AC_output_steps.PHASE_INTERVAL);
   put(out, "AC.LAST_PHASE", AC_output_steps.LAST_PHASE);
}

static void dump_post_files(FILE *out) {
   put(out, "pre_mesh_file", pre_mesh_file);
   put(out, "unit_of_pre_mesh", unit_of_pre_mesh);
   put(out, "number_of_meshes", number_of_meshes);
   put(out, "without_mesh", without_mesh);
   put(out, "post_data_file", post_data_file);
   const _POST_FILE_OUT &p = post_file_out;
   const struct {
      const char *name;
      int value;
   } switches[] = {
      {"MESH", p.MESH}, {"ELEM", p.ELEM}, {"CURRENT", p.CURRENT}, {"MAGNETIC", p.MAGNETIC},
      {"MAGNETIZATION", p.MAGNETIZATION}, {"E", p.E}, {"FORCE_J_B", p.FORCE_J_B},
      {"FORCE_NODAL", p.FORCE_NODAL}, {"FORCE_NODAL_NEGATIVE", p.FORCE_NODAL_NEGATIVE},
      {"FORCE_J_B_NEGATIVE", p.FORCE_J_B_NEGATIVE}, {"DISP", p.DISP}, {"HEAT", p.HEAT},
      {"NODE_OUT", p.NODE_OUT}, {"ELEM_OUT", p.ELEM_OUT},
      {"NUMBER_OUTPUT_MATS", p.NUMBER_OUTPUT_MATS}, {"AVERAGE", p.AVERAGE}, {"WIDE", p.WIDE},
      {"SUF_OPTION", p.SUF_OPTION}, {"COIL_OPTION", p.COIL_OPTION}, {"POST_FFT", p.POST_FFT},
      {"IRON_LOSS", p.IRON_LOSS}, {"COIL_FORCE", p.COIL_FORCE},
      {"POST_COORDINATE_ID", p.POST_COORDINATE_ID},
   };
   for (const auto &f : switches) fprintf(out, "post.%s = %d\n", f.name, f.value);
   // The count may be negative, and its magnitude is the length of the list: -3 prints entries 0
   // to 2. The sign is not lost, as the post.NUMBER_OUTPUT_MATS line above shows it.
   for (int k = 0; p.mat_nos != nullptr && k < abs(p.NUMBER_OUTPUT_MATS); k++)
      fprintf(out, "post.mat_nos[%d] = %d\n", k, p.mat_nos[k]);
   // The coordinate system is compared by address, so just the global object itself prints as
   // "global"; another system prints as "local" even if its id were the same. Printing the word
   // and the id instead of the pointer keeps the text equal from run to run.
   if (p.POST_COORDINATE != nullptr)
      fprintf(out, "post.POST_COORDINATE = %s %d\n",
              p.POST_COORDINATE == &GLOBAL_COORD ? "global" : "local",
              p.POST_COORDINATE->COORD_ID);
   if (const FFT_CONTROL *f = fft_control) {
      put(out, "fft.FREQUENCY", f->FREQUENCY);
      put(out, "fft.NO_OUTPUT_FREQUENCY_ORDER", f->NO_OUTPUT_FREQUENCY_ORDER);
      // The orders are printed as doubles, and a null array skips the loop whatever the count
      // says.
      for (int k = 0; f->ORDERS != nullptr && k < f->NO_OUTPUT_FREQUENCY_ORDER; k++)
         fprintf(out, "fft.ORDERS[%d] = %.17g\n", k, f->ORDERS[k]);
   }
   put(out, "no_output_steps", time_controls.no_output_steps);
   const _FILE_TYPE_SELECTION &s = file_type_selection;
   const _INPUT_MESH_FILE_TYPE &m = input_mesh_file_type;
   // Five values share this line. A missing format name or an empty suffix is written as "-", and
   // a missing convertor as code 0, so an absent entry still fills its place and later ones do not
   // shift. The last value is the scale factor for the mesh unit, not the unit's own code.
   fprintf(out, "file_type = %d %s %d %s %.17g\n", s.post_format,
           s.format_name ? s.format_name : "-", m.convertor ? m.code : 0,
           m.suffix[0] ? m.suffix : "-", mesh_unit_scale(m.unit));
   // The HDF5 file names and step count are printed for format 100 only; with another format the
   // line is absent, not blank.
   if (s.post_format == 100)
      fprintf(out, "hdf5 = %s %s %d\n", s.hdf5_mesh_file, s.hdf5_result_file,
              s.hdf5_no_output_steps);
}

// The "print." prefix keeps these names apart from the "post." switches, since MESH, HEAT,
// FORCE_J_B, FORCE_NODAL and IRON_LOSS occur in both groups.
static void dump_print_and_geometry(FILE *out) {
   const _PRINT_OUT &p = print_out;
   const struct {
      const char *name;
      int value;
   } switches[] = {
      {"MESH", p.MESH}, {"A", p.A}, {"V", p.V}, {"B", p.B}, {"B_INTEG", p.B_INTEG},
      {"J_Q", p.J_Q}, {"Q_AVERAGE", p.Q_AVERAGE}, {"HEAT", p.HEAT}, {"FORCE_J_B", p.FORCE_J_B},
      {"FORCE_NODAL", p.FORCE_NODAL}, {"MAGNETIC_ENERGY", p.MAGNETIC_ENERGY},
      {"B_INTEG_FORMAT", p.B_INTEG_FORMAT}, {"IRON_LOSS", p.IRON_LOSS},
   };
   for (const auto &f : switches) fprintf(out, "print.%s = %d\n", f.name, f.value);
   // These two switches live in the flux-loop and current-surface records instead of print_out, so
   // they are written without the prefix.
   put(out, "MAG_FLUX", flux_loops.output);
   put(out, "CUR_FLUX", current_surfaces.output);
   const _GEOMETRY_2D &g = geometry_2D;
   put(out, "GEOMETRY", g.GEOMETRY);
   put(out, "DELTA_Z", g.DELTA_Z);
   put(out, "DELTA_THETA", g.DELTA_THETA);
   put(out, "NO_LAYERS", g.NO_LAYERS);
   put(out, "ADD_SYMMETRY", g.ADD_SYMMETRY);
   put(out, "PITCH", g.PITCH);
   put(out, "twist_cos", g.twist_cos);
   put(out, "twist_sin", g.twist_sin);
   put(out, "cylindrical_metric", cylindrical_metric);
}

// The stream belongs to the caller, and the blocks above neither open nor close it. The order of
// the calls is the order of the lines, so moving a call changes the text even when every setting
// is the same, which matters to a line-by-line comparison of two dumps.
void dump_control_settings(FILE *stream) {
   dump_run_switches(stream);
   dump_formulation(stream);
   dump_solver(stream);
   dump_time_plan(stream);
   dump_post_files(stream);
   dump_print_and_geometry(stream);
   dump_time_evolutions(stream);
   dump_field_sources(stream);
   dump_circuit(stream);
}
