// system/scalar_load_vectors.h
// The load vectors of the scalar-potential runs that are not couplings of
// given potentials: volume charges (EPOTVOL), surface charges of electrodes
// without a shared unknown, heat sources (HEATVOL) and the outside
// temperature of heat-transfer surfaces; and the per-step matrix of
// temperature-dependent electrostatic runs with its load-vector records.
// Every vector is over the free unknowns, for the source's unit value.
#ifndef ZENDREL_SYSTEM_SCALAR_LOAD_VECTORS_H
#define ZENDREL_SYSTEM_SCALAR_LOAD_VECTORS_H

struct _FIELD_SOURCE;
struct _FIELD_SOURCES;
struct _V_ELEMENT;
struct _S_ELEMENT;
struct _SPARSE_MATRIX;
struct _ELECTRODE;

// The total area (m^2) of the electrode's surface elements: as the
// numbering measured it, or measured here in a job that did not number.
double electrode_area(_ELECTRODE *electrode);
// Every electrode's area, while the surface elements are at hand (before
// the solve compacts the model).
void measure_electrode_areas();

// Each EPOTVOL source, and each EPOTSUF source still without a vector.
void load_vectors_electric_charge_volume_static(int no_unknowns);
// Each HEATVOL source and each heat-transfer TEMPSUF source.
void load_vectors_thermal_static(int no_unknowns);

// given[k - 1] += the unit charge load of an EPOTVOL source, or of an
// EPOTSUF charge electrode without a shared unknown, at the nodes of given
// potential k: what the load vectors leave out, and what a given-potential
// electrode's charge must not count as its own.
void add_charge_loads_at_given_potentials(const _FIELD_SOURCE *source, double *given);

// values (one per element node) += integral N_i rho; 1, or 0 with values
// untouched when the source gives the element no charge. rho is the listed
// density, or the listed charge over the element's volume.
int element_load_by_electric_charge_volume_type(const _FIELD_SOURCE *source,
                                                const _V_ELEMENT *element, double *values);
// values = integral N_i t over the surface element, t 1 (per unit area) or
// 1 / its area; 0 with values cleared when it is not on the electrode.
int element_load_by_electric_surface_type(const _FIELD_SOURCE *source, const _S_ELEMENT *element,
                                          double *values);
// values += integral N_i q, q the listed heat density or heat over volume.
int element_load_by_heat_input_type(const _FIELD_SOURCE *source, const _V_ELEMENT *element,
                                    double *values);
// values = h T_out integral N_i; 0 with values cleared off the surface.
int element_load_by_transfer_surface_type(const _FIELD_SOURCE *source, const _S_ELEMENT *element,
                                          double *values);

// The load-vector record file of temperature-dependent electrostatic runs:
// write 1 opens it for writing, 0 for reading.
void open_load_vector_for_electrostatic_temp_depend(int write);
void close_load_vector_for_electrostatic_temp_depend();
// The system matrix rebuilt from the elements at their present
// temperatures into the matrix's values (free terms times region_multi),
// the electrode terms as at the assembly, and the step's record appended.
void assemble_non_linear_h_matrix_electro_static(_SPARSE_MATRIX *matrix, _FIELD_SOURCES *sources,
                                                 int step);

#endif
