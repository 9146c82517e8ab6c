// boundary/boundary_cond.h
// The settings of the boundary-condition block that other folders read: the
// outer-boundary condition, the judgement distance for coincident points and
// the periodic conditions, and the reader of the block. Only the fields read
// so far are declared; the block's full reader adds its own.
#ifndef ZENDREL_BOUNDARY_BOUNDARY_COND_H
#define ZENDREL_BOUNDARY_BOUNDARY_COND_H

struct LINE;
struct _FACE;

enum { CYCLIC_ROTATION = 2, CYCLIC_SCREW = 4 };   // rotation about the z axis; helical

struct _CYCLIC {
   int    sequence_index;   // its low two bits index the condition in periodic links
   int    type;    // kind of the periodic condition; CYCLIC_ROTATION for a rotation
   double angle;   // rad, the periodic angle of a rotation
   double pitch;   // m of z per full turn of a helical condition
   int    deform;  // helical: not 0 when the mesh itself is to be twisted
};

struct _CYCLICS {
   int      count;
   _CYCLIC *cyclic;   // count records; null when count is 0
};

extern int      far_boundary_condition;    // 0 A fixed, 1 A free, 2 expansion terms, 3 open faces
// The expansion of the field outside the mesh under condition 2: its terms
// per outer edge (and node), their centre, and whether the normal term is
// kept; read only under condition 2, the start values otherwise.
extern int      no_boundary_terms;            // 3 unless the card says otherwise
extern double   boundary_element_center[3];   // m
extern int      normal_boundary_term;         // 1 unless NORMAL is -1
extern double   distance_for_judgement;    // m, 1.0e-4 unless the input sets it
extern double   distance_for_judgement2;   // m^2, its square: the geometric tests compare squares
extern _CYCLICS cyclics;
extern LINE    *A_fixed_lines;      // the A0 lines; null when none
extern int      no_A_fixed_lines;

// 1 when an impedance element of the current mesh's input covers the open
// face with its corners in the opposite cyclic order, else 0.
int on_impedance_boundary(const _FACE *face);
// Chains the impedance elements by their first node for a run of such
// questions over the current mesh; free_impedance_index ends it.
void index_impedance_elements();
void free_impedance_index();

// Reads the boundary-condition block of the control input: the outer
// boundary with, under condition 2, its expansion card, the judgement
// distance, the BN0 and HT0 planes, the A0 lines and the CYCLIC card (whose
// layout follows MOTION 2). The plane lists go to Bn0_planes and Ht0_planes
// (never null afterwards) and the lines to A_fixed_lines. This build takes
// CYCLIC 0 with at most one condition announced, and stops the run as not
// built at anything more.
void read_boundary_conditions();

#endif
