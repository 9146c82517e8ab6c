// system/load_vectors.h
// The field sources' load vectors combined into the load vector of a time
// (static and transient runs) or of an angular frequency (AC runs), the
// element loads that move to the right-hand side of a step, the source-term
// data the drivers hold for the length of the time stepping, and the stored
// load vectors of moving COIL sources. The sources' own vectors (for unit
// amplitude) are made by the source set-up, except that the COIL vectors are
// formed again here for the coils' positions of every step.
#ifndef ZENDREL_SYSTEM_LOAD_VECTORS_H
#define ZENDREL_SYSTEM_LOAD_VECTORS_H

#include "utility/complex_functions.h"

struct _FFILE;
struct SPARSE_VECTOR;

// Per-edge flags of the COIL source coupling; null until
// allocate_for_source_term finds a COIL source that needs them.
extern int *A_flag;
// One value per source variable in coil-motion runs; else null.
extern double *total_A_source;
// The stored load vectors of moving coils ("coil_inductances"); null until
// the coil work opens it. The slot operations below act only while it is
// set (the swap also while coil inductances are computed).
extern _FFILE *coil_vector_file;

// f = sum over the sources not driven by a circuit or network of their
// amplitude at t times their load vector (n entries, cleared first). The
// direct-current variant without coil motion takes the amplitude's time
// derivative for COIL, MAGNET, EPOTVOL, HEATVOL and MPOTSUF sources. Static
// runs solve a circuit or network alone at t and add the loads of the
// currents found.
void total_load_vector(double t, int n, double *f);

// F = sum of the sources' phasors A e^(j phi) times their load vectors (n
// complex entries, cleared first). A source not driven by a circuit or
// network without a time variation stops the run:
// "*** Error: No set Field_sources in CIRCUIT or NETWORK, id=%d\n".
// The circuit's or the network's share follows.
void total_load_vector_in_AC(double omega, int n, COMPLEX *F);

// Rebuilds the load vector of every COIL source for the coils' current
// positions (regularized when REGULARIZATION is on). In coil-motion runs
// the previous vector stays in slot 3; otherwise it is released unless a
// slot holds it.
void load_vectors_by_external_field_sources(int n);
// While "coil_inductances" is open for writing, appends every COIL vector,
// in source order. The drivers call it with each step they write to
// "solutions", so that the replay finds one set of vectors per stored step
// even when only the steps near output steps are stored.
void output_load_vectors_of_COIL_MOTION();
// Appends total_A_source (no_source_variables doubles) to "solutions", the
// record that precedes a step's solution in moving-coil runs.
void output_total_A_source(double time);

// rhs -= (1 - theta) region_multi times the element loads of non-linear and
// deforming elements at x. Nothing at theta = 1 or when no element is of
// those kinds.
void update_RHS_element_vectors(double *rhs, const double *x);

// At the start of the time stepping or the AC solution: the stored load
// vectors (kept when every source holds its own, else read back from
// "load_vector") and, in coil-motion runs with a COIL source, the source
// coupling (source_h_matrix, with the regularization matrices) with A_flag
// and total_A_source.
void allocate_for_source_term(int no_source_entries);
// At the end: releases what allocate_for_source_term made. Safe to call
// twice and without an allocation.
void free_for_source_term();

// A step solved once per position of a motion iterated with the field:
// the coils' load vectors and inductances of the step's start are kept
// before its first solve and put back before each later one, so that every
// solve forms its start-of-step terms at the start positions.
void keep_moving_coils_of_step_start();
void restore_moving_coils_of_step_start();

// Moving-coil slots: every COIL source keeps motion_load_vectors[0..3].
// Slots 0 to 2 own their vectors; slot 3 and the active load vector may
// name one of them, so the slots are released only through
// free_load_vectors_of_COIL_MOTION, which frees each vector once.
//
// Reads the next stored vector of every COIL source into slot s; a count
// above no_unknowns or positions not rising below it is the damaged-file
// stop of "coil_inductances".
void input_load_vector_of_COIL_MOTION(int s);
// k = 1 exchanges slots 0 and 1; k > 1 moves slots 1..k-1 down by one and
// the old slot 0 to slot k-1: (a, b, c, d) by 3 gives (b, c, a, d).
void swap_load_vector_of_COIL_MOTION(int k);
// Slot s keeps its positions with all values 0.
void clear_load_vector_of_COIL_MOTION(int s);
// mode 3: active = slot k, slot 3 = slot k-1; mode 2: active = slot 0, its
// values the mean of slot 0 and slot 1 merged by position (a position one
// lacks counts 0); otherwise active = slot 0.
void set_load_vector_of_COIL_MOTION(int mode, int k);
// Releases the slots and (when it is a slot's) the active vector of every
// COIL source, each distinct vector once.
void free_load_vectors_of_COIL_MOTION();
// The time derivatives of the solution at the current and the following
// stored step, set by the replay of a moving-coil run; null until then.
extern double *t_dot_of_solution_COIL_MOTION;
extern double *post_t_dot_of_solution_COIL_MOTION;
// The motional voltage of every moving COIL source (induced_voltage) when
// coil inductances are computed in a coil-motion run, from its slots and the
// window of no_slots stored solutions x at times t: modes 1 and 2
// (L1 . x1 - L0 . x1) / (t1 - t0) + L0 . v, mode 3 adds the same of slots 1
// and 2 with v'. A one-slot window (static runs) gives 0 and equal times no
// difference term; nothing outside the window is read.
void calculate_induced_voltage_by_COIL_MOTION(int mode, int no_slots, const double *t,
                                              double *const *x);

#endif
