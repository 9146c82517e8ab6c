// boundary/boundary_cond.h
// The settings of the boundary-condition block that other folders read: the
// outer-boundary condition, the judgement distance for coincident points and
// the periodic conditions, and the reader of the block. Only the fields read
// so far are declared; the block's full reader adds its own.
#ifndef ZENDREL_BOUNDARY_BOUNDARY_COND_H
#define ZENDREL_BOUNDARY_BOUNDARY_COND_H

struct LINE;
struct _FACE;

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
// distance, the BN0 planes (with the two a two-dimensional magnetic model
// implies), the HT0 planes, the A0 lines and the CYCLIC cards (whose layout
// follows MOTION 2) with the cards of each condition. The plane lists go to
// Bn0_planes and Ht0_planes (never null afterwards), the lines to
// A_fixed_lines and the conditions, the automatic one of a two-dimensional
// model first, to cyclics. A face of a sliding condition stops the run as
// not built.
void read_boundary_conditions();

// Fills *cyclic (zeroed by the caller) with the condition of kind type and
// reads the cards of that kind from the control input: index keeps its two
// low bits, a type outside 1..5 stores 0 and reads nothing. An anti-periodic
// rotation about z appends the z axis to the A0 lines first.
void set_cyclic_condition(int index, int type, _CYCLIC *cyclic, int symmetricity, int mesh_no);

// The rotational image symmetry that the first condition implies for B
// integration and coil forces: whether it applies (an input of release 8.2
// or later whose B-integration cards are read, first condition of kind 2 or
// 3), the rotation count (2 pi / angle + 0.1 truncated, negative when
// anti-periodic), the rotation kind (0 for kind 2, 1 for kind 3) and whether
// ZSYM is cleared too (kind 3; XSYM and YSYM always are).
struct _CYCLIC_IMAGE_SYMMETRY {
   int applies;
   int rotation_count;
   int rotation_kind;
   int clears_z;
};
_CYCLIC_IMAGE_SYMMETRY cyclic_image_symmetry(const _CYCLICS *conditions, double release,
                                             int b_integration_read);

#endif
