// mesh/sliding_faces.h
// The sliding faces between the stator and rotor meshes and the
// non-conformal faces inside a model: the face records the cards declare,
// the line elements the mesh input hands over, the base line and period the
// mesh builder makes of them, the point-on-face lookups of the surface
// builder, and the lists of each mesh's edges and nodes on a face with their
// places on the base line. The face unknowns and the binding of the edges to
// them live with the boundary conditions (boundary/sliding_unknowns.h).
//
// A face is swept by its base line, a chain of edges across the motion. A
// point on a face is (t0, t1, s): two coordinates across the motion and s
// along it (metres for a translation, radians for a rotation about z).
#ifndef ZENDREL_MESH_SLIDING_FACES_H
#define ZENDREL_MESH_SLIDING_FACES_H

struct _FFILE;
struct _MESHED_MODEL;
struct _NODE;
struct _EDGE;
struct _CYCLIC;
struct _MOTION;
struct _POTENTIAL;
struct _VARIABLE;
struct _LINKED_LIST_WITH_BUFFER;
struct LINE;

// The place of one edge on a face: the base-line points whose layers its
// ends lie on, the ends' s and one coordinate across the motion.
struct _SLIDING_EDGE_POSITION {
   _EDGE *edge;
   int    start_index, end_index;           // 0 .. n
   double start_position, end_position;     // s: m, or rad
   double start_transverse, end_transverse;
};

struct _SLIDING_NODE_POSITION {
   _NODE *node;
   int    index;      // base-line point, -1 for none
   double position;   // s
   double transverse;
};

// One mesh's edges and nodes on one face, with the combinations of the
// latest binding and, in transient runs, their history.
struct _SLIDING_EDGES {
   int                     no_edges;
   int                     no_nodes;
   _SLIDING_EDGE_POSITION *edges;
   _SLIDING_NODE_POSITION *nodes;   // null without node records
   _MESHED_MODEL          *model;
   int                     no_variables, no_variables0, no_variables2;
   _POTENTIAL             *potentials;   // no_edges + no_nodes records
   _VARIABLE              *variables, *variables0, *variables2;
};

struct _SLIDING_FACE {
   int     face_no;                     // 1-based position in its set
   int     no_division;                 // divisions of one period
   int     no_base_edges;               // n; the base line has n + 1 points
   int     no_moving_direction_edges;
   int     direction;                   // axis of a translation: 0, 1, 2
   double  period;                      // m (signed) or rad
   double  pitch;                       // period / no_division
   int     surface_mat_id;              // material of the base-line line elements
   int     moving_direction_mat_id;     // 0: equal divisions
   _EDGE  *edges;                       // base-line edge copies until the chain is built
   _EDGE  *moving_direction_input_edges;
   double (*line_nodes)[3];             // n + 1 points (t0, t1, s) in chain order
   double (*moving_direction_line_points)[3];
   // The face unknowns (boundary/sliding_unknowns.h).
   _VARIABLE  *variables;
   _VARIABLE **h_variables;             // per layer: D entries, null for an inactive layer
   _VARIABLE **segment_variables;       // per segment: D entries and the wrap slot
   _VARIABLE **node_variables;          // per layer: D entries and the wrap slot; null without
   int     start_has_variables, end_has_variables;
   double  fitness;
   LINE   *line;                        // no_lines straight lines (line input)
   int     no_lines;
   int     start_on_axis, end_on_axis;
   int     mesh_no;                     // the mesh that holds the base line: the moving side
   _SLIDING_EDGES *fixed_edges, *moving_edges;
   int     circulating;                 // 1: the base line closes into a loop
   int     no_face_unknowns;
   int     unknown_base;                // the face's unknowns are unknown_base + 1 ..
   const _CYCLIC *cyclic;
   int     end_sign;                    // +1 / -1: the last point is the (anti-)periodic image
                                        // of the first; 0 otherwise
   int     no_unknowns_on_slide;        // length of the two flag arrays
   int    *disconnect_variables;        // 1: no edge or node uses the face unknown
   int    *disconnect_work;             // the flags the fixed side leaves
   int     has_node_potentials;
   int     nonconformal;
};

struct _SLIDING_FACES {
   int count;
   _SLIDING_FACE *faces;                  // count records, in card order
   int no_sliding_unknowns;
   int matrix_length;                     // entries of the added block at the first position
   int LINE_INPUT;                        // 0: the base lines are line elements of the mesh files
   _LINKED_LIST_WITH_BUFFER *face_list;   // the surface faces found on them
   int nonconformal;                      // 1 for the non-conformal set
};
extern _SLIDING_FACES sliding_faces, nonconformal_faces;

// Appends k zeroed faces and returns the first of them; the faces declared
// before keep every value (the array may move).
_SLIDING_FACE *append_sliding_faces(_SLIDING_FACES *faces, int k);
// Frees every face record with its arrays and empties the set.
void free_sliding_faces(_SLIDING_FACES *faces);

