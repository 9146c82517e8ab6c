// mesh/network_potentials.h
// The network's unknowns in the work files: its records of the "potentials"
// table and its given initial values in the first solution.
#ifndef ZENDREL_MESH_NETWORK_POTENTIALS_H
#define ZENDREL_MESH_NETWORK_POTENTIALS_H

struct _FFILE;

// The network's given initial currents and capacitor voltages into x (one
// double per unknown): a voltage source whose initial current is given puts
// it at its loop current, a capacitor with an initial voltage at its
// capacitor unknown.
void set_initial_solution_of_network(double *x);

// The "potentials" table: per element its map (record 6), and after a
// capacitor its capacitor map (record 7). The counts add one map per element
// map with its terms, and one map of one term per capacitor.
void count_potentials_of_network(int *no_maps, int *no_terms);
void output_potentials_of_network(_FFILE *file);
// Read the ID that follows the record kind, then the map into the element
// (or its capacitor); an unknown ID, or a capacitor record of an element
// that is none, stops the run.
void input_potentials_of_network(_FFILE *file);
void input_potential_of_network_capacitance(_FFILE *file);

#endif
