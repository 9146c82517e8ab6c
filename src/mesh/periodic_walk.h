// mesh/periodic_walk.h
// The bookkeeping of a search along periodic links, shared by the node and
// the edge numbering: each node or edge is entered at most once. Meeting
// one that is still on the path from the start means the links lead back
// to it (two conditions that undo each other): the shared unknown would
// have no consistent sign, and the run stops. Meeting one that an earlier,
// finished branch entered (a corner that two conditions reach along two
// paths) is no cycle; that branch has nothing more to give and is skipped.
#ifndef ZENDREL_MESH_PERIODIC_WALK_H
#define ZENDREL_MESH_PERIODIC_WALK_H

#include <vector>

struct _PERIODIC_WALK {
   std::vector<const void *> path;       // entered and not yet left, from the start
   std::vector<const void *> finished;   // entered and left
};

// Enters the node or edge: true when the walk should go into it, false when
// a finished branch already did. One still on the path stops the run with
// "**** periodic links of node %d form a cycle. Job stops. ****" naming
// node_number (an edge passes its start node's number).
bool enter_periodic_walk(_PERIODIC_WALK *walk, const void *entity, int node_number);
// Leaves the latest entered one; it counts as finished from then on.
void leave_periodic_walk(_PERIODIC_WALK *walk);

#endif
