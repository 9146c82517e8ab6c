// matrix/fixed_point_data.cpp
// One array of records and one start offset per element; the cursor is a
// thread-local index, so the threads of a parallel assembly walk their own
// blocks without sharing anything but records they alone touch.
#include "matrix/fixed_point_data.h"

#include "element/element.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "model/mesh.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"

namespace {
struct _FIX_POINT_RECORD {
   double H[3];
};
}  // namespace

// Shared by all threads and laid out by allocate_fix_point_element_data; the cursor below is
// separate for each thread.
static _FIX_POINT_RECORD *fixPointElementData = nullptr;
static int                no_records = 0;
static int               *first_record = nullptr;   // per element
static const _V_ELEMENT  *first_element = nullptr;
static int                no_elements = 0;
static thread_local int   fixPointElementDataPointer = 0;

// An element whose material has no magnetic property counts as linear and gets no records.
static bool non_linear(const _V_ELEMENT *element) {
   const _MagneticProperty *p = element->material->magnetic_property;
   return p != nullptr && p->type != MAGNETIC_LINEAR;
}

// How many records one pass over a non-linear element must take: a single one when the material is
// evaluated once per element, otherwise one per integration point. Taking more or fewer shifts the
// cursor into another element's block.
static int evaluations_of(const _V_ELEMENT *element) {
   return use_mat_property_at_gauss_points == 0 ? 1 : (*element->type->gauss)->no_points;
}

void allocate_fix_point_element_data(int count, const _V_ELEMENT *elements) {
   free_fix_point_element_data();
   first_record = static_cast<int *>(
       CALLOC((unsigned long)(count > 0 ? count : 1), sizeof(int), "FixPointElementData, start"));
   int total = 0, used = 0;
   for (int k = 0; k < count; k++) {
      // Linear elements get an offset too, equal to that of the next non-linear one, so a walk may
      // start at them.
      first_record[k] = used;
      if (!non_linear(&elements[k])) continue;
      // The array is sized for every integration point, while offsets advance by the evaluations
      // in use. Three non-linear elements of 4 points give 12 records, with offsets 0, 4, 8 or, at
      // one evaluation each, 0, 1, 2.
      total += (*elements[k].type->gauss)->no_points;
      used += evaluations_of(&elements[k]);
   }
   no_records = total;
   fixPointElementData = static_cast<_FIX_POINT_RECORD *>(CALLOC(
       (unsigned long)(total > 0 ? total : 1), sizeof(_FIX_POINT_RECORD),
       "FixPointElementData, data"));
   first_element = elements;
   no_elements = count;
   fixPointElementDataPointer = 0;
}

void free_fix_point_element_data() {
   FREE(&fixPointElementData, "FixPointElementData, data");
   FREE(&first_record, "FixPointElementData, start");
   no_records = no_elements = 0;
   first_element = nullptr;
}

void resetFixPointElementData() { fixPointElementDataPointer = 0; }

void start_fix_point_walk_at(const _V_ELEMENT *element) {
   const long k = element - first_element;
   // An element outside the array puts the cursor at the end, so the next record request stops the
   // run.
   fixPointElementDataPointer = k >= 0 && k < no_elements ? first_record[k] : no_records;
}

// The record under the cursor, which moves on; a walk past the records is
// a caller's fault.
static _FIX_POINT_RECORD *next_record(const _V_ELEMENT *element) {
   if (fixPointElementData == nullptr || fixPointElementDataPointer >= no_records) {
      error_message("*** No fixed-point record for element %d. Job stops.\n", element->number);
      EXIT(1);
   }
   return &fixPointElementData[fixPointElementDataPointer++];
}

// One relaxed step from the stored H: H + r D_s (B - B_s). Along one axis, with H = 100, B_s = 1,
// B = 1.2, D_s = 500 and r = 0.5, the new H is 150.
void renewal_BH_of_fix_point(const _MagneticProperty *property, const _V_ELEMENT *element,
                             double *B, double *H, double (*D)[3]) {
   _FIX_POINT_RECORD *record = next_record(element);
   double             B_s[3], D_s[3][3];
   property->B_and_dHdB(record->H, element, 0.0, 0.0, 0.0, B_s, D_s);
   const double r = non_linear_iteration->RELAXATION;
   for (int a = 0; a < 3; a++) {
      double step = 0.0;
      for (int b = 0; b < 3; b++) step += D_s[a][b] * (B[b] - B_s[b]);
      H[a] = record->H[a] + r * step;
   }
   // B comes in as the field solution and leaves as the material's B at the new H, so it must be
   // used in the step before this call.
   property->B_and_dHdB(H, element, 0.0, 0.0, 0.0, B, D);
   for (int a = 0; a < 3; a++) record->H[a] = H[a];
}

// Leaves the record unchanged but still advances the cursor, so it must be called in the same
// element and point order as the renewal.
void H_and_dHdB_in_fix_point(const _MagneticProperty *property, const _V_ELEMENT *element,
                             double *B, double *H, double (*D)[3]) {
   const _FIX_POINT_RECORD *record = next_record(element);
   for (int a = 0; a < 3; a++) H[a] = record->H[a];
   property->B_and_dHdB(H, element, 0.0, 0.0, 0.0, B, D);
}

int no_fix_point_records() { return no_records; }

const double *fix_point_record(int k) { return fixPointElementData[k].H; }
