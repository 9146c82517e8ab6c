// io/read_control_input.h
// The control input, read whole before any phase starts, and the run
// settings its leading cards fill. Every value here is written while the
// control input is read and only read afterwards.
#ifndef ZENDREL_IO_READ_CONTROL_INPUT_H
#define ZENDREL_IO_READ_CONTROL_INPUT_H

#include <cstdio>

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
   int          *rotor_potential_index;   // set by the driver when TP_STEP is not 0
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

void read_control_input();

// Test seam: the processor count the thread rule asks for.
void set_processor_count_provider(int (*provider)());

// Writes the settings read so far as "name = value" lines, for tests and
// for a look at what a control input amounts to.
void dump_control_settings(FILE *stream);

#endif
