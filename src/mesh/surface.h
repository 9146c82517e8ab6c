// mesh/surface.h
// The surfaces of a mesh as the topology build sees them: the boundary and
// interface surface elements that define_surface makes per mesh, the
// far-boundary elements, and the frame of the "boundary_surface" post file
// into which define_surface writes each mesh's block.
#ifndef ZENDREL_MESH_SURFACE_H
#define ZENDREL_MESH_SURFACE_H

#include <cstdio>
#include <map>

struct _MESHED_MODEL;
struct _S_ELEMENT;

// The surface code of a face -> its post-file property kind, shared by the
// meshes of one topology build.
typedef std::map<int, int> _PROPERTY_MAP;

// The far-boundary elements of the first mesh: a chain while built, an
// array once the dump is read back.
extern _S_ELEMENT *boundary_elements;
extern int no_boundary_elements;

// The boundary and interface faces of the current mesh, its generated
// surface elements and the flags they set, and the mesh's block of the
// boundary-surface file. An empty slot until the surfaces are built: no
// face becomes a surface element and no flag is set.
void define_surface(_MESHED_MODEL *model, _PROPERTY_MAP *property_map);

// The "boundary_surface" post file: opened with its file header before the
// first mesh, the FEMAP property table of the codes met, and the file's end.
void prepare_output_boundary_surfaces();
void femap_output_boundary_surfaces(const _PROPERTY_MAP &property_map);
void femap_output_property_data(FILE *stream, const _PROPERTY_MAP &property_map);
void end_output_boundary_surfaces();

#endif
