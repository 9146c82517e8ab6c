// input/formulation_cards.cpp
// The potential, gauge and ordering, element-order and thread, higher-order
// edge and integration-point cards: how the field problem is formulated and
// discretised, and how many threads the run may use.
#include <omp.h>

#include <cstdio>

#include "element/element.h"
#include "input/control_cards.h"
#include "input/read_control_input.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/input_check.h"
#include "utility/processor_load.h"
#include "utility/runtime_start.h"

using ZDLIO::readInputFile;

static int processors_of_the_machine() { return omp_get_num_procs(); }
static int (*processor_count)() = processors_of_the_machine;

void set_processor_count_provider(int (*provider)()) {
   processor_count = provider != nullptr ? provider : processors_of_the_machine;
}

static void read_potential_card(_FFILE *input) {
   readInputFile(input, "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n",
                 "%d %d %d %d",
                 [] { return i1 >= 0 && i1 <= 4 && isswitch(i2) && isswitch(i3) && isswitch(i4); },
                 &i1, &i2, &i3, &i4);
   static const struct {
      int Phi_gauge, reduced_region, direct_current;
   } formulations[] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   Phi_gauge = formulations[i1].Phi_gauge;
   Potential_in_reduced_region = formulations[i1].reduced_region;
   Direct_Current = formulations[i1].direct_current;
   Phi_gauge0 = Phi_gauge;
   if (calculation.STEADY_CURRENT == 0) Phi_option = 0;
   else Phi_option = calculation.displacement_current ? 1 : i3;
   static_coordinate_in_steady_current = asymmetric_formula = i4;
   nodal_force_option = i2;
}

static void create_solver_settings() {
   cg_iteration = static_cast<_CG_ITERATION *>(CALLOC(1, sizeof(_CG_ITERATION), "cg_iteration"));
   cg_iteration->update_lhs_norm = 1;   // the stopping test takes its norm from the right-hand side
   cg_iteration->gcr_k = 10;
   non_linear_iteration = static_cast<_NON_LINEAR_ITERATION *>(
       CALLOC(1, sizeof(_NON_LINEAR_ITERATION), "non_linear_iteration"));
}

// A steady conductor turning in a rotor mesh: a tree chosen without regard
// to the sliding face (TREE_GAUGE 0 to 3) gauges the two sides apart, and
// the steady solve ends on a drag a few tenths of a percent off the one
// mesh's; the tree over the sliding faces (4) and no tree (-1) give it.
// Transient and static rotor runs give the same results under every tree
// (an induction rotor run holds it), so only the steady run stops.
static void stop_for_tree_across_steady_sliding_face(int tree_gauge) {
   if (calculation.STEADY_CURRENT == 0 || calculation.TRANSIENT != 0 ||
       calculation.rotor_motion == 0 || tree_gauge < 0 || tree_gauge > 3)
      return;
   char gauge[32];
   snprintf(gauge, sizeof gauge, "TREE_GAUGE %d", tree_gauge);
   stop_combination(gauge, "MOTION 2 in a steady STEADY_CURRENT 1 run (TREE_GAUGE 4 or -1 solves it)");
}

static void read_gauge_card(_FFILE *input) {
   readInputFile(input,
                 "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * "
                 "MATRIX_ASYMMETRICITY *\n",
                 "%d %d %d %d %d %d",
                 [] {
                    return i1 >= -1 && i1 <= 4 && i2 >= 0 && i2 <= 2 && i5 >= -1 && i5 <= 1 &&
                           (i3 == -1 || i3 == 0) && isswitch(i4) && isswitch(i6);
                 },
                 &i1, &i2, &i5, &i3, &i4, &i6);
   stop_for_tree_across_steady_sliding_face(i1);
   gauge_of_tree_edges = i1;
   cg_iteration->regularization = i2;
   cg_iteration->scaling = i3 == 0 ? 1 : 0;
   non_linear_iteration->LINE_SEARCH = i4;
   cg_iteration->renumbering_mode = i5 + 1;   // none, reverse Cuthill-McKee, minimum degree
   // A conductor moving at constant speed makes the system non-symmetric.
   matrix_asymmetry = (i6 == 1 || calculation.STEADY_CURRENT != 0) ? 1 : 0;
}

