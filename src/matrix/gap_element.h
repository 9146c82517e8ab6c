// matrix/gap_element.h
// A thin air gap modelled by its surface: the flux crosses it normally, so
// its magnetic energy B_n^2 t / (2 mu) over the surface enters the system as
// a matrix on the edge unknowns of the gap surface element. The same edge
// values give the flux density in the gap and the force the gap transmits.
#ifndef ZENDREL_MATRIX_GAP_ELEMENT_H
#define ZENDREL_MATRIX_GAP_ELEMENT_H

struct _FFILE;
struct _GAP_ELEMENT;
struct _MATRIX_PROFILE;

// e(e + 1) / 2 for the e edges of the gap's surface element.
int gap_element_matrix_length(const _GAP_ELEMENT *gap);

// The packed lower triangle (row j holds (j, 0) .. (j, j)) of
// t / mu  Integral rot_j rot_k / J  over the surface, rot being the surface
// curl of the edge functions in local coordinates. Zero when a side element
// that exists is not magnetic: there the gap changes nothing the mesh would
// notice. *count is the length.
void gap_element_h_matrix(const _GAP_ELEMENT *gap, double *values, int *count);

// Adds the gap section of the h file (positioned there) into the h values
// of the current model. A record that names no gap or whose length does not
// fit its gap is the damaged-file stop.
void assemble_gap_h_matrix(const _MATRIX_PROFILE *profile, double *h, _FFILE *file);

// The flux density (T, global components) of the current solution in the
// gap at the local point (u, v) of its surface element: normal to the gap.
void B_in_a_gap_element(const _GAP_ELEMENT *gap, double u, double v, double B[3]);

// The force (N) the gap transmits, per node of its surface element, from
// the fields of the side elements and the gap's normal flux: the pull on
// the face of side 1 (the side the surface normal points into); the face
// of side 2 takes the opposite.
void gap_element_force_matrix(const _GAP_ELEMENT *gap, double (*F)[3]);

#endif
