// motion/motion.h
// The prescribed motions: the list read from the motion block, each motion's
// position at the current time, and the small transforms that carry points
// and vectors between the reference frame of the input mesh and the moved
// frame. A translation is in metres, a rotation in degrees about the z axis
// of the motion's coordinate system through its origin.
//
// The time variations live above this folder, so the motions reach them only
// through the record of functions that the control-input reader hands in
// before the block is read (set_motion_time_functions).
#ifndef ZENDREL_MOTION_MOTION_H
#define ZENDREL_MOTION_MOTION_H

struct _TIME_EVOLUTION;
struct _COORDINATE;
struct _DYNAMIC_MOTION;

enum {
   MOTION_NONE = 0,   // no direction, or several: moves by all its functions
   MOTION_X = 1,
   MOTION_Y = 2,
   MOTION_Z = 3,
   MOTION_ROTATION = 4,
};

struct _MOTION {
   int id;   // MOTIN_ID, > 0
   // The time functions of the x, y, z translations and of the angle; null
   // for none. They are bound from time_ids at the end of reading.
   _TIME_EVOLUTION *x_time, *y_time, *z_time;
   _TIME_EVOLUTION *phi_time;   // null when the motion does not rotate
   int              time_ids[4];   // X, Y, Z and PHI_TIME_ID as read
   double             x, y, z;            // m, at the last moved_position
   double             phi;                // degrees; untouched without phi_time
   double             cos_phi, sin_phi;   // of phi
   double             slip;               // SUBERI_S of a rotor motion in AC runs
   int                type;               // MOTION_NONE .. MOTION_ROTATION
   const _COORDINATE *coordinate;         // origin and z axis: the rotation axis; may be null
                                          // for an old-release motion that does not rotate
};

extern int      no_motions;
extern _MOTION *motions;   // no_motions records; null when there are none

// The motion of the first mesh (GLOBAL_MOTION_ID), null for none, and the
// motions of the rotor meshes: entry i - 1 moves rotor mesh i.
extern _MOTION  *global_motion;
extern _MOTION **rotor_motions;

struct _V_ELEMENT;
struct _NODE;

// One element of a deforming region's control volume.
struct _CONTROL_VOLUME {
   _V_ELEMENT *element;
};

// The deforming region of one motion: its rigid materials move with the
// motion unchanged, its deforming ones stretch between the moving and the
// fixed parts. Every listed node lies on the line from its position at
// POSITION0 (the mesh as read) to the one at POSITION1 ("deform_mesh"); a
// rotating motion interpolates cylindrical coordinates about its axis.
// The elements of material CONTROL_VOLUME_ID form its control volume (0:
// "deform_mesh" is supplied); the mesh reader counts and fills them.
struct _DEFORMED_MESH {
   int              CONTROL_VOLUME_ID;
   int              no_control_volumes;
   _CONTROL_VOLUME *control_volumes;
   // Read on the first record only: a magnet lies in a deforming material,
   // so its load vector is made again at every step.
   int              magnet_in_deforming_region;
   double           position0, position1;   // m, or degrees for a rotation
   _MOTION         *motion;                 // the motion at the same place of the list
   int              no_rigid_properties, no_deform_properties;
   int             *rigid_properties, *deform_properties;   // material ids
   int              femap_output;   // first record: also "deform.neu"
   // The listed nodes and their two end positions (3 doubles each), from
   // the transient start (or the post-processing) to its end.
   int              no_nodes;
   _NODE          **nodes;
   double          *nodes1, *nodes2;
};
// no_motions entries, each null for a motion that does not deform; the
// array itself is null in a run without deformation.
extern _DEFORMED_MESH **deformed_mesh;
extern int              no_control_volumes;   // over all motions
extern _V_ELEMENT      *control_v_elements;   // the control-volume elements, motion by motion

// What the motions ask of the time variations.
struct _MOTION_TIME_FUNCTIONS {
   // Null for 0; an unknown id stops the run ("Time Evolution ID").
   _TIME_EVOLUTION *(*pointer)(int id);
   double (*value)(double t, const _TIME_EVOLUTION *function);
   // The mechanical system a function follows, null for other kinds.
   _DYNAMIC_MOTION *(*driven_motion)(const _TIME_EVOLUTION *function);
};
void set_motion_time_functions(const _MOTION_TIME_FUNCTIONS *functions);
// The record handed in; null before.
const _MOTION_TIME_FUNCTIONS *motion_time_functions();

// Reads the motion block of the control input (MOTION 1 to 4): the motion
// list, GLOBAL_MOTION_ID, the ROTOR_MOTION_ID cards, the deformation cards,
// then the binding step. Every faulty card stops the run with the card error.
void read_motions();
// The binding step alone: time ids to functions, types, links to mechanical
// systems, the one-direction check. Runs once, at the end of read_motions.
void set_motions();

// Null for 0, else the first motion with that id; an unknown id stops the
// run with "**** MOTION ID %d is not found. *******\n".
_MOTION *motion_pointer(int id);

// Every motion to its position at time t. Serial: the only writer of the
// motion records besides the reader.
void moved_position(double t);

// x, y or z for a translation, phi for a rotation, 0 for type 0.
double get_motion_position(const _MOTION *m);

// The transforms. They only read the motion and its axis and write the
// caller's arrays, so parallel loops may call them between two
// moved_position calls. Without a rotation function the rotation is skipped.
//
// p <- R(phi)(p - o) + o + t: a reference point to its moved position.
void move_point_global(double *p, const _MOTION *m);
// q <- R(-phi)(p - t - o) + o: a global point into the motion's reference
// frame; q <- p for a null motion.
void translated_position_by_motion(const double *p, double *q, const _MOTION *m);
// The exact inverse of translated_position_by_motion: q <- R(phi)(p - o) + o
// + t, the reference point at its present position; q <- p for a null motion.
void reverse_translated_position_by_motion(const double *p, double *q, const _MOTION *m);
// In place, as the two above; the motion must not be null.
void move_point(double *p, const _MOTION *m);
void reverse_move_point(double *p, const _MOTION *m);
// v <- R(phi) v (no translation, no origin); unchanged for a null motion.
void translate_vector_by_motion(double *v, const _MOTION *m);
void vector_rotation(double *v, const _MOTION *m);
// v <- v cs + k (k . v)(1 - cs) - (k x v) sn, k the z axis of c: the turn by
// minus the angle whose cosine and sine are given.
void rotate_vector(double *v, const _COORDINATE *c, double cs, double sn);

#endif
