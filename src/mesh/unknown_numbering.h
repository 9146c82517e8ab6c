// mesh/unknown_numbering.h
// The numbering of the unknowns of a magnetic run over the current mesh:
// A_EDGE unknowns on the edges by the edge rule, PHI_NODE on the nodes that
// carry an electric potential, OMEGA_NODE in reduced regions, the expansion
// terms of the far boundary, the thin-conductor nodes, one shared PHI_NODE
// per SUFCUR surface and one given potential per MPOTSUF surface; and the
// listing of the maps. Periodic partners share one unknown with the sign
// of their condition and orientation.
#ifndef ZENDREL_MESH_UNKNOWN_NUMBERING_H
#define ZENDREL_MESH_UNKNOWN_NUMBERING_H

#include "mesh/potential.h"

struct _EDGE;
struct _S_ELEMENT;

// 1 when the edge takes an A_EDGE unknown: not fixed by a Bn0 plane or by
// the outer boundary under condition 0, not on a sliding or non-conformal
// face, not made redundant, and not a tree edge -- except that conductor
// tree edges keep theirs when the electric potential is gauged away in an
// eddy-current or steady-current run.
int unknown_A_edge(const _EDGE *edge);

// Numbers the unknowns of the current mesh element by element (edges in
// local order, then nodes), then the thin-conductor nodes and the SUFCUR
// surfaces, and gives the MPOTSUF surfaces their given potentials
// (no_given_potentials); sets no_unknowns and returns it.
int define_unknowns();

// A trial numbering of the model in hand, before it is stored, for the
// refusals that rest on which entities carry unknowns but must come before
// the first work file: gives every node, edge and surface the unknowns the
// numbering of the stored model gives them (not their numbers, nor the
// shares of interface mid-nodes, nor the terms of thin groups: `decide`
// looks only at nodes, surfaces and edges of total-region elements, whose
// having unknowns the groups do not change), lets `decide` look at the maps
// (and stop the run), then forgets every map and leaves the counts as they
// were. Returns false, trying nothing, where the stored model would differ
// (gaps, non-conformal faces, rotor meshes, permittivity marks the model
// file drops) or maps are already in use.
bool try_numbering(void (*decide)());

// Gives (k, kind, 1.0) to every node of the surface element that carries an
// electric potential (a conductor's, or a permittivity material's in a
// dielectric analysis) and whose entry of flags (one int per node of
// `nodes`) is 0, and sets that entry; returns the element's node count.
int set_PHI_on_a_selement(const _S_ELEMENT *s_element, int k, _VARIABLE_TYPE kind, int *flags);

// The scalar-potential runs (mesh/scalar_numbering.cpp): one PHI_NODE per
// free node, PHI_NODE_GIVEN terms for the given potentials (counted again in
// no_given_potentials), one shared PHI_NODE per floating electrode. Each
// returns the number of free unknowns. A surface id no input surface
// element carries, or a model in which nothing holds the potential, stops
// the run with its message.
struct _FIELD_SOURCES;
// Electrostatics: floating electrodes (charge electrodes on Bn0 or outer
// faces) are numbered after the nodes; the nodes of a given-potential or
// floating electrode carry its variable only, the first in source order.
int define_unknowns_electro_static(_FIELD_SOURCES *sources);
// A temperature-dependent electrostatic run stops at a charge electrode
// inside the mesh (one that does not float), naming both inputs: its charge
// would be spread on the nodes' own unknowns, whose loads the steps do not
// renew. Held as soon as the surfaces of the mesh are known, before any
// work file is written; the numbering holds it again for a job that takes
// an earlier job's mesh.
void refuse_charge_electrodes_inside_the_mesh();
// Current conduction: every charge electrode floats; the electrodes'
// unknowns come first.
int define_unknowns_electro_static2(_FIELD_SOURCES *sources);
// Static heat: given-temperature surfaces take given potentials, the nodes
// of heat-transfer surfaces free unknowns (a given temperature wins), then
// the other free nodes.
int define_unknowns_thermal_static(_FIELD_SOURCES *sources);

// The edge and node maps on the listing "output".
void print_potentials();

#endif
