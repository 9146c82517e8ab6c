// mesh/layers.h
// The layer file "2D_to_3D" of a layered extrusion: where each level of the
// three-dimensional mesh lies, which levels turn with the pitch, what each
// two-dimensional material becomes in every layer, and which levels get
// surface elements. One record, held from the read until it is released.
#ifndef ZENDREL_MESH_LAYERS_H
#define ZENDREL_MESH_LAYERS_H

struct _COORDINATE;

struct _LAYERS {
   int     no_layers;             // levels 1 .. no_layers + 1; layer m between m and m + 1
   int     no_base_mat;           // columns of the material table
   int     no_surfs;              // surface cards
   int    *base_material_IDs;     // [no_base_mat]: the extruded section materials
   double *z_coordinates;         // [no_layers + 1]: m along z, or degrees about it
   int   **material_IDs;          // [no_layers][no_base_mat]; 0: no element there
   int    *surface_base_mat_nos;  // [no_surfs]
   int    *surface_mat_nos;       // [no_surfs]
   int    *surface_layer_mat_nos; // [no_surfs]: the level, negative turns the surface over
   int     ex_direc;              // 0 levels along the local z axis, 1 turning about it
   double  pitch;                 // m per turn of twist of the main mesh; 0 none
   double  rotor_pitch;           // the same for rotor meshes
   int    *twist;                 // [no_layers + 1]: 1 the level turns by its own z
   const _COORDINATE *coordinate; // the frame the levels are built in
};

extern _LAYERS *layers;   // null when no layer file is held

// Reads "2D_to_3D" the first time it is called in a run and sets layers and
// no_layers_2D_to_3D; later calls do nothing. A faulty card stops the run
// with the card error naming the file.
void read_layers();

// Releases the record; layers is null afterwards.
void free_layers();

#endif
