// material/hysteresis_memory.h
// The state records of a history-dependent magnetic law: one per element
// of the law's kind, or one per integration point with MAT_POINTS, in
// element order. A record is found from its element (a prefix sum of the
// records before it) and the point's place in the element's walk, so any
// thread may take any block of elements and still reach its own records.
// The walk through an element's points is counted per thread and starts
// over with each pass (restart_hysteresis_passes, called outside parallel
// regions before every pass over the elements).
#ifndef ZENDREL_MATERIAL_HYSTERESIS_MEMORY_H
#define ZENDREL_MATERIAL_HYSTERESIS_MEMORY_H

#include <cstddef>

#include "material/magnetic_property.h"

struct _V_ELEMENT;

struct _HYSTERESIS_MEMORY {
   MagneticType      type;          // the kind whose elements own records
   const _V_ELEMENT *elements;      // the element array the records follow
   int               no_elements;
   int              *offsets;       // no_elements + 1: first record of each element
   int               no_records;
   size_t            record_size;   // bytes
   unsigned char    *records;       // zeroed at building
   const char       *label;
   int               renewal;       // non-zero: the evaluations commit their new state
};

// The records an element owns: 0 unless its material is of the kind; else
// one, or its rule's number of points with MAT_POINTS.
int no_hysteresis_records(const _V_ELEMENT *element, MagneticType type);

// Builds the records for the n elements; a memory built before is freed first.
void build_hysteresis_memory(_HYSTERESIS_MEMORY *memory, MagneticType type, size_t record_size,
                             const char *label, int n, const _V_ELEMENT *elements);
void free_hysteresis_memory(_HYSTERESIS_MEMORY *memory);

// Every thread's walk starts over at the first point of the next element.
void restart_hysteresis_passes();

// The record of the element's next point in this pass; null for an element
// outside the memory's array or without records, and while the calling
// thread holds a HYSTERESIS_AT_REST.
void *next_hysteresis_record(const _HYSTERESIS_MEMORY *memory, const _V_ELEMENT *element);

// While one lives, the calling thread's evaluations of a history-dependent
// law see no record: they start from the demagnetized state and keep
// nothing. For a law's fixed tangent at rest, which must neither move an
// element's history nor take a point of its walk.
class HYSTERESIS_AT_REST {
 public:
   HYSTERESIS_AT_REST();
   ~HYSTERESIS_AT_REST();
   HYSTERESIS_AT_REST(const HYSTERESIS_AT_REST &) = delete;
   HYSTERESIS_AT_REST &operator=(const HYSTERESIS_AT_REST &) = delete;

 private:
   bool was_at_rest;
};

#endif
