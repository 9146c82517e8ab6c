// output/result_calculation.h
// One post-processing pass's files and result arrays, and the two per-step
// operations that fill them. A pass calls output_prepare once, then for each
// output step print_output_file and post_calculation (in that order: the
// posted forces are the ones the printing computed), then output_close,
// which writes "output.json". Outside that interval every array and
// per-quantity post file here is null.
#ifndef ZENDREL_OUTPUT_RESULT_CALCULATION_H
#define ZENDREL_OUTPUT_RESULT_CALCULATION_H

struct _FFILE;

// The result arrays of the pass, one double per entry.
extern double *Binteg;                                    // 3 per B-integration point
extern double *Q_average_in_v_elements;                   // W per volume element, then per thin element
extern double *Q_average_in_thin_conductor_elements;      // the thin part of the array above
extern double *Q_in_mat_regions;                          // W per MAT, then per SMAT material
extern double  Q_total;                                   // W, the history term "QT"
extern double *forces_in_v_elements;                      // 3 per volume element: nodal-force shares
extern double *J_B_forces_in_v_elements;                  // 3 per volume element: J x B
extern double *J_B__forces_in_thin_conductor_elements;    // 3 per thin-conductor element
extern double *nodal_forces_J_B;                          // 3 per node
extern double *nodal_forces;                              // 3 per node
extern double *nodal_forces_in_thin_conductor_elements;   // 3 per thin-conductor element
extern double *coil_force;                                // 3 per coil integration element

// The one combined post file of the MERIX (6) and HyperView (8) formats.
extern _FFILE *ffile_MERIX_post;

void output_prepare();
void output_close();

// The B-integration points of the pass (the nodes of "B_integ_mesh" when
// they come from a mesh) and Binteg; for the plain and the harmonic pass.
void prepare_B_integration();
void free_B_integration();

// The heat and force arrays alone, made and freed as output_prepare and
// output_close do; for the harmonic pass, whose files are its own.
void allocate_heat_and_force_arrays();
void free_heat_and_force_arrays();

// The per-material energy tables the listing prints at every output step
// when the MAGNETIC_ENERGY switch is on; every pass that prints steps makes
// them first and frees them last.
void prepare_energy_tables();
void close_energy_tables();

// The step's block of the listing "output" and its JSON entry.
void print_output_file(int step, double time);
// The banner that opens a step's block of the listing; the harmonic pass
// opens each order's block with it.
void print_time_header(int step, double time);
// The step in every post file the post switches ask for; nothing without a
// post format.
void post_calculation(int step, double time);

#endif
