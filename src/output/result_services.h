// output/result_services.h
// What the post-processing passes ask of the subsystems around them: the
// result quantities, the post-file writers, the conductor sources, the
// material memories, motion, networks and the scalar-potential runs. The
// passes call them only through this table, so a quantity lands by putting
// its routine into its slot, and a test can record the order of the calls.
#ifndef ZENDREL_OUTPUT_RESULT_SERVICES_H
#define ZENDREL_OUTPUT_RESULT_SERVICES_H

#include <cstdio>

#include "material/magnetization.h"

struct _FFILE;
struct _MESHED_MODEL;

typedef int postfile_type;

struct _RESULT_SERVICES {
   // Flux loops, current surfaces and B integration.
   void (*set_edges_to_flux_loops)();
   void (*set_v_elements_to_current_surfaces)();
   void (*magnetic_fluxes)(double time);
   void (*current_fluxes)();
   void (*read_nodes_for_B_integration)();
   void (*B_by_v_element_integration)(double *B);
   void (*output_B_integration_on_mesh)(FILE *stream, int step, double time, double *B);
   void (*free_flux_surfaces)();

   // Losses, forces and energies.
   double (*Q_in_thin_conductor_elements)(double *q_element, double *q_smat);
   void (*set_thin_conductor_set)(_MESHED_MODEL *model);
   void (*free_thin_conductor_set)();
   void (*force_J_B)(double *elements, double *thin, double *nodal);
   void (*force_to_nodes)(double *nodal, double *elements, double *thin);
   // The forces of a stored step appended to "solutions_force", without
   // tables, and the totals and table of nodal forces already given.
   void (*force_J_B2)(double *elements, double *thin, double *nodal);
   void (*force_to_nodes2)(double *nodal);
   void (*force_to_nodes_fft)(double *nodal, double *elements, double *thin);
   void (*print_magnetic_energy)();
   void (*print_electric_energy)();
   void (*prepare_PlayModel_iron_loss_files)();
   void (*magnetic_energy_output_close)();
   void (*electric_energy_output_prepare)();
   void (*electric_energy_output_close)();
   int (*count_COIL_integral_elements)();
   void (*calculate_COIL_forces)(double *forces);
   void (*output_MESHED_COIL_force)(double *forces, FILE *stream, int step, double time);
   void (*free_nodal_force_regions)(int all);

   // Conductor sources.
   void (*print_source_Q_data)();
   void (*cal_source_Q_in_elements)(double *q_element);
   void (*prepare_print_source_Q_average)();
   void (*print_source_Q_average)(double weight);
   void (*set_DC_current_sigma)();

   // Post files.
   _FFILE *(*post_file_open)(_FFILE *file, postfile_type kind);
   _FFILE *(*post_file_close)(_FFILE *file);
   void (*write_post_header)(FILE *stream, postfile_type kind);
   void (*HYPERVIEW_write_post_file_header)(FILE *stream);
   void (*MERIX_write_step_header)(FILE *stream, int step, double time);
   void (*MERIX_write_step_end)(FILE *stream);
   void (*output_displacement_file)(FILE *stream, int step, double time);
   void (*output_magnetic_file)(FILE *stream, int step, double time);
   void (*output_electric_file)(FILE *stream, int step, double time);
   void (*output_magnetization_file)(FILE *stream, int step, double time);
   void (*output_current_file)(FILE *stream, int step, double time);
   void (*output_surface_current_file)(FILE *stream, int step, double time, double omega);
   void (*output_heat_file)(FILE *stream, int step, double time, double *q_element);
   void (*output_force_J_B)(FILE *stream, int step, double time, double *elements,
                            double *thin, double *nodal);
   void (*output_force_nodal)(FILE *stream, int step, double time, double *nodal,
                              double *elements, double *thin);
   // Spectra of one harmonic order from its complex harmonics, one (re, im)
   // pair per unknown; the order stands as the step, f (Hz) as the time.
   void (*output_magnetic_power_spectrum)(FILE *stream, int order, const double *c, double f);
   void (*output_current_power_spectrum)(FILE *stream, int order, const double *c, double f);
   // The force files of one phase of a harmonic order and of one order's
   // spectrum (f in the place of the time), from the force arrays.
   void (*output_force_J_B_fft)(FILE *stream, int step, double time, double *elements,
                                double *thin, double *nodal);
   void (*output_force_nodal_fft)(FILE *stream, int step, double time, double *nodal,
                                  double *elements, double *thin);
   void (*output_force_J_B_power_spectrum)(FILE *stream, int order, double f, double *elements,
                                           double *thin, double *nodal);
   void (*output_force_nodal_power_spectrum)(FILE *stream, int order, double f, double *nodal,
                                             double *elements, double *thin);

   // Electrostatic, current-conduction and static heat runs.
   void (*print_electro_static_result)(double time, double *x);
   double (*Q_average_in_elements_electro_static)(double *q_element, double *q_material);
   void (*output_electric_file_electro_static)(FILE *stream, int step, double time);
   void (*output_heat_file_thermal_static)(FILE *stream, int step, double time);

   // Networks and motion.
   void (*output_network_result)(FILE *stream, double time, double *x, double *x_dot);
   void (*moved_position)(double time);
   void (*set_deformed_node_position)();
   void (*read_motion_table)();

   // Material memories of hysteresis.
   void (*reset_J_A_memory)();
   void (*set_JA_BINTEG_flag)(int on);
   void (*resetPlayModelmemoryPost)();
   void (*setPlayModelmemory_BINTEG_flag)(int on);

   // One-cycle quantities of an AC solution (X: re, im per unknown).
   void (*integral_quantities_in_high_frequency)(double omega, const double *X);
   double (*Q_average_in_AC_of_thin_conductor)(double omega, const double *X, double *q_smat,
                                               double *q_thin);
   void (*print_source_Q_average_in_AC)(double *q_element, const double *X);
   double (*Q_in_impedance_elements)(double omega, const double *X, double *q_smat,
                                     double *q_element, double *q_density);
   void (*output_surface_heat_file)(FILE *stream, int step, double time, double *q_element,
                                    double *q_density);
   void (*prepare_iron_loss_files_fft)(int no_orders);
   void (*iron_loss_calculation_in_AC)(int order, double frequency, const double *X);
   void (*clear_iron_loss_fft)();
   void (*print_magnetic_energy_in_AC)(double omega, const double *X);
   void (*print_electric_energy_in_AC)(double omega, const double *X);

   // Passes of their own.
   void (*heat_averaging)();
};
extern _RESULT_SERVICES result_services;

// The table as this build fills it; tests put it back after recording.
_RESULT_SERVICES built_result_services();

// A quantity of the step has advanced the play-model state (kept with the
// play-model material).
extern int PlayModelPostFlag;

#endif
