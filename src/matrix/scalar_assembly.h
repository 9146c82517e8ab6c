// matrix/scalar_assembly.h
// The system matrix of the scalar-potential runs over the free unknowns
// (PHI_NODE), with the given potentials kept out of it: the terms between a
// free unknown and a given potential become that source's load vector (sign
// changed), the terms among given potentials a small dense matrix in the
// source table, from which the electrode charges and currents follow.
#ifndef ZENDREL_MATRIX_SCALAR_ASSEMBLY_H
#define ZENDREL_MATRIX_SCALAR_ASSEMBLY_H

struct _MATRIX_PROFILE;
struct _FIELD_SOURCES;
struct _V_ELEMENT;
struct _S_ELEMENT;

// One dense coupling column per given potential over the unknowns, and the
// couplings among the given potentials as a packed lower triangle.
struct _GIVEN_POTENTIAL_TERMS {
   int      no_unknowns;
   int      no_given;
   double **coupling;   // coupling[k - 1][u - 1]: minus K(u, given k)
   double  *mutual;     // (k, l), k >= l, at k(k-1)/2 + l - 1 (from 1)
};

// The assembly from "element_h_matrices" (opened and closed here): the
// returned values (label "c_matrix", one per profile slot); each electrode
// (EPOTSUF) gets its load vector: a given-potential one its coupling column,
// a floating one 1.0 at its unknown; the given-potential matrix goes into
// the table, full and row by row.
double *assemble_h_matrix_electro_static(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources);
// The same for heat runs, with the heat-transfer section of the file; each
// given-temperature surface (TEMPSUF TYPE 0) gets its coupling column.
double *assemble_h_matrix_thermal_static(const _MATRIX_PROFILE *profile, _FIELD_SOURCES *sources);

// The pieces the per-step re-assembly of temperature-dependent runs uses.
void create_given_potential_terms(_GIVEN_POTENTIAL_TERMS *terms, int no_unknowns);
void free_given_potential_terms(_GIVEN_POTENTIAL_TERMS *terms);
// Scatters a packed nodal matrix of the element's nodes; free-free terms
// are multiplied by `factor`.
void scatter_scalar_element_matrix(const double *K, _V_ELEMENT *element, double factor,
                                   double *values, const _MATRIX_PROFILE *profile,
                                   _GIVEN_POTENTIAL_TERMS *terms);
// The electrode load vectors and the given-potential matrix from the terms.
void store_electrode_terms(_FIELD_SOURCES *sources, const _GIVEN_POTENTIAL_TERMS *terms);

#endif
