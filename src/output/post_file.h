// output/post_file.h
// The post files of a run: opening and closing them through the writer
// table, the common element-record writer of slot 20, which elements and
// nodes a writer writes, and the plain node mean that every node block
// holds. The quantity writers that follow the writing protocol are declared
// here too; result_services puts them into its slots.
#ifndef ZENDREL_OUTPUT_POST_FILE_H
#define ZENDREL_OUTPUT_POST_FILE_H

#include <cstdio>
#include <functional>
#include <map>

#include "io/file_type.h"

struct _FFILE;
struct _MESHED_MODEL;
struct _FIELD_SOURCE;
struct _V_ELEMENT;
struct _S_ELEMENT;
struct _NODE;

// Opens for writing and writes the format's header; nothing for the
// combined formats (MERIX, HyperView), whose file the output control owns.
_FFILE *post_file_open(_FFILE *file, postfile_type kind);
// Closes and frees the record (file_terminator first for NASTRAN and PLOVE)
// and returns null; the combined formats keep their shared file.
_FFILE *post_file_close(_FFILE *file);

// The vector's components in the POST_COORDINATE system at the position
// (global coordinates); unchanged when that system is the global one.
void post_system_components(double v[3], const double position[3]);

// Elements whose material carries the post-file output flag.
bool is_output_v_element(const _V_ELEMENT *element);
// An input surface element of the property whose surface material does.
bool is_output_s_element(const _S_ELEMENT *element, int property);

// Node sums of a node block: sums of n components per node and the count
// of contributions. The mean of a node is sum / count, component by
// component; nodes without contributions are not written.
struct _NODE_SUMS {
   int     no_nodes;
   int     no_components;
   double *sums;    // no_components per node
   int    *counts;
};
void node_sums_create(_NODE_SUMS *sums, int no_nodes, int no_components, const char *label);
void node_sums_clear(_NODE_SUMS *sums);
void node_sums_add(_NODE_SUMS *sums, int node_index, const double *values);
// The mean of the node into mean; false when the node has no contribution.
bool node_sums_mean(const _NODE_SUMS *sums, int node_index, double *mean);
void node_sums_free(_NODE_SUMS *sums);

// The geometry post file "post_geom" with the coil display meshes, and
// their counts in advance.
void output_geom_file(_MESHED_MODEL *meshes, _FILE_TYPE table);
void count_coil_data(int *elements, int *nodes);
// The coil display meshes into an open post file: the node pass, the
// element pass or both, numbered above the meshes' own numbers; the
// properties the elements use go into the map (id -> dimension).
void output_coil_geom(FILE *file, const _FILE_TYPE &table, int elements, int nodes,
                      std::map<int, int> *map, const _MESHED_MODEL *meshes);
// Every display node of the COIL sources, numbered as "post_geom" numbers
// them, at its global position in the source's reference frame.
typedef std::function<void(int number, const double *global, const _FIELD_SOURCE &source)>
    COIL_DISPLAY_NODE_VISIT;
void for_each_coil_display_node(const _MESHED_MODEL *meshes, const COIL_DISPLAY_NODE_VISIT &visit);
// The element listing "elem": number (and property), volume and centre.
void output_v_element_file(_MESHED_MODEL *meshes);

// The quantity writers of one output step.
void output_magnetic_file(FILE *file, int step, double time);
void output_current_file(FILE *file, int step, double time);
void output_surface_current_file(FILE *file, int step, double time, double omega);
void output_electric_file(FILE *file, int step, double time);
void output_magnetization_file(FILE *file, int step, double time);
void output_displacement_file(FILE *file, int step, double time);
void output_coil_displacement(FILE *file, _FILE_TYPE table);
// The spectrum of one harmonic order, from its complex harmonics c (one
// (re, im) pair per unknown): one value per element and node, the
// frequency f (Hz) in the place of the time. They leave the imaginary part
// in the solution (B) or its rate in the time derivative (J).
void output_magnetic_power_spectrum(FILE *file, int order, const double *c, double f);
void output_current_power_spectrum(FILE *file, int order, const double *c, double f);
void output_force_J_B(FILE *file, int step, double time, double *element_forces,
                      double *thin_forces, double *nodal_forces);
void output_force_nodal(FILE *file, int step, double time, double *nodal_forces,
                        double *element_forces, double *thin_forces);
// The forces of one phase of a harmonic order (the J x B file without
// PLOVE codes, the nodal file of every node and in the POST_COORDINATE
// system), and of one order's spectrum: the first double of each entry,
// f (Hz) in the place of the time.
void output_force_J_B_fft(FILE *file, int step, double time, double *element_forces,
                          double *thin_forces, double *nodal_forces);
void output_force_nodal_fft(FILE *file, int step, double time, double *nodal_forces,
                            double *element_forces, double *thin_forces);
void output_force_J_B_power_spectrum(FILE *file, int step, double f, double *element_forces,
                                     double *thin_forces, double *nodal_forces);
void output_force_nodal_power_spectrum(FILE *file, int step, double f, double *nodal_forces,
                                       double *element_forces, double *thin_forces);

// The summed field of the COIL sources at an element centre and at a node,
// cached per output time and renewed when the harmonic output counts new
// amplitudes in reset_time. mode 0: the sources of the given region kind, 1:
// of any other kind, 2: all.
void calculate_external_source_B_at_element_center(double time, const _V_ELEMENT *element,
                                                   double B[3], int mode);
void calculate_external_source_B_at_node(double time, const _NODE *node, double B[3], int kind,
                                         int mode);

// The three values of a magnetized element that the MAGNETIZATION setting
// of the post-file card selects (1: B - mu0 H, -1: H, 2: the demagnetization
// ratio, permeance coefficient and remanence-loss ratio of a magnet element,
// zero elsewhere, 3: energy terms, 4: the diagonal of dH/dB). Tests may
// replace it.
extern void (*element_magnetization)(const _V_ELEMENT *element, double M[3]);
// Demagnetization ratio, permeance coefficient and remanence-loss ratio of
// a magnetized element from the present solution: at its centre, or the
// plain mean over its Gauss points.
void demagnetization_indicators(const _V_ELEMENT *element, double out[3]);

#endif
