// boundary/boundary_cond.h
// The settings of the boundary-condition block that other folders read: the
// judgement distance for coincident points and the periodic conditions. Only
// the fields read so far are declared; the block's reader adds its own.
#ifndef ZENDREL_BOUNDARY_BOUNDARY_COND_H
#define ZENDREL_BOUNDARY_BOUNDARY_COND_H

enum { CYCLIC_ROTATION = 2 };   // rotation about the z axis

struct _CYCLIC {
   int    type;    // kind of the periodic condition; CYCLIC_ROTATION for a rotation
   double angle;   // rad, the periodic angle of a rotation
};

struct _CYCLICS {
   int      count;
   _CYCLIC *cyclic;   // count records; null when count is 0
};

extern double  distance_for_judgement;   // m, 1.0e-4 unless the input sets it
extern _CYCLICS cyclics;

#endif
