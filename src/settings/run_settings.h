// settings/run_settings.h
// The run settings that the leading cards of the control input fill and the
// whole program reads: job and analysis switches, formulation, threads,
// element orders, the time-step plan, the AC frequency, the mesh-input,
// post-file and print settings. Every value here is written while the
// control input is read and only read afterwards.
#ifndef ZENDREL_SETTINGS_RUN_SETTINGS_H
#define ZENDREL_SETTINGS_RUN_SETTINGS_H

// The job switches: 1 when this job runs the phase.
struct _JOB_TASK {
   int PRE_PROCESSING;
   int MAKE_SYSTEM_MATRICES;
   int SOLVE_EQUATION;
   int POST_PROCESSING;
};
extern _JOB_TASK job_task;

// The analysis switches and the flags derived from them. After the analysis
// card exactly one of STATIC, AC and TRANSIENT is set.
struct CALCULATION {
   int STATIC;
   int static_type;            // 1 electrostatic, 2 steady current conduction, 0 otherwise
   int heat_conduction;
   int AC;                     // 2: complex permeability allowed
   int TRANSIENT;
   int coil_motion;            // analytic coils move (MOTION 1 or 4)
   int rotor_motion;           // rotor meshes slide against the stator (MOTION 2)
   int deformed_motion;        // mesh regions move and deform (MOTION 3 or 4)
   int motion;                 // any motion: the motion block is read
   int NON_LINEAR;             // 1 non-linear materials, 2 non-linear surface impedance
   int network_non_linear;
   int position_iteration;
   int iterate_non_linear;
   int TEMP_DEPEND;
   int STEADY_CURRENT;
   int displacement_current;
   int high_frequency;
   int dynamic_motion;
   int PARALLEL_NO;            // threads of the run
};
extern CALCULATION calculation;

// Electrostatic, current-conduction and heat-conduction runs: one scalar per
// node and no magnetic field.
inline bool scalar_potential_run() {
   return calculation.static_type != 0 || calculation.heat_conduction != 0;
}

// Electrostatic and current-conduction runs whose permittivity or
// conductivity follows the element temperatures: every step assembles its
// matrix in memory and appends its load vectors to a record file.
inline bool potential_run_with_temperatures() {
   return (calculation.static_type == 1 || calculation.static_type == 2) &&
          calculation.TEMP_DEPEND != 0;
}

extern double frelease;   // the number after the first letter of the release tag

// Formulation (potential card).
extern int Phi_gauge, Phi_gauge0, Potential_in_reduced_region, Direct_Current, Phi_option;
extern int nodal_force_option, static_coordinate_in_steady_current, asymmetric_formula;
// Gauge and ordering card.
extern int gauge_of_tree_edges, matrix_asymmetry;
// Element-order and thread card (the element orders live with the element library).
extern int    apply_nonconformal_mesh, calculate_COIL_inductance, metric_mod;
extern double thin_element_calculation;
extern int    numthreads, no_parallel_calculation, numBlockICCG, parallel_type;
extern int    openMPIsAvailable, parallelFlag, parallelOption;
// Higher-order edge card.
extern int eliminate_higher_order_edges, high_order_element_biro_style;
// Largest node and edge counts of an element, from the node order.
extern int max_no_nodes_in_v_element, max_no_nodes_in_s_element, max_no_edges_in_v_element,
    max_no_edges_in_s_element;
// Integration-point card.
extern int no_gauss_points_of_1d, no_gauss_points_of_triangle, no_gauss_points_of_tetra;
extern int use_mat_property_at_gauss_points;
// Theta of the finite-element, network and motion time stepping.
extern double theta_method_theta, theta_network, theta_motion;

// Restart card.
extern int    initial_solution_no, initial_solution_type, initial_solution_multi;
extern double initial_solution_phase;   // rad

// One segment of the time-step plan.
struct TIME_CONTROL {
   int    NO_STEPS;
   double DELTA_TIME;   // s
};

