// mesh/regular_mesh.h
// The regular meshes as the rest of the system sees them: conductor regions
// meshed as a stack of equal layers along the period, read from the control
// input in steady moving-conductor runs and for layered initial solutions.
// This build reads the block only in its empty form (no mesh); meshes stop
// the run as not built.
#ifndef ZENDREL_MESH_REGULAR_MESH_H
#define ZENDREL_MESH_REGULAR_MESH_H

struct _REGULAR_MESH;

struct REGULAR_MESHES {
   int            no_meshes;
   _REGULAR_MESH *meshes;   // no_meshes records; null when there is none
};
extern REGULAR_MESHES *regular_meshes;   // null in runs that read no regular-mesh block

// Reads the regular-mesh block into a new regular_meshes record.
void read_regular_mesh();

// Links every regular mesh to the materials of its region; needs the
// material block read. Does nothing without meshes.
void set_regular_mesh_in_mat_properties();

struct _V_ELEMENT;
// The signed inverse time in which the moving conductor of the element's
// regular mesh crosses one layer; 0 for an element outside regular meshes.
double get_delta_time_inverse(const _V_ELEMENT *element);

#endif
