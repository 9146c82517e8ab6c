// matrix/fixed_point_data.h
// The stored operating points of the element-wise fixed-point method: for
// every material evaluation point of every non-linear element one field
// strength H on the material's characteristic. Each assembly moves a point
// towards the current flux density by a relaxed step along the local
// tangent; residual passes read the points without moving them.
//
// The records are used in evaluation order: one per non-linear element
// when the materials are evaluated at the element centre, one per Gauss
// point otherwise. A walk starts at the first record (serial passes) or at
// the first record of a given element (each thread of a parallel pass),
// and every evaluation takes the record under the walk's cursor and
// advances it. The cursor belongs to the calling thread.
#ifndef ZENDREL_MATRIX_FIXED_POINT_DATA_H
#define ZENDREL_MATRIX_FIXED_POINT_DATA_H

struct _V_ELEMENT;
struct _MagneticProperty;

// Records for the first count elements, zeroed (label
// "FixPointElementData, data"), and each element's first record.
void allocate_fix_point_element_data(int count, const _V_ELEMENT *elements);
void free_fix_point_element_data();

// The walk of this thread from the first record.
void resetFixPointElementData();
// The walk of this thread from the first record of the element (one of the
// elements given at allocation).
void start_fix_point_walk_at(const _V_ELEMENT *element);

// Renews the record under the cursor: with H_s stored, B_s and D_s its
// point and tangent, H_n = H_s + RELAXATION D_s (B - B_s); B and D become
// those of H_n, which is stored and returned in H.
void renewal_BH_of_fix_point(const _MagneticProperty *property, const _V_ELEMENT *element,
                             double *B, double *H, double (*D)[3]);
// The record under the cursor as it stands: H = H_s, B and D its point and
// tangent.
void H_and_dHdB_in_fix_point(const _MagneticProperty *property, const _V_ELEMENT *element,
                             double *B, double *H, double (*D)[3]);

// For inspection: the number of records and record k (3 doubles).
int no_fix_point_records();
const double *fix_point_record(int k);

#endif
