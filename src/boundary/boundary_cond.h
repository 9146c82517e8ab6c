// boundary/boundary_cond.h
// The reader of the boundary-condition block and of the periodic conditions,
// and the image symmetry the first periodic condition implies. The settings
// the block fills are in settings/boundary_conditions.h.
#ifndef ZENDREL_BOUNDARY_BOUNDARY_COND_H
#define ZENDREL_BOUNDARY_BOUNDARY_COND_H

#include "settings/boundary_conditions.h"

struct _FFILE;
struct _SLIDING_FACE;

// Reads the boundary-condition block of the control input: the outer
// boundary with, under condition 2, its expansion card, the judgement
// distance, the BN0 planes (with the two a two-dimensional magnetic model
// implies), the HT0 planes, the A0 lines and the CYCLIC cards (whose layout
// follows MOTION 2) with the cards of each condition. The plane lists go to
// Bn0_planes and Ht0_planes (never null afterwards), the lines to
// A_fixed_lines and the conditions, the automatic one of a two-dimensional
// model first, to cyclics. In rotor-mesh runs the cards of a condition also
// declare its sliding faces (sliding_faces); otherwise the sliding fields
// are read and not used.
void read_boundary_conditions();

// The straight lines on which a line-input face's base-line edges lie: the
// first with the mesh that holds them and their number (0 taken as 1), the
// others on data lines of their own. MESH_NO must name a mesh of the run.
void read_sliding_face_lines(_FFILE *input, _SLIDING_FACE *face);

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
