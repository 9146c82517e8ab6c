// source/source_load_vectors.h
// The matrix-making pass that gives every field source its load vector for
// unit amplitude, the table its resistances and its inductance matrices;
// and the "load_vector" work file that carries them to later phases.
#ifndef ZENDREL_SOURCE_SOURCE_LOAD_VECTORS_H
#define ZENDREL_SOURCE_SOURCE_LOAD_VECTORS_H

struct _S_ELEMENT;
struct _V_ELEMENT;
struct _FIELD_SOURCE;
struct _VOLUME_DOMAIN;
struct SPARSE_VECTOR;

// Builds the load vectors of a magnetic run with n unknowns.
void load_verctors_and_couplings_of_field_sources(int n);

// The load vector (for unit amplitude, times region_multi) of a source made
// of conductor regions or magnets: the edge integrals of its current density
// over the elements of its domains' materials, once per matching domain,
// with the edges' direction signs and coefficients. work: n doubles of
// scratch. For the four conductor kinds also the resistance, the Joule loss
// at 1 A, when `resistance` is not null.
SPARSE_VECTOR *calculate_load_vector_by_field_source(_FIELD_SOURCE *source, int n, double *work,
                                                     double *resistance);

// A MAGNET source whose magnetized elements stretch with a deforming mesh
// gets its load vector made anew for the present node positions; any other
// source is left as it is.
void refresh_deforming_magnet(_FIELD_SOURCE *source);

// The element operation of the conductor kinds: local[k] = the integral of
// N_k . J over the element at unit amplitude; the integral of the loss
// density goes into the sum when the domain conducts. Uses the shared
// geometry scratch: never inside a parallel region.
void element_load_vector_by_current_type(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                                         _V_ELEMENT *element, double *local,
                                         double *resistance_sum);

// The element operation of MAGNET sources: local[j] = the integral of
// (nu curl N_j) . M over the element, M the domain region's magnetization
// turned into the global frame at each Gauss point, nu the inverse of the
// material's permeability. Edge functions as the kind defines them, without
// the edges' direction signs. Works in scratch of its own.
void element_load_by_magnetization_type(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                                        _V_ELEMENT *element, double *local, double *unused);

// work += the element's local edge values through its edges' A_EDGE terms,
// each with the edge's direction sign.
void scatter_element_loads_to_vector(const _V_ELEMENT *element, const double *local,
                                     double *work);

// Per conductor kind, the conductivity test value of a domain at an element:
// non-zero when its loss counts towards the resistance. ELMCUR also leaves
// the element's unit-current edge values in T.
typedef double (*CONDUCTOR_SIGMA)(_FIELD_SOURCE *source, _VOLUME_DOMAIN *domain,
                                  _V_ELEMENT *element, double *T);
struct _CONDUCTOR_SIGMA_FUNC {
   CONDUCTOR_SIGMA ELMCUR, SDEFCOIL, PHICOIL, DCCURR;
};
extern _CONDUCTOR_SIGMA_FUNC conductor_sigma;

// Position of the first EPOTSUF source of the surface element's material,
// or -1.
int isEPOTSUF_element(const _S_ELEMENT *element);

// "load_vector": written once by the matrix-making job (n: its unknowns),
// read back into the table by later phases. The reading checks the unknown
// count against the present numbering, every count and index, and the
// series numbers against the table.
void output_load_vector(int n);
void input_load_vector();
// Temperature-dependent electrostatic runs keep one record per step in the
// same file, opened once for the time stepping (and again for the output
// pass): each record is preceded by its number. The writer appends one;
// the reader applies the records from the present position up to the one
// numbered `record` (only in such runs; elsewhere it does nothing). A file
// that ends before it stops the run with the load_vector message.
void output_load_vector_electrostatic_temp_depend(int n, int record);
void input_load_vector_electrostatic_temp_depend(int record);

#endif
