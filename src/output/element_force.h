// output/element_force.h
// The element force matrices of the nodal force method: for one volume
// element, the force each of its nodes receives from the field inside the
// element, minus the integral of the Maxwell stress applied to the gradient
// of the node's shape function. The nodal force of an output step, the
// nodal-force regions and the rotor force sum them.
//
// Both use the element library's shared scratch and belong to one thread
// outside parallel regions. H(B) of history-dependent materials advances
// their memories: a caller's pass over the elements starts with them rewound.
#ifndef ZENDREL_OUTPUT_ELEMENT_FORCE_H
#define ZENDREL_OUTPUT_ELEMENT_FORCE_H

#include <vector>

struct _V_ELEMENT;

// Room for the node count of the largest element kind.
const int MAX_ELEMENT_FORCE_NODES = 27;

// f[j] (N, global components) for the element's nodes j in the kind's
// order, from the magnetic solution; MAT_POINTS 0 takes B, H and the
// co-energy density of the element centre at every Gauss point.
void magnetic_element_force_matrix(const _V_ELEMENT *element, double (*f)[3]);
// The same from the electrostatic potential of the nodes.
void electric_element_force_matrix(const _V_ELEMENT *element, double (*f)[3]);

typedef void (*ELEMENT_FORCE_MATRIX)(const _V_ELEMENT *element, double (*f)[3]);

// The pull (N, global components) of a gap on one of its sides at a node
// both its faces hold.
struct GAP_RIM_PULL {
   long              node;   // index into the nodes
   const _V_ELEMENT *side;   // the side element that feels the pull
   double            force[3];
};
// Where a gap ends inside the mesh its two faces share their rim nodes:
// there the pull on side 1 and the push on side 2 cancel in the node's sum,
// yet each side's element feels its own. Two entries per such node of every
// gap with elements on both sides; gap fields advance material memories as
// the element force matrices do.
std::vector<GAP_RIM_PULL> shared_gap_rim_pulls();

#endif
