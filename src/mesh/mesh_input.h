// mesh/mesh_input.h
// Where the meshes of a run come from: no mesh (MESHLESS), the native KORVA
// file "pre_geom", the generated block mesh, and in rotating-machine runs
// the rotor meshes "rotor_mesh", "rotor_mesh2", ... with their numbers moved
// above those of the mesh before. Two-dimensional sections are extruded
// into those files first; a partner-format main mesh is read as it is.
#ifndef ZENDREL_MESH_MESH_INPUT_H
#define ZENDREL_MESH_MESH_INPUT_H

struct _MESHED_MODEL;

// Builds every mesh of the chain from first on; bad input stops the run
// inside the readers.
void input_mesh_data(_MESHED_MODEL *first);

// Stops the run, naming the mesh file and INPUT_MESH_FILE, when a mesh read
// from a file holds no volume element.
void require_volume_elements(const _MESHED_MODEL *first);

// Moves the rotor mesh's node and element numbers above the previous
// mesh's when they overlap, by whole thousands, and reports the amounts
// to the check file.
void renumber_rotor_mesh(_MESHED_MODEL *previous, _MESHED_MODEL *rotor);

// Twists the nodes of a freshly read mesh about the z axis, one full turn
// per pitch of height, when the run's first periodic condition is helical
// and asks for it; otherwise leaves the mesh alone. Only x and y change.
void helical_deform(_MESHED_MODEL *model);

#endif