// Threads: PARALLEL_NO -1 asks for every processor, 0 and 1 for one thread,
// 2 or more for that many at most.
static void apply_thread_rule(int parallel_no, int parallel_option) {
   int n = 1;
   parallel_type = 0;
   if (parallel_no == -1 || parallel_no >= 2) {
      const int processors = processor_count();
      n = parallel_no == -1 ? processors : (parallel_no < processors ? parallel_no : processors);
      parallel_type = 1;
   }
   openMPIsAvailable = 1;
   no_parallel_calculation = numBlockICCG = numthreads = n;
   set_run_threads(n);
   calculation.PARALLEL_NO = n;
   parallelFlag = 0;
   parallelOption = parallel_option == 1 ? 1 : 0;
   if (parallel_type == 1 && n <= 1) {
      error_message("wrong input - parallel_type\n");
      EXIT(1);
   }
}

static void read_element_order_card(_FFILE *input) {
   readInputFile(input,
                 "* NODE_ORDER * EDGE_ORDER *  METRIC_MOD * QUAD_TRI * CALC_IND *  THIN_ELEM * "
                 "PARALLEL_NO * PARALLEL_OPTION\n",
                 "%d %d %d %d %d %d %d %d",
                 [] {
                    return i1 >= 0 && i1 <= 2 && i2 >= 0 && i2 <= 2 && i3 >= -1 && i3 <= 1 &&
                           i4 >= 0 && i4 <= 2 && isswitch(i5) && isswitch(i6) && i7 >= -1 &&
                           isswitch(i8);
                 },
                 &i1, &i2, &i3, &i4, &i5, &i6, &i7, &i8);
   order_of_node_shape_functions = i1 == 0 ? 1 : i1;
   order_of_edge_shape_functions = i2 == 0 ? 1 : i2;
   metric_mod = i3;
   apply_nonconformal_mesh = i4;
   // Rotor meshes have no work file for the ties of their faces.
   if (apply_nonconformal_mesh != 0 && calculation.rotor_motion != 0) {
      error_message("*** QUAD_TRI cannot be combined with rotor meshes (MOTION 2). Job stops.\n");
      EXIT(1);
   }
   calculate_COIL_inductance = i5;
   thin_element_calculation = (double)i6;
   apply_thread_rule(i7, i8);
   FILE *check = check_stream();
   if (check == nullptr) return;
   fprintf(check, "**** Number of parallel threads: %d ****\n", numthreads);
   fputs(parallelOption ? "**         priority : memory\n" : "**         priority : speed\n",
         check);
   if (numthreads > 1) fprintf(check, "**         waiting  : %s\n", thread_wait_description());
}

static void read_higher_order_edge_card(_FFILE *input) {
   readInputFile(input, "* EDGE_TYPE * ELIMINATE_HIGHER_ORDER_EDGES * BIRO_STYLE *\n", "%d %d %d",
                 [] { return isswitch(i1) && (i2 == -1 || i2 == 0) && (i3 == -1 || i3 == 0); },
                 &i1, &i2, &i3);
   high_order_element_edge_type = i1;
   eliminate_higher_order_edges = i2 + 1;
   high_order_element_biro_style = i3 + 1;
}

void read_formulation_cards(_FFILE *input) {
   read_potential_card(input);
   create_solver_settings();
   read_gauge_card(input);
   read_element_order_card(input);
   if (order_of_edge_shape_functions > 1) read_higher_order_edge_card(input);
}

static void set_order_of_elements() {
   if (order_of_node_shape_functions == 1) {
      max_no_nodes_in_v_element = 8;
      max_no_nodes_in_s_element = 4;
      max_no_edges_in_v_element = 12;
      max_no_edges_in_s_element = 4;
   } else if (order_of_node_shape_functions == 2) {
      max_no_nodes_in_v_element = 27;
      max_no_nodes_in_s_element = 9;
      max_no_edges_in_v_element = 54;
      max_no_edges_in_s_element = 12;
   }
}

static bool integration_card_is_valid() {
   static const int triangle_rules[] = {-3, 1, 3, 4, 6, 7, 12};
   bool triangle_rule_known = false;
   for (int rule : triangle_rules) triangle_rule_known |= i2 == rule;
   return ((i1 >= 1 && i1 <= 10) || i1 == 12) && triangle_rule_known && isswitch(i3);
}

void read_integration_card(_FFILE *input) {
   set_order_of_elements();
   readInputFile(input, "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS * \n", "%d %d %d",
                 integration_card_is_valid, &i1, &i2, &i3);
   no_gauss_points_of_1d = i1;
   no_gauss_points_of_triangle = i2;
   use_mat_property_at_gauss_points = i3;
   if (order_of_edge_shape_functions > 1) no_gauss_points_of_tetra = 4;
   global_gauss = create_global_gauss(i1, i2, no_gauss_points_of_tetra);
   set_v_element_types();
}
