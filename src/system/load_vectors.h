// system/load_vectors.h
// The field sources' load vectors combined into the load vector of a time
// (static and transient runs) or of an angular frequency (AC runs), the
// element loads that move to the right-hand side of a step, the source-term
// data the drivers hold for the length of the time stepping, and the stored
// load vectors of moving COIL sources. The sources' own vectors (for unit
// amplitude) are made by the source set-up; nothing here builds one.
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
// positions; nothing without COIL sources, else stops (not built).
void load_vectors_by_external_field_sources(int n);

// rhs -= (1 - theta) region_multi times the element loads of non-linear and
// deforming elements at x. Nothing at theta = 1 or when no element is of
// those kinds; an element that is stops the run (not built).
void update_RHS_element_vectors(double *rhs, const double *x);

// At the start of the time stepping or the AC solution: the stored load
// vectors (kept when every source holds its own, else read back from
// "load_vector") and, when moving COIL sources need it, the source coupling
// with A_flag and total_A_source (not built: such runs stop).
void allocate_for_source_term(int no_source_entries);
// At the end: releases what allocate_for_source_term made. Safe to call
// twice and without an allocation.
void free_for_source_term();

// Moving-coil slots: every COIL source keeps motion_load_vectors[0..3].
// Slots 0 to 2 own their vectors; slot 3 and the active load vector may
// name one of them, so the slots are released only through
// free_load_vectors_of_COIL_MOTION, which frees each vector once.
//
// Reads the next stored vector of every COIL source into slot s.
void input_load_vector_of_COIL_MOTION(int s);
// k = 1 exchanges slots 0 and 1; k > 1 moves slots 1..k-1 down by one and
// the old slot 0 to slot k-1: (a, b, c, d) by 3 gives (b, c, a, d).
void swap_load_vector_of_COIL_MOTION(int k);
// Slot s keeps its positions with all values 0.
void clear_load_vector_of_COIL_MOTION(int s);
// mode 3: active = slot k, slot 3 = slot k-1; mode 2: active = slot 0, its
// values the mean of slot 0 and slot 1 entry by entry (one pattern);
// otherwise active = slot 0.
void set_load_vector_of_COIL_MOTION(int mode, int k);
// Releases the slots and (when it is a slot's) the active vector of every
// COIL source, each distinct vector once.
void free_load_vectors_of_COIL_MOTION();
// The motional voltage of moving COIL sources; stops (not built) when a
// COIL source is reached in a coil-motion run computing inductances.
void calculate_induced_voltage_by_COIL_MOTION(int mode, const double *t, double *const *x);

#endif
