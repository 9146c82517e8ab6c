// settings/run_settings.cpp
// The run settings' storage and start values; the leading-card readers of
// the control input fill them.
#include "settings/run_settings.h"

_JOB_TASK   job_task = {0, 0, 0, 0};
CALCULATION calculation;
double      frelease = 0.0;

// Globals without an initialiser have static storage and start at zero, as do the records below,
// their pointers null.
int Phi_gauge, Phi_gauge0, Potential_in_reduced_region, Direct_Current, Phi_option;
int nodal_force_option, static_coordinate_in_steady_current, asymmetric_formula;
int gauge_of_tree_edges, matrix_asymmetry;
int apply_nonconformal_mesh, calculate_COIL_inductance, metric_mod;
double thin_element_calculation;
int numthreads = 1, no_parallel_calculation = 1, numBlockICCG = 1, parallel_type = 0;
int openMPIsAvailable = 1, parallelFlag = 0, parallelOption = 0;
int eliminate_higher_order_edges, high_order_element_biro_style;
// The start values fit a first-order hexahedron (8 nodes, 12 edges) and its quadrilateral face (4
// nodes, 4 edges).
int max_no_nodes_in_v_element = 8, max_no_nodes_in_s_element = 4, max_no_edges_in_v_element = 12,
    max_no_edges_in_s_element = 4;
int no_gauss_points_of_1d, no_gauss_points_of_triangle, no_gauss_points_of_tetra = 5;
int use_mat_property_at_gauss_points;

// set_theta_method reads the thetas of the record passed to it, so a change here does not reach
// the circuit weights by itself.
double theta_method_theta = 0.666666667, theta_network = 0.5, theta_motion = 0.5;

int    initial_solution_no = -1, initial_solution_type, initial_solution_multi;
double initial_solution_phase;
TIME_CONTROLS    time_controls;
OMEGA_CONTROL   *omega_control = nullptr;
_AC_OUTPUT_STEPS AC_output_steps;

int pre_mesh_file, unit_of_pre_mesh, number_of_meshes = 1, without_mesh;
int post_data_file;
_POST_FILE_OUT post_file_out;

_PRINT_OUT   print_out;
_GEOMETRY_2D geometry_2D;
// Zero until a layer count is stored, so two_dimensional_run is false for GEOMETRY 4 before then.
int          no_layers_2D_to_3D;

int IsOnlyDoPostprocessing() {
   // Switches {1, 0, 0, 0} give 1; the all-zero start values give 0, because one outer phase must
   // equal 1.
   return job_task.MAKE_SYSTEM_MATRICES == 0 && job_task.SOLVE_EQUATION == 0 &&
          (job_task.PRE_PROCESSING == 1 || job_task.POST_PROCESSING == 1);
}