// ---- the line elements of the mesh files --------------------------------------------

void clear_count_sliding_faces_edge_nos(_SLIDING_FACES *faces);
// 1 when a face takes line elements of the material (one more is counted),
// else 0.
int count_sliding_faces_edges(_SLIDING_FACES *faces, int material, int mesh_index);
void allocate_sliding_faces_edges(_SLIDING_FACES *faces, int mesh_index);
void add_sliding_edges(_SLIDING_FACES *faces, int material, int number, _NODE *node1, _NODE *node2,
                       int mesh_index);

// ---- the base line -------------------------------------------------------------------

// The base-line edges of every face from its straight lines; model is the
// first mesh of the chain, which mesh_no counts from.
void get_sliding_edge_from_line(_MESHED_MODEL *model, _SLIDING_FACES *faces);
// Chains every face's base line and sets its period, pitch, points, closure
// and end sign. A face without a positive period and a finite pitch stops.
void set_sliding_face(_SLIDING_FACES *faces);
void set_sliding_face_moving_direction_by_edges(_SLIDING_FACES *faces);
// The closure and end sign of a face read back with its edge lists, which
// a later job has instead of the base line.
void restore_base_line_ends(_SLIDING_FACE *f);

// (t0, t1, s) of a global point on a face of the condition's kind.
void point_on_sliding_face(const _SLIDING_FACE *face, const double x[3], double out[3]);
// The base-line point whose layer holds the point, -1 for none.
int position_in_base_plane(const double x[3], const _SLIDING_FACE *face);
// The 1-based number of the first face holding all the nodes, 0 for none.
int on_sliding_faces(const _SLIDING_FACES *faces, _NODE *const *nodes, int count);
// The 1-based number of the first face whose swept surface (its base line
// carried along the motion, the line's end segments reaching on beyond its
// ends) holds all the nodes, 0 for none.
int on_sliding_face_surface(const _SLIDING_FACES *faces, _NODE *const *nodes, int count);

// The displacement of a face's motion: rad for a rotating motion, else its
// position along the face's direction; 0 without a motion.
double sliding_face_displacement(const _SLIDING_FACE *face, const _MOTION *motion);
void node_displacement_by_sliding(const double point[3], double out[3], const _MOTION *motion);
void node_stator_displacement_by_sliding(const double point[3], double out[3],
                                         const _MOTION *motion);

// ---- the edges and nodes of each mesh on the faces ---------------------------------

// Builds the current mesh's lists on every face of the set (the current-mesh
// arrays must point at model's).
void set_edges_to_sliding_face(_MESHED_MODEL *model, _SLIDING_FACES *faces);
void edge_position_in_sliding_face(_EDGE *edge, _SLIDING_EDGE_POSITION *position,
                                   const _SLIDING_FACE *face);
// Tree edges of the current mesh that hang off the sliding faces.
void tree_by_sliding_face();
void free_sliding_edges(_SLIDING_EDGES **list);

// ---- the files ----------------------------------------------------------------------

// The face block at the end of "mesh_data": the number of faces, then per
// face its 48-byte record and its fixed and moving edge lists. Writing
// releases the lists; reading rebuilds them (without node records) on the
// meshes of the chain from models, into the faces the cards declared.
void output_sliding_surface(_FFILE *file, _MESHED_MODEL *models, _SLIDING_FACES *faces);
void input_sliding_surface(_FFILE *file, _MESHED_MODEL *models, _SLIDING_FACES *faces);

// The sliding-edge block that follows a record of "solutions": per face the
// moving edges' combinations of that step. The reader installs them as the
// edges' maps; unknowns must lie within no_unknowns_limit. With history the
// read combinations become each map's newest (later) list, the newest
// before it the current one and the current one the previous (earlier):
// after the blocks of steps 1 .. k, later is step k, current k - 1 and
// earlier k - 2, for a replay that pairs three stored steps with their maps.
void output_sliding_edge_potentials(_SLIDING_FACES *faces, _FFILE *file);
void input_sliding_edge_potentials(_SLIDING_FACES *faces, _FFILE *file, int no_unknowns_limit,
                                   bool history = false);
void skip_read_sliding_edge_potentials(_FFILE *file);

// The harmonic pass treats every moving edge as an unknown of its own: the
// conversion samples each one's value under a step's solution x (moving
// edge k, counted over all faces from 0, into values[k * stride]), and the
// output gives moving edge k the unknown total_no_unknowns + 1 + k.
int  no_moving_sliding_edges(const _SLIDING_FACES *faces);
void calculate_sliding_edge_potentials_fft(const _SLIDING_FACES *faces, const double *x,
                                           double *values, int stride);
void set_sliding_edge_potentials_fft(_SLIDING_FACES *faces);

#endif
