// mesh/gap_processing.h
// Splitting a mesh along its gap surfaces. A gap element couples the volume
// elements on its two sides through its own matrix, so those elements must
// not share the nodes inside the gap surface: every group of connected
// elements next to the gap gets its own copy of each such node, while the
// nodes on the rim of the gap surface stay shared.
#ifndef ZENDREL_MESH_GAP_PROCESSING_H
#define ZENDREL_MESH_GAP_PROCESSING_H

struct _MESHED_MODEL;

// Prepares one mesh whose topology is built (edges numbered 1..n along the
// chain, input surface elements with their edges, gap elements made):
// - marks gap_rim on the nodes of rim edges, and Bn0 as the copies need it;
// - records for every gap element the volume element, face, orientation and
//   direction of each of its sides;
// - copies every split node once per region, numbered above max_node_no in
//   region order, into new_gap_nodes with coincident_nodes naming the node
//   each copies, and hands the copies to the elements of their region;
// - sets cnd of a copy only when a conducting element or an impedance or
//   thin-conductor surface uses it.
// Element matrices and edges are left alone: a copy sits where its node is.
// A gap whose surface has no node inside (every node on its rim) is left
// without sides.
void gap_processing(_MESHED_MODEL *model);

// A processed mesh's gap element without sides stops the run naming it.
void refuse_gaps_without_sides(const _MESHED_MODEL *model);

// Gap elements of a rotor mesh (every mesh after the first) stop the run
// with the combination: a rotor mesh's gaps are not split and do not act.
void refuse_gaps_of_rotor_meshes(const _MESHED_MODEL *first);

#endif
