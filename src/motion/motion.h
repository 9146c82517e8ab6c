// motion/motion.h
// The prescribed motions as the rest of the system sees them, and the reader
// of the motion block. Only the fields read so far are declared; the motion
// reader adds its own.
#ifndef ZENDREL_MOTION_MOTION_H
#define ZENDREL_MOTION_MOTION_H

struct _TIME_EVOLUTION;

struct _MOTION {
   _TIME_EVOLUTION *phi_time;   // the rotation angle's time function; null when the motion does not rotate
};

extern int      no_motions;
extern _MOTION *motions;   // no_motions records; null when there are none

// The motion of the first mesh (GLOBAL_MOTION_ID), null for none, and the
// motions of the rotor meshes: entry i - 1 moves rotor mesh i.
extern _MOTION  *global_motion;
extern _MOTION **rotor_motions;

struct _V_ELEMENT;

// One element of a deforming region's control volume.
struct _CONTROL_VOLUME {
   _V_ELEMENT *element;
};

// The deforming region of one motion: the elements of material
// CONTROL_VOLUME_ID form its control volume (0: the region comes from the
// node file "deform_mesh"). The mesh reader counts and fills them.
struct _DEFORMED_MESH {
   int              CONTROL_VOLUME_ID;
   int              no_control_volumes;
   _CONTROL_VOLUME *control_volumes;
   // Read on the first record only: a magnet lies in a deforming material,
   // so its load vector is made again at every step.
   int              magnet_in_deforming_region;
};

// no_motions entries, each null for a motion that does not deform; the
// array itself is null in a run without deformation.
extern _DEFORMED_MESH **deformed_mesh;
extern int              no_control_volumes;   // over all motions
extern _V_ELEMENT      *control_v_elements;   // the control-volume elements, motion by motion

// Reads the motion block of the control input; called when MOTION is 1 to 4.
// Not built: it stops the run.
void read_motions();

#endif
