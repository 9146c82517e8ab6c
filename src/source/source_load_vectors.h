// source/source_load_vectors.h
// The matrix-making pass that gives every field source its load vector for
// unit amplitude, the table its resistances and its inductance matrices;
// and the "load_vector" work file that carries them to later phases.
#ifndef ZENDREL_SOURCE_SOURCE_LOAD_VECTORS_H
#define ZENDREL_SOURCE_SOURCE_LOAD_VECTORS_H

struct _S_ELEMENT;

// Builds the load vectors of a magnetic run with n unknowns.
void load_verctors_and_couplings_of_field_sources(int n);

// Position of the first EPOTSUF source of the surface element's material,
// or -1.
int isEPOTSUF_element(const _S_ELEMENT *element);

// "load_vector": written once by the matrix-making job (n: its unknowns),
// read back into the table by later phases. The reading checks the unknown
// count against the present numbering, every count and index, and the
// series numbers against the table.
void output_load_vector(int n);
void input_load_vector();

#endif
