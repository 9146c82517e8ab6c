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

// The surfaces of the current mesh (the current-mesh globals): clears and
// sets the Bn0, Ht0, bnd and int marks of its nodes and edges, makes its
// interface elements (s_elements, numbered from 1, newest first) and its
// far-boundary elements (boundary_elements, numbered on over the meshes),
// and writes the mesh's block of the boundary-surface file when a post
// format is chosen, entering each surface code met into the map.
void define_surface(_MESHED_MODEL *model, _PROPERTY_MAP *property_map);

// The surface codes of the first mesh start at 1 and the boundary-surface
// elements at number 1 again; the topology build calls it once before its
// first mesh.
void reset_surface_codes();

// Counts the mesh's input surface elements by property (impedance, thin
// conductor, gap) into the mesh, and gives it one gap element per gap
// surface element, in input order; points nodes and no_nodes at the mesh.
void set_s_region(_MESHED_MODEL *model);

// The "boundary_surface" post file: opened with its file header before the
// first mesh, the FEMAP property table of the codes met, and the file's end.
void prepare_output_boundary_surfaces();
void femap_output_boundary_surfaces(const _PROPERTY_MAP &property_map);
void femap_output_property_data(FILE *stream, const _PROPERTY_MAP &property_map);
void end_output_boundary_surfaces();

#endif