// The time-step plan of a static or transient run and the driver's position
// in it.
struct TIME_CONTROLS {
   int           NO_DATA;        // segments; 1 in an AC run
   TIME_CONTROL *time_control;   // NO_DATA segments in input order
   double        INITIAL_TIME;   // s, before the first step
   int           total_steps;    // sum of NO_STEPS
   double        time;           // s, kept by the time-stepping driver
   int           step;           // counted from 1 over all segments; 0 before the first
   int           TIME_DIFF;      // 1, 2 or 3, from the output-step card
   int           CYCLE;          // steps after which the source load vectors repeat
   int           segment_step;   // step within the current segment
   int           TP_STEP;        // period in steps of the time-periodic initial values
   int           TP_STEP_sign;   // +1, -1, or 0 when TP_STEP is 0
   int           CYCLE_OPTION;
   int           no_output_steps;
   // Rotor unknowns that keep their sign in the guess of an anti-periodic
   // TP_STEP (1 marks one); set by the driver, null when none.
   signed char  *rotor_potential_index;
};
extern TIME_CONTROLS time_controls;

// The frequency of an AC run; null in other runs.
struct OMEGA_CONTROL {
   double FREQUENCY;   // Hz
   double omega;       // rad/s
   double frequency;   // Hz, once more
   double second_value;
   double third_value;
   int    fourth_value;
};
extern OMEGA_CONTROL *omega_control;

// Output phase angles of an AC (or FFT) run, in degrees.
struct _AC_OUTPUT_STEPS {
   double INITIAL_PHASE;
   double PHASE_INTERVAL;
   double LAST_PHASE;
};
extern _AC_OUTPUT_STEPS AC_output_steps;

// Mesh-input card.
extern int pre_mesh_file;      // INPUT_MESH_FILE: where the mesh comes from
extern int unit_of_pre_mesh;   // 0 m, 1 mm, 2 micrometres
extern int number_of_meshes;   // 1, or the stator and rotor meshes of a rotating run
extern int without_mesh;       // MESHLESS

// Post-file card.
extern int post_data_file;     // POST_DATA_FILE: the post format

struct _COORDINATE;

// The post-file settings and switches.
struct _POST_FILE_OUT {
   int MESH, ELEM, CURRENT, MAGNETIC, MAGNETIZATION, E, FORCE_J_B, FORCE_NODAL;
   int FORCE_NODAL_NEGATIVE, FORCE_J_B_NEGATIVE, DISP, HEAT;
   int NODE_OUT, ELEM_OUT;
   int NUMBER_OUTPUT_MATS;   // 0 all, > 0 an include list, < 0 an exclude list
   int *mat_nos;             // |NUMBER_OUTPUT_MATS| material numbers
   int AVERAGE, WIDE, SUF_OPTION, COIL_OPTION, POST_FFT;
   int IRON_LOSS, COIL_FORCE;
   int POST_COORDINATE_ID;                 // as the card gives it
   const _COORDINATE *POST_COORDINATE;     // the system it names, once known
};
extern _POST_FILE_OUT post_file_out;

// The print switches of the listing "output".
struct _PRINT_OUT {
   int MESH, A, V, B, B_INTEG, J_Q, Q_AVERAGE, HEAT, FORCE_J_B, FORCE_NODAL, MAGNETIC_ENERGY;
   int B_INTEG_FORMAT;   // 0 "%13.5e", 1 "%16.8e", 2 "%23.15e"
   int IRON_LOSS;
};
extern _PRINT_OUT print_out;

// The geometry card: a three-dimensional mesh, or a two-dimensional one to
// be extruded; the mesh generator keeps its working values here too.
struct _GEOMETRY_2D {
   int    GEOMETRY;      // 0 3-D, 1 planar extrusion, 2 and 3 axisymmetric, 4 layers
   double DELTA_Z;       // m
   double DELTA_THETA;   // rad
   int    NO_LAYERS;
   double layer_offset;  // working values of the mesh generator
   double theta_start;
   double theta_end;
   int    layer;
   int    ADD_SYMMETRY;
   double PITCH;         // m per full turn of a twisted extrusion; 0 no twist
   double twist_cos, twist_sin;
};
extern _GEOMETRY_2D geometry_2D;

// The layer count of the last layer file read; kept after the file's record
// is released, for the post output of a layered run.
extern int no_layers_2D_to_3D;

// A run of one extruded layer, whose node records carry the flux function:
// a planar or axisymmetric extrusion, or a layered one of a single layer.
inline bool two_dimensional_run() {
   const int g = geometry_2D.GEOMETRY;
   return g == 1 || g == 2 || (g == 4 && no_layers_2D_to_3D == 1);
}

// 1 when the job neither makes system matrices nor solves, and pre- or
// post-processes.
int IsOnlyDoPostprocessing();

#endif
