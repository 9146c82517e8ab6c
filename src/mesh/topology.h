// mesh/topology.h
// The topology build of every mesh of the chain: edges with their numbers
// and the direction bits of the elements, the node and element flags, the
// total-region mark of edges, and the order in which the surfaces, the
// tree and the interfaces join in. Works on the current-mesh globals.
#ifndef ZENDREL_MESH_TOPOLOGY_H
#define ZENDREL_MESH_TOPOLOGY_H

#include "model/meshed_model.h"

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

// The current mesh's edges as one block (block[k] is edge no_edges - k,
// the chain running from the block's end to its start) when the team's
// build laid them out so, else null. The chain is never relinked once
// built; the check reads only the chain's first edge.
_EDGE *edges_in_one_block();
// The team for a pass over every edge: one thread for a small mesh.
int edge_team();

// visit(e) for every edge of the current mesh's chain: on the team when
// the edges lie in one block, else along the chain. For work on each edge
// alone.
template <typename VISIT>
void for_every_edge(VISIT visit) {
   if (_EDGE *block = edges_in_one_block()) {
#pragma omp parallel for schedule(static) num_threads(edge_team())
      for (int k = 0; k < no_edges; k++) visit(&block[k]);
      return;
   }
   int k = 0;
   for (_EDGE *e = edges; e != nullptr && k < no_edges; e = e->next, k++) visit(e);
}

void define_nodes(_MESHED_MODEL *model);
void define_v_elements(_MESHED_MODEL *model);
void set_potential_region_on_edges();

#endif
