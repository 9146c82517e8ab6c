// mesh/sliding_faces.h
// The sliding faces between the stator and rotor meshes and the
// non-conformal faces inside a model, as the mesh input, the topology and
// the mesh dump see them. The faces themselves come with the sliding
// interfaces; until then both sets are empty, and every operation on an
// empty set does nothing, while a set with faces stops the run as not built.
#ifndef ZENDREL_MESH_SLIDING_FACES_H
#define ZENDREL_MESH_SLIDING_FACES_H

struct _FFILE;
struct _MESHED_MODEL;
struct _NODE;
struct _SLIDING_FACE;
struct _LINKED_LIST_WITH_BUFFER;

struct _SLIDING_FACES {
   int count;
   _SLIDING_FACE *faces;                  // count records
   int LINE_INPUT;                        // 0: the face sides are line elements of the mesh files
   _LINKED_LIST_WITH_BUFFER *face_list;   // the faces found on them, filled by the surfaces
};
extern _SLIDING_FACES sliding_faces, nonconformal_faces;

void clear_count_sliding_faces_edge_nos(_SLIDING_FACES *faces);
// 1 when a face side has the material (and counts one line for it), else 0.
int count_sliding_faces_edges(_SLIDING_FACES *faces, int material, int mesh_index);
void allocate_sliding_faces_edges(_SLIDING_FACES *faces, int mesh_index);
void add_sliding_edges(_SLIDING_FACES *faces, int material, int number, _NODE *node1, _NODE *node2,
                       int mesh_index);
void get_sliding_edge_from_line(_MESHED_MODEL *model, _SLIDING_FACES *faces);
void set_sliding_face(_SLIDING_FACES *faces);
void set_sliding_face_moving_direction_by_edges(_SLIDING_FACES *faces);

// The sliding-surface block at the end of "mesh_data": the number of faces,
// then each face. The reader refuses a count other than the set's.
void output_sliding_surface(_FFILE *file, _MESHED_MODEL *model, _SLIDING_FACES *faces);
void input_sliding_surface(_FFILE *file, _MESHED_MODEL *model, _SLIDING_FACES *faces);

#endif
