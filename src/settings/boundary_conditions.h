// settings/boundary_conditions.h
// The settings of the boundary-condition block that other folders read: the
// outer-boundary condition, the judgement distance for coincident points and
// the periodic conditions. Only the fields read so far are declared; the
// block's full reader adds its own.
#ifndef ZENDREL_SETTINGS_BOUNDARY_CONDITIONS_H
#define ZENDREL_SETTINGS_BOUNDARY_CONDITIONS_H

struct LINE;

// The kinds of a periodic condition; any other type stores CYCLIC_NONE.
enum {
   CYCLIC_NONE = 0,
   CYCLIC_TRANSLATION = 1,
   CYCLIC_ROTATION = 2,          // about the z axis
   CYCLIC_ROTATION_MIRROR = 3,   // about the z axis with z mirrored
   CYCLIC_SCREW = 4,             // helical: rotation about z with a shift along z
   CYCLIC_TWO_VECTORS = 5,       // translation given as two parts
};

// One periodic or anti-periodic condition. The records are allocated zeroed,
// so what a kind does not use stays zero. index leads as a two-bit field
// because the partner links of nodes and edges carry just those two bits.
struct _CYCLIC {
   unsigned index : 2;        // position in cyclics.cyclic, the tag of its partner links
   int      type;             // CYCLIC_NONE .. CYCLIC_TWO_VECTORS
   int      symmetricity;     // 0 periodic, 1 anti-periodic
   double   displacement[3];  // m: kinds 1 and 5; (0, 0, DZ) of kind 4
   double   pitch;            // m per full turn, kind 4
   double   angle;            // rad, kinds 2, 3 and 4
   double   cos_angle;
   double   sin_angle;
   double   separate_angle;   // rad, kinds 2 and 3: splits a half-turn period
   int      deform;           // kind 4: 1 when the mesh itself is twisted
   int      mesh_no;          // 0 every mesh; m > 0 only the m-th mesh
   int      axis;             // kind 5: 0, 1, 2 for the first non-zero part of P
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
const int       MAX_BOUNDARY_TERMS = 10;      // the most terms the radial tables hold
extern double   boundary_element_center[3];   // m
extern int      normal_boundary_term;         // 1 unless NORMAL is -1
extern double   distance_for_judgement;    // m, 1.0e-4 unless the input sets it
extern double   distance_for_judgement2;   // m^2, its square: the geometric tests compare squares
extern _CYCLICS cyclics;
extern LINE    *A_fixed_lines;      // the A0 lines; null when none
extern int      no_A_fixed_lines;

#endif
