// mesh/topology.h
// The topology build of every mesh of the chain: edges with their numbers
// and the direction bits of the elements, the node and element flags, the
// total-region mark of edges, and the order in which the surfaces, the
// tree and the interfaces join in. Works on the current-mesh globals.
#ifndef ZENDREL_MESH_TOPOLOGY_H
#define ZENDREL_MESH_TOPOLOGY_H

struct _MESHED_MODEL;
struct _FFILE;

// "nonconformal_edges": made and opened for writing by define_mesh when
// non-conformal surfaces are on; pre-processing closes it.
extern _FFILE *ffile_nonconformal_edges;

// The whole build, once per pre-processing job, on meshes fresh from the
// mesh input with their materials bound.
void define_mesh(_MESHED_MODEL *model);

// Edges of the current mesh: one per distinct node pair of the kinds' edge
// tables, chained from the last created (number 1) to the first created
// (number no_edges). Elements of a reduced region get none when the
// reduced region carries no edge unknowns.
void define_edges();
void define_nodes(_MESHED_MODEL *model);
void define_v_elements(_MESHED_MODEL *model);
void set_potential_region_on_edges();

#endif
