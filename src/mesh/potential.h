// mesh/potential.h
// Unknown maps: the terms (coefficient, unknown, kind) through which an
// edge, node, source or network element takes its value from the system
// vectors; the pools they come from, the merge rule that edits them, and the
// scatter of a contribution of a map into a vector (into a profile matrix:
// matrix/potential_scatter.h). Maps are changed only through these
// operations.
#ifndef ZENDREL_MESH_POTENTIAL_H
#define ZENDREL_MESH_POTENTIAL_H

struct _NODE;
struct _CYCLIC;

typedef int _VARIABLE_TYPE;
enum {
   A_EDGE = 0,
   A_EDGE_SOURCE = 1,
   PHI_NODE = 2,
   PHI_NODE_GIVEN = 3,
   OMEGA_NODE = 4,
   UPWIND = 5,
   DOWNWIND = 6,
   LOOP_CURRENT = 7,
   CAPACITOR_VOLTAGE = 8,
   FREE_SLOT = 9,
   REGULARIZATION_NODE = 10,
   A_EDGE_THIN = 11,
   A_EDGE_GIVEN = 12,
   GAUGE_NODE = 13,
   SOURCE_REGULARIZATION_NODE = 14,   // plus the source index
   // The conduction solves of conductor sources keep their node potentials
   // under kinds of their own; they never name a system unknown.
   UNIT_POTENTIAL_NODE = -2,    // the unit drive of a terminal, while it is solved
   SDEFCOIL_NODE = 9998,        // plus twice the part number (two entries a part)
   PHICOIL_NODE = 20000,        // plus the part number
   DC_CURRENT_NODE = 30000,     // plus the series number
};

struct _VARIABLE {
   double         coefficient;
   int            unknown;   // from 1; vector entry unknown - 1
   _VARIABLE_TYPE type;
};

struct _POTENTIAL {
   int        no_variables;
   _VARIABLE *variables;   // contiguous
   int        no_earlier_variables;
   int        no_later_variables;
   _VARIABLE *earlier_variables;   // sliding faces only
   _VARIABLE *later_variables;
};

_POTENTIAL *potential_allocate(int n);
_POTENTIAL *potential_clone(const _POTENTIAL *p);
_POTENTIAL *potential_reallocate(_POTENTIAL *p, int n);
// Appends src's terms times x, unmerged; null src, no terms or x 0: dst.
_POTENTIAL *potential_copy(_POTENTIAL *dst, const _POTENTIAL *src, double x);
// The merge rule: x is added to the first term of (k, kind); a free slot met
// first is taken over with coefficient x; else a term is appended (and
// *counter, when given, counted). x = 0 changes nothing.
_POTENTIAL *add_variable_to_potential(_POTENTIAL *p, int k, double x, _VARIABLE_TYPE kind,
                                      int *counter);

// Terms taken from the pool in one run, for many maps that each grow by one
// term: counted first, the run is carved map after map, and a map that finds
// the room used up takes its run from the pool as usual.
struct _TERM_ROOM {
   _VARIABLE *next;
   int        left;
};
_TERM_ROOM reserve_terms(int n);
// add_variable_to_potential, a grown map's run carved from room.
_POTENTIAL *add_variable_to_potential_in(_POTENTIAL *p, int k, double x, _VARIABLE_TYPE kind,
                                         int *counter, _TERM_ROOM *room);
// term into p's first free slot, else appended (and *counter, when given,
// counted), p's run grown from room when it holds one: never merged into
// another term.
_POTENTIAL *put_term_in(_POTENTIAL *p, _VARIABLE term, int *counter, _TERM_ROOM *room);
_POTENTIAL *set_variable(_POTENTIAL *p, _VARIABLE_TYPE kind, int k, double x);
_VARIABLE *find_variable(const _POTENTIAL *p, _VARIABLE_TYPE kind);
void       remove_variable(_POTENTIAL *p, _VARIABLE_TYPE kind);
void       free_potentials();
// Whether any map is held (the pools exist).
bool       unknown_maps_in_use();

// A node and its periodic images share one unknown of the kind, with -1
// for each anti-periodic link between them, whichever is numbered first: a
// term found on the node or along its links to images is shared (last is
// returned), else the node and its images take last + 1. Links that lead
// back to a node on the way stop the run (a cycle of conditions).
int define_unknowns_to_node(_NODE *node, int last, _VARIABLE_TYPE kind);
// The node's first term of the kind, else the first one found depth first
// along its links to images (link sign 1) in link order; *sign is negated
// once per anti-periodic link crossed on the way. Null when none.
_VARIABLE *find_cyclic_node_variable(const _NODE *node, int *sign, _VARIABLE_TYPE kind);
// Gives (k, kind, s) to the node unless it holds a term of the kind, and
// the same along its links to images, s negated across anti-periodic ones.
void set_cyclic_node_variable(_NODE *node, int k, int s, _VARIABLE_TYPE kind);
// The merge rule with x negated when the condition is anti-periodic.
_POTENTIAL *set_variable_in_cyclic_node(const _CYCLIC *cyclic, _POTENTIAL *p, _VARIABLE_TYPE kind,
                                        int k, double x);

void add_value_in_vector_for_potential(double *vector, const _POTENTIAL *p, double x);

#endif
